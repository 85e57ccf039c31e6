#pragma once
// The current account's activity list, fetched in pages for the activities
// tab: library by library for a server without the pro edition, from the
// activities feed for a pro server of 7.0.0 or later, from the event list
// for an older pro server.
#include <QObject>
#include <QPointer>
#include <vector>

#include "client/api/account.h"
#include "client/api/activity-records.h"
#include "client/api/api-error.h"

class AccountManager;
class GetEventsRequest;
class GetEventsRequestV2;

class EventsService : public QObject
{
    Q_OBJECT
public:
    static EventsService *instance();

    // The activities are those of this store's current account.
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }

    void start() {}
    void stop() {}
    void forceRefresh(bool force);
    void loadMore() { sendRequest(true); }
    const std::vector<DrovEvent> &events() const { return mEvents; }
    bool inRefresh() const { return mInRefresh; }

public slots:
    void refresh() { sendRequest(false); }

signals:
    void refreshSuccess(const std::vector<DrovEvent> &events, bool isLoadingMore, bool hasMore);
    void refreshFailed(const ApiError &error);

private slots:
    void onRefreshSuccess(const std::vector<DrovEvent> &events, int moreOffset);
    void onRefreshSuccessV2(const std::vector<DrovEvent> &events);
    void onRefreshFailed(const ApiError &error);

private:
    EventsService() = default;
    Account currentAccount() const;
    void sendRequest(bool isLoadMore);
    void startLibraryPass(bool isLoadMore);
    void onLibraryReply(GetEventsRequest *request, const std::vector<DrovEvent> *events);
    void finishLibraryPassIfDone();
    // Appends the reply; the result is what the view should add.
    std::vector<DrovEvent> handleEventsSuccess(const std::vector<DrovEvent> &events);

    QPointer<GetEventsRequest> mEventsRequest;
    QPointer<GetEventsRequestV2> mActivitiesRequest;
    std::vector<DrovEvent> mEvents;
    int mRepliesReceived = 0;
    int mEventsBefore = 0;
    bool mLoadingMore = false;
    bool mInRefresh = false;
    int mMoreOffset = -1;
    // The library pass replies belong to; older passes' replies are dropped.
    int mPass = 0;
    int mPassLibraries = 0;
    AccountManager *mAccounts = nullptr;
};
