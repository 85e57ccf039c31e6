#pragma once
// The search tab: finds the files and folders of the current account's
// libraries whose names hold a keyword, once typing pauses for more than
// 300 ms and the keyword has at least 3 bytes. A pro server searches all
// libraries at once, 10 hits a page with a "load more" row; any other server
// is asked library by library, a few requests at a time, and each library's
// hits are shown as they come. A new keyword, a keyword that shrinks below
// the minimum and an account change cancel what is under way; replies of an
// earlier search are dropped.
#include <QPointer>
#include <QStringList>
#include <vector>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/requests-search.h"
#include "client/ui/tabs/tab-view.h"

class AccountManager;
class LoadMoreButton;
class QLabel;
class QListWidgetItem;
class QTimer;
class SearchBar;
class SearchResultListModel;
class SearchResultListView;

class SearchTab : public TabView
{
    Q_OBJECT
public:
    enum Page { PageIdle = 0, PageLoading, PageFailed, PageLoggedOut, PageResults, PageNoResults };
    static constexpr int kPauseMsec = 300;
    static constexpr int kMinKeywordBytes = 3;
    static constexpr int kHitsPerPage = 10;
    // Library searches in flight at once on a server without the search
    // service.
    static constexpr int kMaxLibrarySearches = 6;

    explicit SearchTab(AccountManager *accounts, QWidget *parent = nullptr);
    ~SearchTab() override;

    // The account changed: cancel, empty the field, show the idle page.
    void reset();

    SearchBar *searchBar() const { return mSearchBar; }
    SearchResultListModel *model() const { return mModel; }
    SearchResultListView *listView() const { return mView; }
    // The text of the page shown before a search.
    QString idleText() const;
    // The text of the page shown when a search found nothing.
    QString noResultsText() const;
    QTimer *searchTimer() const { return mTimer; }
    LoadMoreButton *loadMoreButton() const;
    // Requests of the current search still under way.
    int requestsInFlight() const;

public slots:
    void refresh() override;
    void doSearch(const QString &keyword);
    void doRealSearch(bool loadMore = false);
    void loadMoreSearchResults();
    void onDoubleClicked(const QModelIndex &index);
    void onSearchSuccess(const std::vector<FileSearchResult> &results, bool isLoadingMore, bool hasMore);
    void onSearchFailed(const ApiError &error);

protected:
    void startRefresh() override;
    void stopRefresh() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onAccountsChanged();
    Account currentAccount() const;
    // Drops every request of the search under way; their replies no longer
    // reach the list.
    void cancelSearch();
    void startLibrarySearch(const Account &account, const QString &keyword);
    void sendLibraryRequests();
    void onLibraryReply(FileSearchRequest *request, const std::vector<FileSearchResult> *results);
    static QList<QListWidgetItem *> itemsFor(const std::vector<FileSearchResult> &results);
    void showNoResults(const QString &keyword);
    QWidget *makeIdlePage();

    AccountManager *mAccounts;
    SearchBar *mSearchBar;
    QWidget *mIdleImage = nullptr;
    QLabel *mIdleText = nullptr;
    SearchResultListView *mView;
    QLabel *mNoResultsText = nullptr;
    SearchResultListModel *mModel;
    QTimer *mTimer;
    QPointer<LoadMoreButton> mLoadMore;
    // When the keyword last changed (ms since the epoch); 0: nothing pending.
    qint64 mKeywordChangedAt = 0;
    int mPage = 1;
    QPointer<FileSearchRequest> mRequest;
    // The account whose current account the last search was for.
    Account mAccount;

    // Library by library.
    int mGeneration = 0;
    Account mLibraryAccount;
    QString mLibraryKeyword;
    QStringList mLibraryQueue;
    QList<QPointer<FileSearchRequest>> mLibraryRequests;
    int mLibraryCount = 0;
    int mLibraryReplies = 0;
    int mLibraryFailures = 0;
    int mLibraryHits = 0;
};
