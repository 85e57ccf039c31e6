#pragma once
// The activities tab: the current account's recent changes as cards, newest
// first, page by page through the events service, with loading, failure
// (retry, or the note that the server has no activities) and logged-out
// pages.
#include <QPointer>
#include <vector>

#include "client/api/activity-records.h"
#include "client/api/api-error.h"
#include "client/ui/tabs/tab-view.h"

class EventsListModel;
class EventsListView;
class AccountManager;
class LoadMoreButton;
struct WindowServices;
class QLabel;

class ActivitiesTab : public TabView
{
    Q_OBJECT
public:
    enum Page { PageLoading = 0, PageFailed, PageLoggedOut, PageEvents };

    explicit ActivitiesTab(const WindowServices &services, QWidget *parent = nullptr);

    EventsListView *listView() const { return mView; }
    EventsListModel *model() const { return mModel; }
    QLabel *failedText() const { return mFailedText; }
    LoadMoreButton *loadMoreButton() const;

public slots:
    void refresh() override;
    void refreshEvents(const std::vector<DrovEvent> &events, bool isLoadingMore, bool hasMore);
    void refreshFailed(const ApiError &error);
    void loadMoreEvents();

protected:
    void showEvent(QShowEvent *event) override;
    void startRefresh() override;
    void stopRefresh() override;

private:
    AccountManager *mAccounts;
    EventsListView *mView;
    EventsListModel *mModel;
    QLabel *mFailedText;
    QPointer<LoadMoreButton> mLoadMore;
};
