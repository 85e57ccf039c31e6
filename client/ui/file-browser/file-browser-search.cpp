// The browser window's searches: the quick search of the search bar, run
// when the user pauses typing, and the advanced search of the form.
#include <QStackedWidget>
#include <QToolButton>

#include "client/api/requests-search.h"
#include "client/core/applet.h"
#include "client/filebrowser/clock.h"
#include "client/ui/file-browser/advanced-search-form.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/search-query.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/widgets/search-bar.h"

namespace {

// A quick search waits for a pause this long in the typing.
constexpr qint64 kTypingPauseMsec = 300;
// Shorter keywords are not searched (UTF-8 bytes: one CJK ideograph is
// enough).
constexpr int kMinKeywordBytes = 3;

} // namespace

void FileBrowserDialog::doSearch(const QString &text)
{
    if (text.toUtf8().size() < kMinKeywordBytes) {
        stack_->setCurrentIndex(TABLE_VIEW);
        return;
    }
    search_edit_time_ = browserNowMsec();
}

void FileBrowserDialog::doRealSearch()
{
    if (search_edit_time_ == 0 || browserNowMsec() - search_edit_time_ <= kTypingPauseMsec)
        return;
    if (!controller_->account().isValid() || search_bar_->text().toUtf8().size() < kMinKeywordBytes)
        return;
    forward_button_->setEnabled(false);
    backward_button_->setEnabled(false);
    sendSearch(quickSearchArguments(controller_->account(), controller_->repo().id, search_bar_->text()));
}

void FileBrowserDialog::startAdvancedSearch()
{
    const AdvancedSearchForm form = advanced_search_->formState();
    if (form.keyword.isEmpty())
        return;
    if (browserNowMsec() - search_edit_time_ <= kTypingPauseMsec || !controller_->account().isValid())
        return;
    sendSearch(advancedSearchArguments(controller_->account(), controller_->repo().id, controller_->currentPath(),
                                       form));
}

void FileBrowserDialog::sendSearch(const SearchArguments &arguments)
{
    if (search_request_)
        search_request_->deleteLater();
    stack_->setCurrentIndex(LOADING_VIEW);
    FileSearchRequest *request = makeSearchRequest(controller_->account(), arguments);
    connect(request, &FileSearchRequest::success, this,
            [this](const std::vector<FileSearchResult> &results) { onSearchSuccess(results); });
    connect(request, &DrovikApiRequest::failed, this, &FileBrowserDialog::onSearchFailed);
    search_request_ = request;
    request->send();
    search_edit_time_ = 0;
}

void FileBrowserDialog::hideAdvancedSearch()
{
    stack_->setCurrentIndex(page_before_advanced_search_);
}

void FileBrowserDialog::onSearchSuccess(const std::vector<FileSearchResult> &results)
{
    search_model_->setSearchResults(results);
    stack_->setCurrentIndex(SEARCH_VIEW);
    forward_button_->setEnabled(false);
    backward_button_->setEnabled(true);
}

void FileBrowserDialog::onSearchFailed(const ApiError &error)
{
    gApplet->warningBox(tr("The search failed: %1").arg(error.toString()), this);
    stack_->setCurrentIndex(LOADING_FAILED_VIEW);
    if (search_bar_->text().isEmpty())
        onRefresh();
}
