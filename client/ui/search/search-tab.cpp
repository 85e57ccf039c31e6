/*
 * Runs the search from keystroke to result page. Typing only notes the time in mKeywordChangedAt;
 * a repeating timer calls doRealSearch, which starts once the pause is over and sends either one
 * paged request or a queue of requests, one for each library. Replies fill mModel and choose the
 * page of mStack. cancelSearch ends a search by clearing the requests and raising mGeneration, and
 * the reply handlers compare against these two before they touch the list.
 */
#include "client/ui/search/search-tab.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "client/api/account-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/search/search-result-delegate.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/search/search-result-view.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/ui/tabs/tab-resources.h"
#include "client/widgets/load-more-button.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/search-bar.h"

namespace {

constexpr int kIdleImageSize = 72;
const char kGenerationProperty[] = "searchGeneration";

qint64 nowMsec()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

SearchTab::SearchTab(AccountManager *accounts, QWidget *parent) : TabView(parent), mAccounts(accounts)
{
    ensureTabResources();
    setObjectName(QStringLiteral("SearchTab"));
    setAttribute(Qt::WA_StyledBackground);

    mSearchBar = new SearchBar;
    mSearchBar->setPlaceholderText(tr("Search files"));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(12, 12, 6, 12);
    row->addWidget(mSearchBar);
    // The cast relies on the base class having set a QVBoxLayout; position 0 puts the search field
    // above the pages.
    static_cast<QVBoxLayout *>(layout())->insertLayout(0, row);

    mView = new SearchResultListView;
    mView->setAccessibleName(tr("Search results"));
    mModel = new SearchResultListModel;
    mView->setModel(mModel);
    // setItemDelegate neither takes ownership nor deletes the delegate it replaces, so the old one
    // is fetched first and deleted once it is out of use.
    QAbstractItemDelegate *defaultDelegate = mView->itemDelegate();
    mView->setItemDelegate(new SearchResultItemDelegate(mView));
    delete defaultDelegate;

    QLabel *failedText = nullptr;
    QWidget *failed = createLabelPage(QStringLiteral("loadingFailedText"), &failedText);
    failedText->setText(tr("Failed to search<br/>Please %1").arg(retryLink(tr("retry"))));

    // The pages go in by the order of Page, because setCurrentIndex uses these values as positions
    // in the stack.
    mStack->insertWidget(PageIdle, makeIdlePage());
    mStack->insertWidget(PageLoading, new LoadingView);
    mStack->insertWidget(PageFailed, failed);
    mStack->insertWidget(PageLoggedOut, new LogoutView(mAccounts));
    mStack->insertWidget(PageResults, mView);
    mStack->insertWidget(PageNoResults, createLabelPage(QStringLiteral("emptyText"), &mNoResultsText));
    mStack->setCurrentIndex(PageIdle);

    connect(mSearchBar, &QLineEdit::textChanged, this, &SearchTab::doSearch);
    connect(mView, &QAbstractItemView::doubleClicked, this, &SearchTab::onDoubleClicked);
    connect(failedText, &QLabel::linkActivated, this, &SearchTab::refresh);
    mTimer = new QTimer(this);
    mTimer->setInterval(kPauseMsec);
    connect(mTimer, &QTimer::timeout, this, [this] { doRealSearch(false); });
    // The timer keeps ticking, so a search starts on the first tick after the pause. With ticks at
    // 300 and 600 ms and a key pressed at 50, the first tick sees 250 ms and waits, the second
    // sees 550 and searches.
    mTimer->start();
    if (mAccounts) {
        mAccount = mAccounts->currentAccount();
        connect(mAccounts, &AccountManager::accountsChanged, this, &SearchTab::onAccountsChanged);
    }
}

SearchTab::~SearchTab()
{
    stopRefresh();
    cancelSearch();
    // The model was made without a parent, and setModel does not take ownership.
    delete mModel;
}

int SearchTab::requestsInFlight() const
{
    // The entries are QPointers: a request that has been destroyed reads as null and is not
    // counted.
    int count = mRequest ? 1 : 0;
    for (const auto &request : mLibraryRequests)
        count += request ? 1 : 0;
    return count;
}

Account SearchTab::currentAccount() const
{
    return mAccounts ? mAccounts->currentAccount() : Account();
}

void SearchTab::onAccountsChanged()
{
    const Account account = currentAccount();
    // The signal can come without a change of the current account; the search and its results then
    // stay.
    if (account == mAccount)
        return;
    mAccount = account;
    reset();
}

void SearchTab::reset()
{
    cancelSearch();
    mKeywordChangedAt = 0;
    // Clearing a filled field emits textChanged and so runs doSearch, but an already empty field
    // emits nothing, hence the explicit steps around it.
    mSearchBar->clear();
    mStack->setCurrentIndex(PageIdle);
}

// The page before a search says what starts one: a field that does nothing
// for one or two letters would otherwise look broken.
QWidget *SearchTab::makeIdlePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    mIdleImage = new QWidget(page);
    mIdleImage->setFixedSize(kIdleImageSize, kIdleImageSize);
    // The image is a bare widget, painted by eventFilter.
    mIdleImage->installEventFilter(this);
    layout->addWidget(mIdleImage, 0, Qt::AlignHCenter);
    mIdleText = new QLabel(tr("Type three or more characters of a file name to search your libraries."), page);
    mIdleText->setObjectName(QStringLiteral("emptyText"));
    mIdleText->setAlignment(Qt::AlignCenter);
    mIdleText->setWordWrap(true);
    layout->addWidget(mIdleText);
    layout->addStretch();
    return page;
}

QString SearchTab::idleText() const
{
    return mIdleText->text();
}

QString SearchTab::noResultsText() const
{
    return mNoResultsText->text();
}

void SearchTab::showNoResults(const QString &keyword)
{
    // The text is rich text because of the line break, so the keyword is escaped to keep a "<" in
    // it from being read as markup.
    mNoResultsText->setText(tr("No results for \u201c%1\u201d<br/>Check the spelling or try a shorter keyword.")
                                .arg(keyword.toHtmlEscaped()));
    mStack->setCurrentIndex(PageNoResults);
}

LoadMoreButton *SearchTab::loadMoreButton() const
{
    return mLoadMore;
}

void SearchTab::refresh()
{
    if (!currentAccount().isValid()) {
        mStack->setCurrentIndex(PageLoggedOut);
        return;
    }
    if (mSearchBar->text().isEmpty())
        return;
    // 1 is a time long past: it is not 0, so a search is pending, and the pause has long run out,
    // so it starts at once.
    mKeywordChangedAt = 1;
    doRealSearch(false);
}

void SearchTab::doSearch(const QString &keyword)
{
    // The length counts UTF-8 bytes, not characters: "ab" has 2 and is too short, while a single
    // Chinese character has 3 and is enough. A running search goes on here until doRealSearch
    // replaces it after the pause.
    if (keyword.toUtf8().size() >= kMinKeywordBytes) {
        mKeywordChangedAt = nowMsec();
        return;
    }
    // Too short to search: whatever was pending or running is dropped.
    cancelSearch();
    mKeywordChangedAt = 0;
    mStack->setCurrentIndex(PageIdle);
}

void SearchTab::doRealSearch(bool loadMore)
{
    // Loading more comes from a click, so it needs neither a pending keyword nor the pause.
    if (!loadMore && (mKeywordChangedAt == 0 || nowMsec() - mKeywordChangedAt <= kPauseMsec))
        return;
    const Account account = currentAccount();
    if (!account.isValid())
        return;
    if (loadMore) {
        if (mRequest)
            mRequest->deleteLater();
        // The next page is added to the shown list, so neither the page of the stack nor the
        // generation changes.
        ++mPage;
    } else {
        cancelSearch();
        mPage = 1;
        mStack->setCurrentIndex(PageLoading);
    }
    mAccount = account;
    const QString keyword = mSearchBar->text();
    if (account.isPro()) {
        mRequest = new FileSearchRequest(account, keyword, 0, mPage, kHitsPerPage);
        connect(mRequest, &FileSearchRequest::success, this, &SearchTab::onSearchSuccess);
        connect(mRequest, &FileSearchRequest::failed, this, &SearchTab::onSearchFailed);
        mRequest->send();
    } else {
        startLibrarySearch(account, keyword);
    }
    // The keyword is dealt with; without this, the next timer ticks would start the same search
    // again.
    mKeywordChangedAt = 0;
}

void SearchTab::cancelSearch()
{
    // deleteLater takes effect only in the event loop, so a cancelled request can still reply. A
    // library reply is then told by its old generation, a reply of mRequest by no longer being the
    // current one.
    ++mGeneration;
    if (mRequest)
        mRequest->deleteLater();
    mRequest = nullptr;
    for (const auto &request : std::as_const(mLibraryRequests))
        if (request)
            request->deleteLater();
    mLibraryRequests.clear();
    mLibraryQueue.clear();
}

void SearchTab::loadMoreSearchResults()
{
    doRealSearch(true);
}

// The items are raw pointers owned by nobody until setItems takes them.
QList<QListWidgetItem *> SearchTab::itemsFor(const std::vector<FileSearchResult> &results)
{
    QList<QListWidgetItem *> items;
    for (const FileSearchResult &result : results)
        items << SearchResultListModel::makeItem(result);
    return items;
}

void SearchTab::onSearchSuccess(const std::vector<FileSearchResult> &results, bool isLoadingMore, bool hasMore)
{
    // sender() is null when the slot is called directly, and such a call is accepted.
    QObject *from = sender();
    if (from && from != mRequest)
        return; // a reply of an earlier search
    if (mRequest)
        mRequest->deleteLater();
    mRequest = nullptr;
    if (results.empty() && !isLoadingMore) {
        mModel->clear();
        showNoResults(mSearchBar->text());
        return;
    }
    mStack->setCurrentIndex(PageResults);
    // The index is valid only for hits added below earlier ones; the view then moves to the first
    // of them, while a fresh list starts at the top.
    const QModelIndex first = mModel->setItems(itemsFor(results), isLoadingMore, hasMore);
    if (first.isValid())
        mView->scrollTo(first, QAbstractItemView::PositionAtTop);
    else if (!isLoadingMore)
        mView->scrollToTop();
    if (!hasMore)
        return;
    // The button sits on the placeholder row, which is replaced with each further page, so each
    // page that has a successor gets a new button. setItems must run first, as it sets the row
    // that loadMoreIndex returns.
    mLoadMore = new LoadMoreButton;
    connect(mLoadMore, &LoadMoreButton::clicked, this, &SearchTab::loadMoreSearchResults);
    mView->setIndexWidget(mModel->loadMoreIndex(), mLoadMore);
}

void SearchTab::onSearchFailed(const ApiError &)
{
    QObject *from = sender();
    if (from && from != mRequest)
        return;
    if (mRequest)
        mRequest->deleteLater();
    mRequest = nullptr;
    mStack->setCurrentIndex(PageFailed);
}

void SearchTab::startLibrarySearch(const Account &account, const QString &keyword)
{
    // Library replies are appended as they come, so the hits of the last search must go first.
    mModel->clear();
    // Queued requests are sent long after this call, when the field may hold another text, so
    // account and keyword are kept for the whole search.
    mLibraryAccount = account;
    mLibraryKeyword = keyword;
    for (const ServerRepo &repo : RepoService::instance()->serverRepos())
        mLibraryQueue << repo.id;
    mLibraryCount = int(mLibraryQueue.size());
    mLibraryReplies = 0;
    mLibraryFailures = 0;
    mLibraryHits = 0;
    if (mLibraryCount == 0) {
        // Nothing to search: no results, not an endless spinner.
        showNoResults(keyword);
        return;
    }
    sendLibraryRequests();
}

void SearchTab::sendLibraryRequests()
{
    // Fills the free places: of 10 libraries 6 are asked at once, and each reply then lets one
    // more go out.
    while (!mLibraryQueue.isEmpty() && requestsInFlight() < kMaxLibrarySearches) {
        auto *request = new FileSearchRequest(mLibraryAccount, mLibraryKeyword, 1, 0, 0, mLibraryQueue.takeFirst());
        // The request carries the number of its search, so that its reply can be told from those
        // of a later one.
        request->setProperty(kGenerationProperty, mGeneration);
        connect(request, &FileSearchRequest::success, this,
                [this, request](const std::vector<FileSearchResult> &results, bool, bool) {
                    onLibraryReply(request, &results);
                });
        connect(request, &FileSearchRequest::failed, this, [this, request] { onLibraryReply(request, nullptr); });
        mLibraryRequests << request;
        request->send();
    }
}

// Counts the replies and picks the final page with the last one; null results mean a failure. Of 3
// libraries, 1 failing and 2 without hits give the no-results page, 3 failing the failure page,
// and any hit keeps the result page.
void SearchTab::onLibraryReply(FileSearchRequest *request, const std::vector<FileSearchResult> *results)
{
    // The request is still emitting its signal, so it may not be deleted directly. This comes
    // before the generation check so that late requests are released too.
    request->deleteLater();
    if (request->property(kGenerationProperty).toInt() != mGeneration)
        return;
    // Taking the request out frees its place for the sendLibraryRequests call at the end.
    mLibraryRequests.removeAll(request);
    ++mLibraryReplies;
    if (results && !results->empty()) {
        mLibraryHits += int(results->size());
        mStack->setCurrentIndex(PageResults);
        // Appending keeps the selection and scroll position while other libraries reply; these
        // searches have no further pages.
        mModel->setItems(itemsFor(*results), true, false);
    } else if (!results) {
        ++mLibraryFailures;
    }
    // Single libraries may fail; the search failed when all of them did.
    if (mLibraryReplies == mLibraryCount && mLibraryFailures == mLibraryCount)
        mStack->setCurrentIndex(PageFailed);
    else if (mLibraryReplies == mLibraryCount && mLibraryHits == 0)
        showNoResults(mLibraryKeyword);
    sendLibraryRequests();
}

void SearchTab::onDoubleClicked(const QModelIndex &index)
{
    const QVariant data = index.data(Qt::UserRole);
    // The placeholder row has no record, so a double click on it does nothing.
    if (!data.canConvert<FileSearchResult>())
        return;
    const FileSearchResult hit = data.value<FileSearchResult>();
    if (hit.name.isEmpty() || hit.fullpath.isEmpty())
        return;
    // The library service takes paths inside the library without the
    // leading "/" (a folder keeps its trailing one).
    QString path = hit.fullpath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    RepoService::instance()->openLocalFile(hit.repo_id, path);
}

void SearchTab::startRefresh()
{
    mTimer->start();
}

// A search broken off by hiding the tab runs again when it is shown.
void SearchTab::stopRefresh()
{
    mTimer->stop();
    // This must be tested before cancelSearch, which empties the requests it counts. The 1 lets
    // the first tick after startRefresh search again.
    if (requestsInFlight() > 0 && !mSearchBar->text().isEmpty())
        mKeywordChangedAt = 1;
    cancelSearch();
}

bool SearchTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mIdleImage || event->type() != QEvent::Paint)
        return TabView::eventFilter(watched, event);
    QPainter painter(mIdleImage);
    painter.drawPixmap(mIdleImage->rect(), QIcon(QStringLiteral(":/images/main-panel/search-background.svg"))
                                   .pixmap(kIdleImageSize, kIdleImageSize));
    // The paint event is consumed, so the widget's own painting does not follow.
    return true;
}
