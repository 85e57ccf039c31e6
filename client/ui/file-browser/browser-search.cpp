/*
 * Decides when a search goes out and passes its outcome on as signals. A timer that never stops
 * polls edit_time_, which setKeyword stamps and send resets to 0; both kinds of search end in
 * send, so they share one request slot.
 */
#include "client/ui/file-browser/browser-search.h"

#include <QTimer>
#include <QWidget>

#include "client/api/requests-search.h"
#include "client/filebrowser/clock.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/search-query.h"
#include "client/utils/user-prompts.h"

namespace {

// A quick search waits for a pause this long in the typing; the keyword is
// looked at this often.
constexpr qint64 kTypingPauseMsec = 300;
// Shorter keywords are not searched (UTF-8 bytes: one CJK ideograph is
// enough).
constexpr int kMinKeywordBytes = 3;

bool searchable(const QString &keyword)
{
    return keyword.toUtf8().size() >= kMinKeywordBytes;
}

} // namespace

BrowserSearch::BrowserSearch(const FileBrowserController &place, UserPrompts &prompts, QWidget *promptParent,
                             QObject *parent)
    : QObject(parent), place_(place), prompts_(prompts), prompt_parent_(promptParent)
{
    timer_ = new QTimer(this);
    timer_->setInterval(int(kTypingPauseMsec));
    connect(timer_, &QTimer::timeout, this, &BrowserSearch::searchIfPaused);
    timer_->start();
}

BrowserSearch::~BrowserSearch()
{
    if (request_)
        request_->deleteLater();
}

// The keyword is stored even when too short: a stamp left by a longer one may still be waiting,
// and searchIfPaused must then see the short text and send nothing.
void BrowserSearch::setKeyword(const QString &keyword)
{
    keyword_ = keyword;
    if (!searchable(keyword)) {
        emit cleared();
        return;
    }
    edit_time_ = browserNowMsec();
}

void BrowserSearch::searchAgain()
{
    edit_time_ = 1; // long past: no pause to wait for
    searchIfPaused();
}

bool BrowserSearch::typingPaused() const
{
    // Strictly more than 300: for an edit at 1000, a tick at 1300 still waits and the one at 1600
    // searches. A stamp of 0 counts as paused, which lets searchForm through.
    return browserNowMsec() - edit_time_ > kTypingPauseMsec;
}

void BrowserSearch::searchIfPaused()
{
    if (edit_time_ == 0 || !typingPaused())
        return;
    // The stamp stays set here, so later ticks try again, for instance once the account is valid.
    if (!place_.account().isValid() || !searchable(keyword_))
        return;
    send(quickSearchArguments(place_.account(), place_.repo().id, keyword_), true);
}

void BrowserSearch::searchForm(const AdvancedSearchForm &form)
{
    // Unlike the quick search, a form search refused here is dropped, not retried.
    if (form.keyword.isEmpty() || !typingPaused() || !place_.account().isValid())
        return;
    send(advancedSearchArguments(place_.account(), place_.repo().id, place_.currentPath(), form), false);
}

void BrowserSearch::send(const SearchArguments &arguments, bool quick)
{
    if (request_)
        request_->deleteLater();
    emit started(quick);
    FileSearchRequest *request = makeSearchRequest(place_.account(), arguments);
    connect(request, &FileSearchRequest::success, this,
            [this](const std::vector<FileSearchResult> &results) { emit found(results); });
    connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error) {
        if (askFor(this, [&] { prompts_.warning(tr("The search failed: %1").arg(error.toString()), prompt_parent_); }))
            emit failed();
    });
    request_ = request;
    request->send();
    // Stops the next ticks from sending the same keyword again; a form search thereby also cancels
    // a waiting quick search.
    edit_time_ = 0;
}
