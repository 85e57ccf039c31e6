// The window's side of searching: the search bar and the advanced form
// forward to its BrowserSearch, whose requests it shows on its pages; a
// hit's folder opens in the window.
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

#include "client/services/repo-service.h"
#include "client/ui/file-browser/advanced-search-form.h"
#include "client/ui/file-browser/browser-search.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/ui/window-prompts.h"
#include "client/utils/paths.h"
#include "client/widgets/search-bar.h"

// Dereferences controller_ and connects search_bar_ at once, so both must exist before this is
// called; the stack, the search model and the two buttons are first used when a signal arrives.
void FileBrowserDialog::createSearch()
{
    search_ = new BrowserSearch(*controller_, prompts(), this, this);
    connect(search_bar_, &QLineEdit::textChanged, search_, &BrowserSearch::setKeyword);
    connect(search_, &BrowserSearch::cleared, this, [this] { stack_->setCurrentIndex(TABLE_VIEW); });
    connect(search_, &BrowserSearch::started, this, &FileBrowserDialog::showSearching);
    connect(search_, &BrowserSearch::found, this, [this](const std::vector<FileSearchResult> &results) {
        search_model_->setSearchResults(results);
        stack_->setCurrentIndex(SEARCH_VIEW);
        forward_button_->setEnabled(false);
        backward_button_->setEnabled(true);
    });
    connect(search_, &BrowserSearch::failed, this, &FileBrowserDialog::showSearchFailed);
}

void FileBrowserDialog::showSearching(bool quick)
{
    // Only a quick search turns both buttons off while it runs; any other leaves them as they
    // were. The found handler turns backward on again.
    if (quick) {
        forward_button_->setEnabled(false);
        backward_button_->setEnabled(false);
    }
    stack_->setCurrentIndex(LOADING_VIEW);
}

void FileBrowserDialog::showSearchFailed()
{
    stack_->setCurrentIndex(LOADING_FAILED_VIEW);
    // With an empty search bar the window refreshes after the failure; with text in it the failed
    // page stays.
    if (search_bar_->text().isEmpty())
        onRefresh();
}

void FileBrowserDialog::startAdvancedSearch()
{
    search_->searchForm(advanced_search_->formState());
}

void FileBrowserDialog::showSearchResultFolder(const FileSearchResult &hit)
{
    // enterPath gets a path without a library, so from the library list the hit's own library has
    // to be opened first.
    if (controller_->listsLibraries()) {
        DrovDirent library = DrovDirent::dir(hit.repo_name, RepoService::instance()->getRepo(hit.repo_id));
        library.type = DrovDirent::REPO;
        // An encrypted library asks its password first; the window may be
        // closed meanwhile.
        const QPointer<FileBrowserDialog> alive(this);
        controller_->openEntry(library);
        if (!alive)
            return;
    }
    controller_->enterPath(getParentPath(hit.fullpath));
    // Clearing emits textChanged if there was text, which hands setKeyword an empty keyword. It
    // comes last, after the folder change has been asked for.
    search_bar_->clear();
}

void FileBrowserDialog::hideAdvancedSearch()
{
    stack_->setCurrentIndex(page_before_advanced_search_);
}
