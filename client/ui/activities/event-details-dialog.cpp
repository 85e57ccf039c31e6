/*
 * Shows one commit's changes in a stack of three pages: loading, list and failure. The constructor
 * builds the pages and sends the request at once; its success fills the model and turns to the
 * list, while its failure leads either to the password prompt or to the failure page, whose link
 * starts over. One request is held at a time in mRequest, and each new one goes through
 * sendRequest().
 */
#include "client/ui/activities/event-details-dialog.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/api/requests-activities.h"
#include "client/services/repo-service.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/activities/event-details-view.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/utils/user-prompts.h"
#include "client/widgets/frameless.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/title-widget.h"

namespace {

constexpr int kTitleHeight = 56;
const QSize kMinimumSize(480, 360);

} // namespace

EventDetailsDialog::EventDetailsDialog(const DrovEvent &event, const Account &account, const IconFont *marks,
                                       QWidget *parent)
    : QDialog(parent), mEvent(event), mAccount(account)
{
    setObjectName(QStringLiteral("EventDetailsDialog"));
    setWindowTitle(tr("Modification details"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(0);
    auto *title = new TitleWidget(this, false, false);
    title->setFixedHeight(kTitleHeight);
    // Reads back the window title, so setWindowTitle() has to come first.
    title->setTitle(windowTitle());
    layout->addWidget(title);

    mStack = new QStackedLayout;
    mStack->setContentsMargins(2, 0, 2, 2);
    mView = new EventDetailsListView(mEvent);
    mView->setAccessibleName(tr("Changed files"));
    mModel = new EventDetailsListModel(mEvent, marks, mView);
    mView->setModel(mModel);
    QWidget *failed = createLabelPage(QStringLiteral("loadingFailedText"), &mFailedText);
    mFailedText->setText(tr("Failed to get the changes of this commit.<br/>Please %1").arg(retryLink(tr("retry"))));
    // Goes back to the loading page before sending, because sendRequest() itself leaves the stack
    // as it is.
    connect(mFailedText, &QLabel::linkActivated, this, [this] {
        mStack->setCurrentIndex(PageLoading);
        sendRequest();
    });
    // The insert positions are the Page values, and the stack is switched by those values, so the
    // pages must go in by the enum's order: 0, 1, 2.
    mStack->insertWidget(PageLoading, new LoadingView);
    mStack->insertWidget(PageList, mView);
    mStack->insertWidget(PageFailed, failed);
    mStack->setCurrentIndex(PageLoading);
    layout->addLayout(mStack);

    sendRequest();
    // Each side is raised to the minimum on its own: a hint of 400 x 500 becomes 480 x 500.
    resize(sizeHint().expandedTo(kMinimumSize));
    applyRoundedWindowMask(this);
    connect(title, &TitleWidget::closeClicked, this, &QDialog::reject);
}

// Replaces the current request with a new one for the same commit. The old one goes by
// deleteLater(), since this can run while that request's failed signal is still being handled; a
// second deleteLater() on it does no harm. The dialog is the new request's parent, so a request
// still pending is destroyed along with the dialog.
void EventDetailsDialog::sendRequest()
{
    if (mRequest)
        mRequest->deleteLater();
    mRequest = new GetCommitDetailsRequest(mAccount, mEvent.repoId, mEvent.commitId);
    mRequest->setParent(this);
    connect(mRequest, &GetCommitDetailsRequest::success, this, &EventDetailsDialog::updateContent);
    connect(mRequest, &GetCommitDetailsRequest::failed, this, &EventDetailsDialog::getCommitDetailsFailed);
    mRequest->send();
}

void EventDetailsDialog::updateContent(const CommitDetails &details)
{
    if (mRequest)
        mRequest->deleteLater();
    mStack->setCurrentIndex(PageList);
    mModel->setCommitDetails(details);
}

// Tells a missing library password from other failures. Only an HTTP 400 for a library that
// RepoService knows and that is encrypted counts as one: a 400 for a plain library, a 404 or a
// network error all end on the failure page.
void EventDetailsDialog::getCommitDetailsFailed(const ApiError &error)
{
    if (mRequest)
        mRequest->deleteLater();
    const ServerRepo repo = RepoService::instance()->getRepo(mEvent.repoId);
    const bool needsPassword =
        repo.isValid() && repo.encrypted && error.type() == ApiError::HTTP_ERROR && error.httpErrorCode() == 400;
    if (!needsPassword) {
        mStack->setCurrentIndex(PageFailed);
        return;
    }
    // The stack is still on the loading page here, so an accepted password only needs a new
    // request. If that fails with 400 again, the question comes back; cancelling it closes the
    // details dialog as well.
    SetRepoPasswordDialog password(repo, mAccount, userPrompts(), this);
    if (password.exec() == QDialog::Accepted)
        sendRequest();
    else
        reject();
}
