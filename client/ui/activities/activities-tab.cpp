/*
 * Shows the account's file activities on a stack of four pages: loading, failed, logged out and
 * the event list. refresh() picks the logged-out page, or empties the list and asks EventsService
 * for events; the service answers by signal, and refreshEvents or refreshFailed then switches the
 * page. While there are more events the list ends in a row with a button, whose click asks the
 * service for the next batch, which arrives through refreshEvents again.
 */
#include "client/ui/activities/activities-tab.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/services/avatar-service.h"
#include "client/services/events-service.h"
#include "client/ui/activities/events-list-model.h"
#include "client/ui/activities/events-list-view.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/widgets/load-more-button.h"
#include "client/widgets/loading-view.h"

ActivitiesTab::ActivitiesTab(const WindowServices &services, QWidget *parent)
    : TabView(parent), mAccounts(services.accounts)
{
    setObjectName(QStringLiteral("ActivitiesTab"));
    setAttribute(Qt::WA_StyledBackground);

    auto *events = new QWidget;
    events->setObjectName(QStringLiteral("EventsContainerView"));
    auto *eventsLayout = new QVBoxLayout(events);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->setSpacing(0);
    mView = new EventsListView(services, events);
    mView->setAccessibleName(tr("Activities"));
    mModel = new EventsListModel(this);
    mView->setModel(mModel);
    eventsLayout->addWidget(mView);

    QWidget *failed = createLabelPage(QStringLiteral("loadingFailedText"), &mFailedText);
    // The retry text in the failure message is a link, and following it starts a full refresh.
    connect(mFailedText, &QLabel::linkActivated, this, &ActivitiesTab::refresh);

    // The page constants double as stack indexes in setCurrentIndex(). insertWidget() appends when
    // the index is past the end, so inserting the pages out of order could leave them at other
    // indexes.
    mStack->insertWidget(PageLoading, new LoadingView);
    mStack->insertWidget(PageFailed, failed);
    mStack->insertWidget(PageLoggedOut, new LogoutView(services.accounts));
    mStack->insertWidget(PageEvents, events);

    EventsService *service = EventsService::instance();
    // The signals are connected before refresh() is called below, so its answer can't arrive
    // unheard.
    connect(service, &EventsService::refreshSuccess, this, &ActivitiesTab::refreshEvents);
    connect(service, &EventsService::refreshFailed, this, &ActivitiesTab::refreshFailed);
    connect(AvatarService::instance(), &AvatarService::avatarUpdated, mModel, &EventsListModel::onAvatarUpdated);
    refresh();
}

LoadMoreButton *ActivitiesTab::loadMoreButton() const
{
    return mLoadMore;
}

void ActivitiesTab::refresh()
{
    // The order of the tests matters: first() must not be called on an empty list, so hasAccount()
    // is asked before it.
    if (!mAccounts || !mAccounts->hasAccount() || !mAccounts->accounts().first().isValid()) {
        mStack->setCurrentIndex(PageLoggedOut);
        return;
    }
    mStack->setCurrentIndex(PageLoading);
    mModel->removeRows(0, mModel->rowCount());
    EventsService::instance()->forceRefresh(true);
}

void ActivitiesTab::refreshEvents(const std::vector<DrovEvent> &events, bool isLoadingMore, bool hasMore)
{
    // The old button row goes before new events are added, or it would be left in the middle of
    // the list. Removing the row also takes its button out of the view.
    const QModelIndex loadMore = mModel->loadMoreIndex();
    if (loadMore.isValid())
        mModel->removeRow(loadMore.row());
    mStack->setCurrentIndex(PageEvents);
    const QModelIndex first = mModel->addEvents(events, isLoadingMore, hasMore);
    if (first.isValid())
        mView->scrollTo(first, QAbstractItemView::EnsureVisible);
    if (!hasMore)
        return;
    // The index is looked up again, as the one above belonged to the removed row. The view takes
    // ownership of the button.
    mLoadMore = new LoadMoreButton;
    connect(mLoadMore, &LoadMoreButton::clicked, this, &ActivitiesTab::loadMoreEvents);
    mView->setIndexWidget(mModel->loadMoreIndex(), mLoadMore);
}

void ActivitiesTab::refreshFailed(const ApiError &error)
{
    // The error type is tested first, since the HTTP code only matters for an HTTP error. A 404 is
    // taken to mean that the server lacks the feature, so that text offers no retry link. The
    // brand name is escaped so that any markup characters in it appear as plain text.
    if (error.type() == ApiError::HTTP_ERROR && error.httpErrorCode() == 404)
        mFailedText->setText(tr("File Activities are only supported in %1 Server Professional Edition.")
                                 .arg(brandName().toHtmlEscaped()));
    else
        mFailedText->setText(tr("Failed to get actvities information. Please %1").arg(retryLink(tr("retry"))));
    mStack->setCurrentIndex(PageFailed);
}

void ActivitiesTab::loadMoreEvents()
{
    EventsService::instance()->loadMore();
}

void ActivitiesTab::showEvent(QShowEvent *event)
{
    TabView::showEvent(event);
    if (mStack->currentIndex() == PageEvents)
        mView->viewport()->update();
}

void ActivitiesTab::startRefresh()
{
    // Stricter than refresh(), which accepts any valid first account: the service is started only
    // for a Pro one.
    if (mAccounts && mAccounts->hasAccount() && mAccounts->accounts().first().isPro())
        EventsService::instance()->start();
}

void ActivitiesTab::stopRefresh()
{
    // Stops without looking at the account, which may have changed or gone since the start.
    EventsService::instance()->stop();
}
