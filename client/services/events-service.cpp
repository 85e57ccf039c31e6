/*
 * Fetches activities in rounds and gathers them in mEvents. sendRequest() turns a new round away
 * while mInRefresh is set, then picks one of three sources, which share mMoreOffset but count it
 * differently. The two pro sources send one request and report from its success slot. The library
 * pass sends one request per library and reports once, after each has replied or failed; its
 * signal carries the whole list, the others only what the reply added.
 */
#include "client/services/events-service.h"

#include "client/api/account-manager.h"
#include "client/api/requests-activities.h"
#include "client/services/repo-service.h"

namespace {

constexpr int kActivitiesPerPage = 25;
constexpr int kAvatarSize = 36;
const char kPassProperty[] = "eventsPass";

} // namespace

EventsService *EventsService::instance()
{
    static EventsService service;
    return &service;
}

Account EventsService::currentAccount() const
{
    return mAccounts ? mAccounts->currentAccount() : Account();
}

void EventsService::forceRefresh(bool force)
{
    // While a round is running sendRequest() would return at once; lowering the flag lets the new
    // round start regardless.
    if (force)
        mInRefresh = false;
    refresh();
}

void EventsService::sendRequest(bool isLoadMore)
{
    if (mInRefresh)
        return;
    const Account account = currentAccount();
    if (!account.isValid()) {
        mInRefresh = false;
        return;
    }
    // Set before the library pass starts, because finishLibraryPassIfDone() reports nothing while
    // the flag is down.
    mInRefresh = true;
    if (!account.isPro()) {
        startLibraryPass(isLoadMore);
        return;
    }
    if (account.isAtLeastVersion(7, 0, 0)) {
        if (mActivitiesRequest)
            mActivitiesRequest->deleteLater();
        if (isLoadMore) {
            // For this source the offset is a page number: a refresh asks for page 1, the first
            // load-more for page 2.
            ++mMoreOffset;
        } else {
            mEvents.clear();
            mMoreOffset = 1;
        }
        mActivitiesRequest = new GetEventsRequestV2(account, mMoreOffset, kActivitiesPerPage, kAvatarSize);
        connect(mActivitiesRequest, &GetEventsRequestV2::success, this, &EventsService::onRefreshSuccessV2);
        connect(mActivitiesRequest, &GetEventsRequestV2::failed, this, &EventsService::onRefreshFailed);
        mActivitiesRequest->send();
        return;
    }
    if (mEventsRequest)
        mEventsRequest->deleteLater();
    if (!isLoadMore) {
        mEvents.clear();
        mMoreOffset = -1;
    }
    mEventsRequest = new GetEventsRequest(account, mMoreOffset, 0, QString());
    connect(mEventsRequest, &GetEventsRequest::success, this, &EventsService::onRefreshSuccess);
    connect(mEventsRequest, &GetEventsRequest::failed, this, &EventsService::onRefreshFailed);
    mEventsRequest->send();
}

void EventsService::startLibraryPass(bool isLoadMore)
{
    const Account account = currentAccount();
    const std::vector<ServerRepo> repos = RepoService::instance()->serverRepos();
    mLoadingMore = false;
    mRepliesReceived = 0;
    mEventsBefore = int(mEvents.size());
    if (isLoadMore) {
        ++mMoreOffset;
    } else {
        mEvents.clear();
        mMoreOffset = -1;
    }
    // Each request is tagged with this number: once a forced restart turns pass 4 into 5, a late
    // reply tagged 4 is freed but not counted.
    ++mPass;
    mPassLibraries = int(repos.size());
    for (const ServerRepo &repo : repos) {
        auto *request = new GetEventsRequest(account, mMoreOffset, 1, repo.id);
        request->setProperty(kPassProperty, mPass);
        connect(request, &GetEventsRequest::success, this,
                [this, request](const std::vector<DrovEvent> &events, int) { onLibraryReply(request, &events); });
        connect(request, &GetEventsRequest::failed, this, [this, request] { onLibraryReply(request, nullptr); });
        request->send();
    }
    // Nothing to ask: the pass is complete at once.
    finishLibraryPassIfDone();
}

void EventsService::onLibraryReply(GetEventsRequest *request, const std::vector<DrovEvent> *events)
{
    request->deleteLater();
    if (request->property(kPassProperty).toInt() != mPass)
        return;
    // A failed library counts too, or one failure would keep the pass, and mInRefresh with it,
    // open for ever.
    ++mRepliesReceived;
    if (events) {
        handleEventsSuccess(*events);
        if (mMoreOffset > 0)
            mLoadingMore = true;
    }
    finishLibraryPassIfDone();
}

void EventsService::finishLibraryPassIfDone()
{
    if (!mInRefresh || mRepliesReceived < mPassLibraries)
        return;
    const int added = int(mEvents.size()) - mEventsBefore;
    mEventsBefore = added;
    mInRefresh = false;
    emit refreshSuccess(mEvents, mLoadingMore, added > 0);
}

std::vector<DrovEvent> EventsService::handleEventsSuccess(const std::vector<DrovEvent> &events)
{
    if (mEvents.empty()) {
        mEvents = events;
        return mEvents;
    }
    mEvents.insert(mEvents.end(), events.begin(), events.end());
    return events;
}

void EventsService::onRefreshSuccess(const std::vector<DrovEvent> &events, int moreOffset)
{
    mInRefresh = false;
    const std::vector<DrovEvent> result = handleEventsSuccess(events);
    // Read before the offset is replaced: the value sent with this request tells a further page
    // from a refresh, which sent -1.
    const bool isLoadingMore = mMoreOffset > 0;
    mMoreOffset = moreOffset;
    emit refreshSuccess(result, isLoadingMore, moreOffset > 0);
}

void EventsService::onRefreshSuccessV2(const std::vector<DrovEvent> &events)
{
    mInRefresh = false;
    const std::vector<DrovEvent> result = handleEventsSuccess(events);
    // A full page of 25 is taken to mean more to come, so a list of exactly 50 needs a third,
    // empty page before hasMore turns false.
    const bool hasMore = int(events.size()) == kActivitiesPerPage;
    const bool isLoadingMore = mMoreOffset >= 2;
    if (!hasMore)
        mMoreOffset = -1;
    emit refreshSuccess(result, isLoadingMore, hasMore);
}

void EventsService::onRefreshFailed(const ApiError &error)
{
    // Lowered before the signal, so that a connected slot may call refresh() or loadMore()
    // straight away.
    mInRefresh = false;
    emit refreshFailed(error);
}
