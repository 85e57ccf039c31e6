/*
 * Builds the libraries tab and decides which of its four stacked pages shows. refresh asks
 * RepoService for a list; the answer comes back later through refreshRepos or refreshReposFailed,
 * and the latter may fall back on the libraries synced locally, which onLocalReposListed then
 * judges. Rows go from RepoTreeModel through RepoFilterProxyModel to RepoTreeView, with the search
 * text given to both models. The category choices live in mHiddenCategories as well as in the
 * model's flags, because a rebuild resets the flags; showTree writes them back before it filters.
 */
#include "client/ui/repos/repos-tab.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/repos/repo-actions.h"
#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repos-tab-select-menu.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/window-services.h"
#include "client/utils/style/theme.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/search-bar.h"

namespace {

const char kShowButtonStyle[] =
    "\nQToolButton {\n    border: 0;\n    border-radius: 16px;\n    width: 32px;\n    height: "
    "32px;\n    qproperty-icon: url(:/images/toolbar/show_btn.svg);\n    qproperty-iconSize: "
    "16px;\n}\nQToolButton::menu-indicator {width: 0px;}\nQToolButton:hover {\n    background: "
    "<SecondaryBackgroundColor>;\n}\nQToolButton:focus { border: 2px solid palette(window-text); }";

const char kChecked[] = ":/images/gui/select_tab_items_checked.png";
const char kUnchecked[] = ":/images/gui/select_tab_items_unchecked.png";

QIcon arrowIcon(bool up)
{
    return QIcon(QIcon(up ? ":/images/main-panel/up.svg" : ":/images/main-panel/down.svg")
                     .pixmap(12, 16));
}

} // namespace

ReposTab::ReposTab(const WindowServices &services, QWidget *parent, const ServerRepo *preselect,
                   RepoStateSource *source)
    : TabView(parent), mServices(services), mPreselect(preselect)
{
    setObjectName(QStringLiteral("ReposTab"));
    setAttribute(Qt::WA_StyledBackground);
    // The order counts: createPages puts mView, made by createTree, into the stack, and
    // createOfflineText inserts at layout index 1, below the tool row that must already be at 0.
    createTree(source);
    createPages();
    createToolRow();
    createOfflineText();
    connect(RepoService::instance(), &RepoService::refreshSuccess, this, &ReposTab::refreshRepos);
    connect(RepoService::instance(), &RepoService::refreshFailed, this,
            &ReposTab::refreshReposFailed);
    // A library the daemon got after the last list (the first-run set-up's,
    // one made in a dialog) shows without the user asking for a new list.
    connect(mModel, &RepoTreeModel::unlistedRepoSeen, this, [] { RepoService::instance()->requestRefresh(true); });
    // Comes last, as it touches the model, the search bar and the stack, and its answer arrives by
    // the signals connected above.
    refresh();
}

ReposTab::~ReposTab()
{
    delete mMenu;  // a popup without parent
}

bool ReposTab::mainWindowVisible() const
{
    MainWindow *window = mServices.window();
    return !window || window->isVisible();
}

void ReposTab::createTree(RepoStateSource *source)
{
    mView = new RepoTreeView(mServices, this);
    mView->setAccessibleName(tr("Libraries"));
    mModel = new RepoTreeModel(this, source);
    mModel->setTreeView(mView);
    mModel->setRefreshGate([this] { return mainWindowVisible(); });
    // categoryVisible returns a reference, so this writes the flag in the model. It lasts until
    // showTree, where applyCategoryChoices sets it from mHiddenCategories.
    mModel->categoryVisible(RepoTreeModel::GROUP) = false;
    connect(mModel, &RepoTreeModel::activeRepoChanged, this, &ReposTab::activeRepoChanged);
    connect(mModel, &RepoTreeModel::categoryCountsChanged, this, &ReposTab::updateCategoryCounts);
    connect(mModel, &RepoTreeModel::localReposListed, this, &ReposTab::onLocalReposListed);
    mProxy = new RepoFilterProxyModel(this);
    mProxy->setSourceModel(mModel);
    mProxy->setDynamicSortFilter(true);
    connect(mModel, &RepoTreeModel::sortAgain, this, &ReposTab::resort);
    mView->setModel(mProxy);
    mView->setItemDelegate(new RepoItemDelegate(mServices.settings, mView));
    connect(mView, &RepoTreeView::actionRequested, this, &ReposTab::actionRequested);
    new RepoActions(mView, mServices);
}

void ReposTab::createPages()
{
    mLoadingView = new LoadingView;
    mFailedPage = new QWidget(this);
    auto *failedLayout = new QVBoxLayout(mFailedPage);
    mFailedText = new QLabel(mFailedPage);
    mFailedText->setObjectName(QStringLiteral("loadingFailedText"));
    mFailedText->setAlignment(Qt::AlignCenter);
    mFailedText->setWordWrap(true);
    mFailedText->setText(tr("Failed to get libraries information<br/>Please %1")
                             .arg(QStringLiteral("<a style=\"color:#777\" href=\"#\">%1</a>")
                                      .arg(tr("retry"))));
    // The href is a bare "#": the label does not open links itself, so a click just emits
    // linkActivated.
    connect(mFailedText, &QLabel::linkActivated, this, &ReposTab::refresh);
    failedLayout->addWidget(mFailedText);
    mLogoutView = new LogoutView(mServices.accounts);
    // insertWidget appends when the index is past the end, so the pages go in by rising index;
    // another order could leave setCurrentIndex showing the wrong page. The stack also takes
    // ownership of the two pages made without a parent.
    mStack->insertWidget(PageLoading, mLoadingView);
    mStack->insertWidget(PageFailed, mFailedPage);
    mStack->insertWidget(PageLoggedOut, mLogoutView);
    mStack->insertWidget(PageRepos, mView);
}

void ReposTab::createToolRow()
{
    mSearch = new SearchBar;
    mSearch->setPlaceholderText(tr("Search libraries"));
    connect(mSearch, &QLineEdit::textChanged, this, &ReposTab::onFilterTextChanged);
    mShowButton = new QToolButton(this);
    mShowButton->setToolTip(tr("Which libraries to show"));
    mShowButton->setAccessibleName(tr("Which libraries to show"));
    followTheme(mShowButton, [this] {
        mShowButton->setStyleSheet(themedStyleSheet(QString::fromLatin1(kShowButtonStyle)));
    });
    createMenu();
    // setMenu does not take ownership, which leaves deleting the menu to the destructor.
    mShowButton->setMenu(mMenu);
    mShowButton->setPopupMode(QToolButton::InstantPopup);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(12, 12, 6, 12);
    row->insertWidget(0, mSearch);
    row->insertWidget(1, mShowButton);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setSpacing(0);
    layout->insertLayout(0, row);
}

void ReposTab::createMenu()
{
    mMenu = new ReposTabSelectMenu;
    mMenu->setFixedSize(240, 360);
    // ReposTabSelectMenu reads meaning from these positions: header first, then four sort choices
    // with the ascending one of each pair first. A new entry goes after them, or paintRow and
    // headerText pick the wrong rows. QT_TR_NOOP only marks the texts; tr translates them in the
    // loop.
    const struct {
        const char *text;
        int code;
    } entries[] = {
        {QT_TR_NOOP("Sort by"), SortBy},
        {QT_TR_NOOP("Name"), SortNameAsc},
        {QT_TR_NOOP("Name"), SortNameDesc},
        {QT_TR_NOOP("Last modified"), SortMtimeAsc},
        {QT_TR_NOOP("Last modified"), SortMtimeDesc},
        {QT_TR_NOOP("All data"), RepoTreeModel::ALL},
        {QT_TR_NOOP("Personal"), RepoTreeModel::PERSONAL},
        {QT_TR_NOOP("Group"), RepoTreeModel::GROUP},
        {QT_TR_NOOP("Shared"), RepoTreeModel::SHARED},
    };
    for (const auto &entry : entries) {
        auto *act = new QAction(tr(entry.text), this);
        const int code = entry.code;
        connect(act, &QAction::triggered, this, [this, code, act] { trigger_enable_action(code, act); });
        // The tests run from special to general: SortBy first, then the sort codes, taken to be
        // those from SortNameAsc upwards, then the categories. trigger_enable_action leans on the
        // same numbering.
        if (code == SortBy)
            act->setIcon(QIcon(":/images/main-panel/arrow_down.png"));
        else if (code >= SortNameAsc)
            act->setIcon(arrowIcon(code == SortNameAsc || code == SortMtimeAsc));
        else
            act->setIcon(QIcon(kChecked));
        act->setIconVisibleInMenu(true);
        act->setData(QVariant::fromValue(static_cast<QObject *>(act)));
        mMenu->addAction(act);
        mEntries.append({code, act});
    }
}

void ReposTab::createOfflineText()
{
    mOfflineText = new QLabel(this);
    mOfflineText->setObjectName(QStringLiteral("offlineText"));
    mOfflineText->setWordWrap(true);
    mOfflineText->setTextFormat(Qt::RichText);
    mOfflineText->setContentsMargins(12, 0, 12, 8);
    mOfflineText->hide();
    connect(mOfflineText, &QLabel::linkActivated, this, &ReposTab::refresh);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(1, mOfflineText);
}

// Null for a code without an entry. trigger_enable_action uses the result unchecked, which holds
// because createMenu adds an action for each code it asks for.
QAction *ReposTab::menuEntry(int code) const
{
    for (const auto &entry : mEntries)
        if (entry.first == code)
            return entry.second;
    return nullptr;
}

void ReposTab::refresh()
{
    AccountManager *accounts = mServices.accounts;
    if (accounts && accounts->hasAccount() && accounts->accounts().first().isValid()) {
        mModel->setCurrentUser(accounts->accounts().first().username);
        // A list on screen stays while the new one is fetched.
        if (!mModel->hasRepos()) {
            mSearch->clear();
            showLoadingView();
        }
        RepoService::instance()->requestRefresh(true);
        return;
    }
    mStack->setCurrentIndex(PageLoggedOut);
}

void ReposTab::showLoadingView()
{
    mSearch->hide();
    mShowButton->hide();
    mStack->setCurrentIndex(PageLoading);
}

void ReposTab::startRefresh()
{
    RepoService::instance()->start();
}

void ReposTab::stopRefresh()
{
    RepoService::instance()->stop();
}

void ReposTab::refreshRepos(const std::vector<ServerRepo> &repos)
{
    // Rows first: showTree filters, counts and expands what the model holds by then.
    mModel->setRepos(repos);
    mOfflineText->hide();
    showTree();
}

void ReposTab::showTree()
{
    // Flags, then filter, then page: the filter pass already sees the restored choices, and the
    // tree comes on screen in its final shape.
    applyCategoryChoices();
    onFilterTextChanged(mSearch->text());
    mSearch->show();
    mShowButton->show();
    mStack->setCurrentIndex(PageRepos);
    updateCategoryCounts();
    // The filter and expansion may have moved the selected row, so it is scrolled back into view.
    if (mView->selectionModel() && !mView->selectionModel()->selectedIndexes().isEmpty())
        mView->scrollTo(mView->selectionModel()->selectedIndexes().first(),
                        QAbstractItemView::PositionAtTop);
}

// A rebuild shows every category again; the user's choice in the menu
// holds until the user changes it.
void ReposTab::applyCategoryChoices()
{
    for (int code : {int(RepoTreeModel::PERSONAL), int(RepoTreeModel::GROUP),
                     int(RepoTreeModel::SHARED)})
        mModel->categoryVisible(code) = !mHiddenCategories.contains(code);
}

// What is known stays: the rows on screen, else the libraries synced here
// (once the daemon has listed them). Only with neither does the failed page
// replace the tree.
void ReposTab::refreshReposFailed(const ApiError &error)
{
    qDebug("failed to refresh repos");
    // An answer to a request sent before the sign-out can still arrive; it must not replace the
    // signed-out page.
    if (mStack->currentIndex() == PageLoggedOut)
        return;
    if (mModel->hasRepos()) {
        showKnownOffline(error);
        return;
    }
    // Stored before the call because the verdict comes through localReposListed, which carries no
    // error; onLocalReposListed reads it from mListError, even if the signal fires inside
    // setLocalRepos.
    mListError = error;
    mModel->setLocalRepos();
}

void ReposTab::onLocalReposListed(bool listed)
{
    if (mStack->currentIndex() == PageLoggedOut)
        return;
    // Both must hold: the daemon may answer with no library at all, and then there is nothing to
    // show but the error.
    if (listed && mModel->hasRepos()) {
        showKnownOffline(mListError);
        return;
    }
    // The error's text is escaped because the label renders HTML. Both values go into one arg
    // call, so a "%2" inside the error stays as it is instead of taking the link.
    mFailedText->setText(tr("Failed to get libraries information:<br/>%1<br/>Please %2")
                             .arg(mListError.toString().toHtmlEscaped(),
                                  QStringLiteral("<a href=\"#\">%1</a>").arg(tr("retry"))));
    mStack->setCurrentIndex(PageFailed);
}

void ReposTab::showKnownOffline(const ApiError &error)
{
    showOffline(error);
    // With the tree already up, only the notice changes: showTree would redo the expansion and
    // scroll the list while the user is working in it.
    if (mStack->currentIndex() != PageRepos)
        showTree();
}

void ReposTab::showOffline(const ApiError &error)
{
    // Ends the reason with a full stop, as another sentence follows it: "Timed out" becomes "Timed
    // out.", while "Timed out." stays. An empty reason stays empty and selects the fallback text
    // below.
    QString reason = error.toString().trimmed();
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    // "Offline" only when the server did not answer; an error it sent is named as such.
    const bool unreachable = error.type() == ApiError::NETWORK_ERROR || error.type() == ApiError::SSL_ERROR;
    mOfflineText->setText(tr("<b>%1</b> \u2014 the library list could not be updated: %2 "
                             "The libraries shown are the last known. <a href=\"#\">%3</a>")
                              .arg(unreachable ? tr("Offline") : tr("Not updated"),
                                   reason.isEmpty() ? tr("the server did not answer.") : reason.toHtmlEscaped(),
                                   // The link breaks at no space: one half alone reads as no link.
                                   tr("Try again").replace(QLatin1Char(' '), QChar(0x00A0))));
    mOfflineText->setToolTip(reason);
    mOfflineText->show();
    mModel->setListLastKnown(true);
}

void ReposTab::applyFilter(const QString &text)
{
    // The model gets the text as typed, the proxy a trimmed copy. Sorting comes last, on the rows
    // the new filter lets through.
    mModel->setFilterText(text);
    mProxy->setFilterText(text.trimmed());
    mProxy->sort(0, Qt::AscendingOrder);
}

void ReposTab::onFilterTextChanged(const QString &text)
{
    applyFilter(text);
    // A search opens every category, so no match stays hidden in a closed one.
    if (text.isEmpty())
        mView->applyDefaultExpansion();
    else
        mView->expandAll();
}

// After a refresh pass that changed a row: rows may have moved between
// status groups.
void ReposTab::resort()
{
    const QString text = mSearch->text();
    applyFilter(text);
    if (text.isEmpty())
        mView->applyDefaultExpansion();
    else
        mView->expandAll();
}

void ReposTab::updateCategoryCounts()
{
    for (int code : {int(RepoTreeModel::ALL), int(RepoTreeModel::PERSONAL),
                     int(RepoTreeModel::SHARED), int(RepoTreeModel::GROUP)}) {
        if (QAction *entry = menuEntry(code))
            entry->setStatusTip(mModel->categoryCountText(code));
    }
}

void ReposTab::trigger_enable_action(int select, QAction *action)
{
    if (select == SortBy) {
        bool &expanded = mModel->categoryVisible(RepoTreeModel::SORT_MENU_EXPANDED);
        expanded = !expanded;
        action->setIcon(QIcon(expanded ? ":/images/main-panel/arrow_down.png"
                                       : ":/images/main-panel/arrow_right.png"));
        for (int code = SortNameAsc; code <= SortMtimeDesc; code++)
            menuEntry(code)->setVisible(expanded);
        ReposTabSelectMenu::sortMenuExpanded = expanded;
        // Keeps the row height about level: 354 px over nine entries is 39.3 each, and folded, 194
        // px over the remaining five is 38.8.
        mMenu->setFixedHeight(expanded ? 360 : 200);
        return;
    }
    const QString text = mSearch->text();
    // ALL only switches on: choosing it twice leaves everything shown. It also empties
    // mHiddenCategories, or the next refresh would hide the old choices again.
    if (select == RepoTreeModel::ALL) {
        for (int code : {RepoTreeModel::ALL, RepoTreeModel::PERSONAL, RepoTreeModel::GROUP,
                         RepoTreeModel::SHARED})
            mModel->categoryVisible(code) = true;
        mHiddenCategories.clear();
        for (int code : {RepoTreeModel::PERSONAL, RepoTreeModel::SHARED, RepoTreeModel::GROUP})
            menuEntry(code)->setIcon(QIcon(kChecked));
    } else if (select == RepoTreeModel::PERSONAL || select == RepoTreeModel::GROUP
               || select == RepoTreeModel::SHARED) {
        // The set must follow the flag in both directions: left behind, it would undo this click
        // at the next showTree.
        bool &flag = mModel->categoryVisible(select);
        flag = !flag;
        if (flag)
            mHiddenCategories.remove(select);
        else
            mHiddenCategories.insert(select);
    }
    mModel->setFilterText(text);
    // Runs for sort choices too; their arrow is put back further down, so the sort block must stay
    // after this line.
    action->setIcon(QIcon(mModel->categoryVisible(select) ? kChecked : kUnchecked));
    const bool all = mModel->categoryVisible(RepoTreeModel::PERSONAL)
                     && mModel->categoryVisible(RepoTreeModel::GROUP)
                     && mModel->categoryVisible(RepoTreeModel::SHARED);
    // All is ticked exactly when the three are shown: hiding Group unticks it, and showing Group
    // again ticks it if the other two are on.
    menuEntry(RepoTreeModel::ALL)->setIcon(QIcon(all ? kChecked : kUnchecked));
    if (select >= SortNameAsc) {
        // The distance from SortNameAsc is the mode: SortMtimeDesc gives 3. The static must get
        // the same number, or the header would name another order than the proxy applies.
        mProxy->setSortMode(select - SortNameAsc);
        ReposTabSelectMenu::currentSortMode = select - SortNameAsc;
        action->setIcon(arrowIcon(select == SortNameAsc || select == SortMtimeAsc));
    }
    mProxy->setFilterText(text.trimmed());
    mProxy->sort(0, Qt::AscendingOrder);
    mView->applyDefaultExpansion();
    // Rows hidden by a category flag change height, not presence.
    mView->doItemsLayout();
}
