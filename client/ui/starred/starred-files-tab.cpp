/*
 * Fetches the starred entries of the first account and shows them, or the page that fits when
 * there is nothing to list. refresh sends one request and notes its account; the reply must pass
 * isCurrentReply before showFiles fills the model and picks the page. mInProgress, mAccount and
 * the two request pointers together describe the request under way, so they have to change
 * together. The timer repeats refresh between startRefresh and stopRefresh.
 */
#include "client/ui/starred/starred-files-tab.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

#include "client/api/account-manager.h"
#include "client/api/requests-activities.h"
#include "client/ui/starred/starred-files-model.h"
#include "client/ui/starred/starred-files-view.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/widgets/loading-view.h"

StarredFilesTab::StarredFilesTab(AccountManager *accounts, QWidget *parent)
    : TabView(parent), mAccounts(accounts)
{
    setObjectName(QStringLiteral("StarredFilesTab"));
    setAttribute(Qt::WA_StyledBackground);
    mView = new StarredFilesListView(accounts);
    mView->setAccessibleName(tr("Starred files"));
    mModel = new StarredFilesListModel(this);
    mView->setModel(mModel);

    QLabel *failedText = nullptr;
    QWidget *failed = createLabelPage(QStringLiteral("loadingFailedText"), &failedText);
    failedText->setText(tr("Failed to get starred files information<br/>Please %1").arg(retryLink(tr("retry"))));
    connect(failedText, &QLabel::linkActivated, this, &StarredFilesTab::refresh);
    QLabel *emptyText = nullptr;
    QWidget *empty = createLabelPage(QStringLiteral("emptyText"), &emptyText);
    empty->setObjectName(QStringLiteral("EmptyPlaceHolder"));
    emptyText->setText(tr("You have no starred files yet."));

    // Pages go in by the order of the Page enum: QStackedWidget appends a widget whose index is
    // past the end, so another order would leave indexes that no longer match the enum values.
    mStack->insertWidget(PageLoading, new LoadingView);
    mStack->insertWidget(PageFailed, failed);
    mStack->insertWidget(PageEmpty, empty);
    mStack->insertWidget(PageLoggedOut, new LogoutView(accounts));
    mStack->insertWidget(PageList, mView);

    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &StarredFilesTab::refresh);
    // Comes last because refresh switches pages, which must be in the stack by now.
    refresh();
}

StarredFilesTab::~StarredFilesTab()
{
    releaseRequests();
}

void StarredFilesTab::refresh()
{
    // The order of the tests matters: first() needs a list that is not empty.
    if (!mAccounts || !mAccounts->hasAccount() || !mAccounts->accounts().first().isValid()) {
        mStack->setCurrentIndex(PageLoggedOut);
        return;
    }
    const Account account = mAccounts->accounts().first();
    // A repeated call for the same account lets the running request finish; a call for another
    // account goes on and replaces it.
    if (mInProgress && account == mAccount)
        return;
    mInProgress = true;
    mAccount = account;
    mStack->setCurrentIndex(PageLoading);
    // Clears both pointers, so that just the one set below is live and a late reply of the old
    // request is no longer recognised.
    releaseRequests();
    if (account.isAtLeastVersion(7, 0, 0)) {
        mRequestV2 = new GetStarredFilesRequestV2(account);
        connect(mRequestV2, &GetStarredFilesRequestV2::success, this, &StarredFilesTab::refreshStarredFilesV2);
        connect(mRequestV2, &GetStarredFilesRequestV2::failed, this, &StarredFilesTab::refreshStarredFilesFailed);
        mRequestV2->send();
    } else {
        mRequest = new GetStarredFilesRequest(account);
        connect(mRequest, &GetStarredFilesRequest::success, this, &StarredFilesTab::refreshStarredFiles);
        connect(mRequest, &GetStarredFilesRequest::failed, this, &StarredFilesTab::refreshStarredFilesFailed);
        mRequest->send();
    }
}

void StarredFilesTab::releaseRequests()
{
    // Deletion is deferred because showFiles comes here from within the request's own success
    // signal, where deleting the sender at once would pull it away under the running emit.
    if (mRequest)
        mRequest->deleteLater();
    if (mRequestV2)
        mRequestV2->deleteLater();
    mRequest = nullptr;
    mRequestV2 = nullptr;
}

void StarredFilesTab::refreshStarredFiles(const std::vector<StarredItem> &files)
{
    if (isCurrentReply())
        showFiles(files);
}

void StarredFilesTab::refreshStarredFilesV2(const std::vector<StarredItem> &files)
{
    if (isCurrentReply())
        showFiles(files);
}

// A reply of a request that was replaced (the account changed meanwhile)
// changes nothing.
bool StarredFilesTab::isCurrentReply() const
{
    // sender() is null when the slot is called directly and not by a signal; then the account
    // alone decides.
    QObject *from = sender();
    if (from && from != mRequest && from != mRequestV2)
        return false;
    return mAccounts && mAccounts->hasAccount() && mAccounts->accounts().first() == mAccount;
}

void StarredFilesTab::showFiles(const std::vector<StarredItem> &files)
{
    mInProgress = false;
    // Must follow isCurrentReply, which compares the sender with the pointers cleared here.
    releaseRequests();
    mModel->setFiles(files);
    mStack->setCurrentIndex(files.empty() ? PageEmpty : PageList);
}

void StarredFilesTab::refreshStarredFilesFailed(const ApiError &)
{
    qDebug("failed to refresh starred files");
    if (!isCurrentReply())
        return;
    mInProgress = false;
    // Only the loading page gives way to the failure page; a page chosen meanwhile stays.
    if (mStack->currentIndex() == PageLoading)
        mStack->setCurrentIndex(PageFailed);
}

void StarredFilesTab::startRefresh()
{
    // Starting fetches nothing by itself: the first timeout comes a full interval later, and
    // starting a running timer begins the interval anew.
    mTimer->start(kRefreshMsec);
}

void StarredFilesTab::stopRefresh()
{
    mTimer->stop();
}
