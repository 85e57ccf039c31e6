// The window's rendering of its controller's place: the path bar, the page
// of the listing and the navigation buttons; and the navigation intents
// that also concern the window's own pages (search results, office view).
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "client/api/account-manager.h"
#include "client/ui/file-browser/browser-search.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/widgets/search-bar.h"

namespace {

const char kPathButtonStyle[] = "QPushButton{ padding-left: 2px; font-size: 14px; }";
const char kPathLabelStyle[] = "QLabel{ font-size: 14px; }";

} // namespace

void FileBrowserDialog::showLibraryFilters()
{
    for (QToolButton *button : {share_own_button_, shared_group_button_, shared_me_button_})
        button->setVisible(controller_->listsLibraries());
}

// Builds the bar anew from the controller's place. The library list gets no path parts, a
// library's root only its name as a label, and a deeper folder a button for each ancestor with the
// folder itself as a label.
void FileBrowserDialog::rebuildPathBar()
{
    showLibraryFilters();
    // buttons() returns a copy, so removing inside the loop is fine. The old buttons live on until
    // deleteLater takes effect, and must leave the group so that their ids can be given out again.
    for (QAbstractButton *button : path_button_group_->buttons())
        path_button_group_->removeButton(button);
    // Holds only pointers; the labels are deleted along with their toolbar actions.
    path_labels_.clear();
    // Later: the clicked path button is still emitting its signal.
    for (QAction *action : std::as_const(path_actions_)) {
        nav_toolbar_->removeAction(action);
        action->deleteLater();
    }
    path_actions_.clear();

    const bool atRoot = controller_->currentPath() == QLatin1String("/");
    const bool listsLibraries = controller_->listsLibraries();
    // At the root of a library only go_home_button_ is off; in the library list both are.
    go_home_button_->setEnabled(!atRoot);
    home_button_->setEnabled(!(atRoot && listsLibraries));

    const auto addLabel = [this](const QString &text, const char *style) {
        auto *label = new QLabel(text, this);
        if (style)
            label->setStyleSheet(QLatin1String(style));
        path_actions_.append(nav_toolbar_->addWidget(label));
        path_labels_.append(label);
    };
    // The id is the part's index in pathParts, which tells the group's buttons apart by depth.
    const auto addButton = [this](const QString &text, int id) {
        auto *button = new QPushButton(text, this);
        button->setFlat(true);
        button->setObjectName(QStringLiteral("homeButton"));
        button->setStyleSheet(QLatin1String(kPathButtonStyle));
        button->setCursor(Qt::PointingHandCursor);
        path_actions_.append(nav_toolbar_->addWidget(button));
        path_button_group_->addButton(button, id);
    };

    const QString &library = controller_->repo().name;
    if (!atRoot) {
        const QStringList parts = controller_->pathParts();
        // The library name stands in for part 0, so the loop starts at 1. With three parts, ids 0
        // and 1 become buttons and part 2, the current folder, a label.
        addButton(library, 0);
        for (int i = 1; i < parts.size(); ++i) {
            addLabel(QStringLiteral(" > "), nullptr);
            if (i == parts.size() - 1)
                addLabel(parts.at(i), kPathLabelStyle);
            else
                addButton(parts.at(i), i);
        }
    } else if (!listsLibraries) {
        addLabel(library, kPathLabelStyle);
        backward_button_->setEnabled(true); // back to the library list
    }
}

// True does not force a button on: each still needs somewhere to go.
void FileBrowserDialog::setNavigationEnabled(bool enabled)
{
    forward_button_->setEnabled(enabled && controller_->canGoForward());
    backward_button_->setEnabled(enabled && controller_->canGoBackward());
    go_home_button_->setEnabled(enabled && controller_->currentPath() != QLatin1String("/"));
}

void FileBrowserDialog::showLoading()
{
    setNavigationEnabled(false);
    upload_button_->setEnabled(false);
    stack_->setCurrentIndex(LOADING_VIEW);
}

void FileBrowserDialog::showListing()
{
    stack_->setCurrentIndex(TABLE_VIEW);
    setNavigationEnabled(true);
    // A read-only place leaves the button as showLoading set it, disabled.
    if (!controller_->isReadonly())
        upload_button_->setEnabled(true);
    if (controller_->listsLibraries())
        show();
}

// Only swaps the page; the buttons showLoading disabled are not enabled here.
void FileBrowserDialog::showListingFailed(bool signedOut)
{
    stack_->setCurrentIndex(signedOut ? LOGOUT_VIEW : LOADING_FAILED_VIEW);
}

void FileBrowserDialog::onRenaming(bool busy)
{
    // The end of a rename returns to the table only if the loading page is still up, so a page
    // shown meanwhile, such as a failed listing, stays.
    if (busy)
        stack_->setCurrentIndex(LOADING_VIEW);
    else if (stack_->currentIndex() == LOADING_VIEW)
        stack_->setCurrentIndex(TABLE_VIEW);
}

void FileBrowserDialog::onRefresh()
{
    if (!services_.accounts || !services_.accounts->currentAccount().isValid()) {
        stack_->setCurrentIndex(LOGOUT_VIEW);
        return;
    }
    // The text in the search bar decides, not the page on view: with any text the search is
    // repeated instead of the folder being listed again.
    if (search_bar_->text().isEmpty()) {
        controller_->refresh();
        return;
    }
    search_->searchAgain();
}

// Undoes one layer per call: an open office document first, then the search results, and only then
// a step in the controller's history.
void FileBrowserDialog::goBackward()
{
    if (office_return_page_ != -1) {
        // The page must be read before setOfficeViewMode(false), which resets office_return_page_
        // to -1.
        stack_->setCurrentIndex(office_return_page_);
        setOfficeViewMode(false);
        return;
    }
    if (stack_->currentIndex() == SEARCH_VIEW) {
        setNavigationEnabled(true);
        // With the text gone, the next onRefresh lists the folder again rather than searching.
        search_bar_->clear();
        stack_->setCurrentIndex(TABLE_VIEW);
        return;
    }
    controller_->goBackward();
}

// Unlike goBackward, leaving the search results does not end the call; the controller still goes
// home.
void FileBrowserDialog::goHome()
{
    if (stack_->currentIndex() == SEARCH_VIEW) {
        search_bar_->clear();
        stack_->setCurrentIndex(TABLE_VIEW);
    }
    controller_->goHome(false);
}
