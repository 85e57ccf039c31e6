/*
 * Shows the library tree, decides which library actions are available for a row, and turns clicks,
 * menu choices and dropped files into requests. Rows come from RepoTreeModel, directly or through
 * a sort and filter proxy, so indices are mapped between the two wherever the view and the model
 * meet. Selecting a row sets its actions from the state last read, stores the row's library in
 * mTarget and asks the model for a new read; repoStatusChanged then brings the actions up to date.
 * A chosen action leaves as actionRequested together with its target. Which categories are
 * expanded is loaded and saved per account signature.
 */
#include "client/ui/repos/repo-tree-view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QHeaderView>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "client/api/account-manager.h"
#include "client/services/settings-manager.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/ui/repos/repo-drop.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/repos/root-perm-check.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/utils/sync-error-texts.h"

namespace {

// Matched in hasMetadataError both as an id and, through syncErrorIdToErrorStr, as the text of a
// library's sync error.
constexpr int kMetadataError = 39;
constexpr int kMenuMinWidth = 340;
// In viewport pixels, inclusive: a click with y from 0 to 10 counts as on the strip.
constexpr int kCategoryStripHeight = 10;

// The texts are untranslated literals, since the table is built before any translator is
// consulted; createActions passes them through tr(). An entry with an icon needs a darkIcon too,
// because setIcons checks just the former.
struct ActionSpec {
    RepoAction id;
    const char *text;
    const char *tip;
    const char *icon;
    const char *darkIcon;
};

// One QAction is made per entry and stored in mActions under its id. The code below dereferences
// mActions.value(id) without a check, so an id used in the groups after this table, or in the
// context menu, must have an entry here. The context in QT_TRANSLATE_NOOP has to stay the class
// name, which is where tr() looks the texts up.
const ActionSpec kActions[] = {
    {RepoAction::ShowDetails, QT_TRANSLATE_NOOP("RepoTreeView", "Show &details"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Show details of this library"), ":/images/menu/info.svg",
     ":/images/menu/info-darktheme.svg"},
    {RepoAction::DownloadSync, QT_TRANSLATE_NOOP("RepoTreeView", "Download and synchronize"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Download and synchronize"), ":/images/menu/download.svg",
     ":/images/menu/download-darktheme.svg"},
    {RepoAction::SyncExisting, QT_TRANSLATE_NOOP("RepoTreeView", "Sync with existing folder"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Sync with existing folder"), ":/images/menu/sync.svg",
     ":/images/menu/sync-darktheme.svg"},
    {RepoAction::StartWizard, QT_TRANSLATE_NOOP("RepoTreeView", "Start setup wizard"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Start setup wizard"),
     ":/images/filebrowser/context-menu/start-setup.png",
     ":/images/filebrowser/context-menu/start-setup-white.png"},
    {RepoAction::SyncNow, QT_TRANSLATE_NOOP("RepoTreeView", "Sync &now"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Sync this library immediately"), ":/images/menu/sync.svg",
     ":/images/menu/sync-darktheme.svg"},
    {RepoAction::CancelDownload, QT_TRANSLATE_NOOP("RepoTreeView", "&Cancel download"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Cancel download of this library"),
     ":/images/menu/viewweb.svg", ":/images/menu/viewweb-darktheme.svg"},
    {RepoAction::OpenLocalFolder, QT_TRANSLATE_NOOP("RepoTreeView", "&Open local folder"),
     QT_TRANSLATE_NOOP("RepoTreeView", "open local folder"), ":/images/svg/folder-open.svg",
     ":/images/svg/folder-open-darktheme.svg"},
    {RepoAction::Unsync, QT_TRANSLATE_NOOP("RepoTreeView", "&Unsync"),
     QT_TRANSLATE_NOOP("RepoTreeView", "unsync this library"), ":/images/remove-gray@2x.png",
     ":/images/delete-account-white.png"},
    {RepoAction::ToggleAutoSync, QT_TRANSLATE_NOOP("RepoTreeView", "Enable auto sync"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Enable auto sync"), nullptr, nullptr},
    {RepoAction::ViewOnCloud, QT_TRANSLATE_NOOP("RepoTreeView", "&View on cloud"),
     QT_TRANSLATE_NOOP("RepoTreeView", "view this library on drovweb"),
     ":/images/menu/viewweb.svg", ":/images/menu/viewweb-darktheme.svg"},
    {RepoAction::Share, QT_TRANSLATE_NOOP("RepoTreeView", "Share"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Share this library"), ":/images/menu/share.svg",
     ":/images/menu/share-darktheme.svg"},
    {RepoAction::OpenCloudBrowser, QT_TRANSLATE_NOOP("RepoTreeView", "&Open cloud file browser"),
     QT_TRANSLATE_NOOP("RepoTreeView", "open this library in embedded Cloud File Browser"),
     ":/images/menu/viewbrowser.svg", ":/images/menu/viewbrowser-darktheme.svg"},
    {RepoAction::Delete, QT_TRANSLATE_NOOP("RepoTreeView", "&Delete"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Delete this library"),
     ":/images/filebrowser/context-menu/delete-icon.svg",
     ":/images/filebrowser/context-menu/delete-icon-darktheme.svg"},
    {RepoAction::LeaveShare, QT_TRANSLATE_NOOP("RepoTreeView", "&Leave share"),
     QT_TRANSLATE_NOOP("RepoTreeView", "leave share"), ":/images/menu/viewweb.svg",
     ":/images/menu/viewweb-darktheme.svg"},
    {RepoAction::Resync, QT_TRANSLATE_NOOP("RepoTreeView", "&Resync this library"),
     QT_TRANSLATE_NOOP("RepoTreeView", "unsync and resync this library"), ":/images/resync@2x.png",
     ":/images/toolbar/refresh-white.png"},
    {RepoAction::SetSyncInterval, QT_TRANSLATE_NOOP("RepoTreeView", "Set sync &Interval"),
     QT_TRANSLATE_NOOP("RepoTreeView", "set sync interval for this library"),
     ":/images/svg/clock.svg", ":/images/svg/clock-darktheme.svg"},
    {RepoAction::IgnoreMetadataError, QT_TRANSLATE_NOOP("RepoTreeView", "Ignore metadata error"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Stop showing metadata corruption warnings for this library"),
     ":/images/minus-gray.png", ":/images/minus-gray.png"},
    {RepoAction::RecheckMetadata, QT_TRANSLATE_NOOP("RepoTreeView", "Recheck metadata"),
     QT_TRANSLATE_NOOP("RepoTreeView", "Scan library files again for metadata issues"),
     ":/images/menu/sync.svg", ":/images/menu/sync-darktheme.svg"},
};

// The actions that need a library synced here.
const RepoAction kLocalActions[] = {RepoAction::SyncNow, RepoAction::OpenLocalFolder,
                                    RepoAction::Unsync, RepoAction::Resync,
                                    RepoAction::SetSyncInterval};
// Ways to start syncing: enabled for a library that is not synced here and whose item says
// canSync().
const RepoAction kSyncActions[] = {RepoAction::DownloadSync, RepoAction::SyncExisting,
                                   RepoAction::StartWizard};
// These need no local record, so followRowState enables them for any library row, synced or not.
const RepoAction kServerActions[] = {RepoAction::ViewOnCloud, RepoAction::OpenCloudBrowser,
                                     RepoAction::ShowDetails};

} // namespace

// prompts() reads mServices while mDrop is being initialized, so mServices has to be declared
// before mDrop in the class.
RepoTreeView::RepoTreeView(const WindowServices &services, QWidget *parent)
    : QTreeView(parent), mServices(services),
      mDrop(new RepoDrop(this, services.accounts, prompts()))
{
    header()->hide();
    createActions();
    // Without indentation a library row starts at the same left edge as its category.
    setIndentation(0);
    // A double click is reserved for onItemDoubleClicked, which opens a library and ignores
    // category rows.
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeView::doubleClicked, this, &RepoTreeView::onItemDoubleClicked);
    // Loaded once here, because the signals connected below report later account changes but not
    // the account that is already current.
    loadExpandedCategries();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &RepoTreeView::saveExpandedCategries);
    if (AccountManager *accounts = mServices.accounts) {
        // Saving has to happen before the switch and loading after it: loadExpandedCategries
        // replaces both the set and the signature it is stored under.
        connect(accounts, &AccountManager::beforeAccountSwitched, this,
                &RepoTreeView::saveExpandedCategries);
        connect(accounts, &AccountManager::accountsChanged, this,
                &RepoTreeView::loadExpandedCategries);
    }
    // A repaint of the viewport is enough for the rows; the toggle action reads the global setting
    // again each time updateLocalActions runs.
    if (mServices.settings)
        connect(mServices.settings, &SettingsManager::autoSyncChanged, viewport(),
                qOverload<>(&QWidget::update));
    setAcceptDrops(true);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(true);
    // Delivers mouse moves while no button is pressed, which hover effects in the rows depend on.
    setMouseTracking(true);
}

// Without a settings manager auto sync counts as on, so the per-library toggle stays usable.
bool RepoTreeView::globalAutoSync() const
{
    return !mServices.settings || mServices.settings->autoSync();
}

// The process's when a test hands in none.
UserPrompts &RepoTreeView::prompts() const
{
    return mServices.prompts ? *mServices.prompts : userPrompts();
}

Account RepoTreeView::currentAccount() const
{
    return mServices.accounts ? mServices.accounts->currentAccount() : Account();
}

void RepoTreeView::createActions()
{
    for (const ActionSpec &spec : kActions) {
        auto *act = new QAction(tr(spec.text), this);
        // QString::arg() prints a warning when the text has no place marker, so the brand name is
        // filled in just where a percent sign is present.
        if (act->text().contains(QLatin1Char('%')))
            act->setText(act->text().arg(brandName()));
        act->setStatusTip(tr(spec.tip));
        act->setIconVisibleInMenu(true);
        // The id is copied so that the lambda does not hold a reference to the loop variable.
        const RepoAction id = spec.id;
        // mTarget is read when the action fires, not when it is connected, so the action applies
        // to the row that was made the target last.
        connect(act, &QAction::triggered, this, [this, id] { requestAction(id, mTarget); });
        mActions.insert(id, act);
    }
    // Shown only for a library with a metadata error.
    mActions.value(RepoAction::IgnoreMetadataError)->setVisible(false);
    mActions.value(RepoAction::RecheckMetadata)->setVisible(false);
    // Comes after the loop because setIcons looks up the action of each entry that has an icon.
    setIcons();
}

// Run again for each context menu, so a theme switched while the client runs shows up in the next
// menu.
void RepoTreeView::setIcons()
{
    const bool dark = themeIsDark();
    for (const ActionSpec &spec : kActions) {
        // ToggleAutoSync has no icon in the table; updateLocalActions gives it a pause or play
        // icon according to the library's state.
        if (spec.icon)
            mActions.value(spec.id)->setIcon(QIcon(QString::fromLatin1(dark ? spec.darkIcon : spec.icon)));
    }
}

// While actionsEnabled is false, a context menu request and a double click are ignored.
void RepoTreeView::setActionFlags(bool actionsEnabled, bool chooser)
{
    mActionsEnabled = actionsEnabled;
    mChooser = chooser;
}

// Works with a proxy over the tree model or with the tree model set directly. The result is null
// when the model is neither, and callers have to check for that.
RepoTreeModel *RepoTreeView::treeModel() const
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(model());
    return qobject_cast<RepoTreeModel *>(proxy ? proxy->sourceModel() : model());
}

// Needed before an index from the view goes to the tree model: QStandardItemModel does not
// recognize indices of the proxy.
QModelIndex RepoTreeView::toSource(const QModelIndex &index) const
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(model());
    return proxy ? proxy->mapToSource(index) : index;
}

// A row that the proxy filters out has no counterpart in the view and maps to an invalid index.
QModelIndex RepoTreeView::fromSource(const QModelIndex &index) const
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(model());
    return proxy ? proxy->mapFromSource(index) : index;
}

// Takes an index of the view, not of the tree model. Items that are neither a library nor a
// category give null, so callers have just those two kinds to tell apart.
QStandardItem *RepoTreeView::getRepoItem(const QModelIndex &index) const
{
    RepoTreeModel *tree = treeModel();
    if (!index.isValid() || !tree)
        return nullptr;
    QStandardItem *item = tree->itemFromIndex(toSource(index));
    return repoItemOf(item) || categoryItemOf(item) ? item : nullptr;
}

RepoItemDelegate *RepoTreeView::delegate() const
{
    return qobject_cast<RepoItemDelegate *>(itemDelegate());
}

// A category that is filtered out counts as collapsed.
bool RepoTreeView::isCategoryExpanded(const QModelIndex &sourceIndex) const
{
    const QModelIndex index = fromSource(sourceIndex);
    return index.isValid() && isExpanded(index);
}

// A hidden tab reads nothing: it is read again once shown.
bool RepoTreeView::isRowVisible(const QModelIndex &sourceIndex) const
{
    if (!isVisible())
        return false;
    const QModelIndex index = fromSource(sourceIndex);
    // visualRect() is empty for a row inside a collapsed category, so such a row does not
    // intersect the viewport and counts as off screen.
    return index.isValid() && visualRect(index).intersects(viewport()->rect());
}

// Only the rows between the viewport's top and bottom are visited.
std::optional<QList<QModelIndex>> RepoTreeView::rowsOnScreen() const
{
    // A hidden view answers with an empty list rather than nullopt: nullopt would mean that the
    // view cannot list its rows, while an empty list means that none is on screen.
    QList<QModelIndex> rows;
    if (!isVisible())
        return rows;
    const QRect area = viewport()->rect();
    // indexBelow() steps through the rows as they are laid out, passing from one category to the
    // next and skipping the contents of collapsed ones. With no row at the top the loop does not
    // start and the list is empty.
    for (QModelIndex index = indexAt(QPoint(area.left() + 1, area.top()));
         index.isValid(); index = indexBelow(index)) {
        const QRect rect = visualRect(index);
        // QRect::bottom() is the last pixel line inside the area: in a viewport 300 pixels high it
        // is 299, so the walk ends at the first row whose top is 299 or more.
        if (rect.top() >= area.bottom())
            break;
        if (rect.intersects(area))
            rows.append(toSource(index));
    }
    return rows;
}

// The base method is not virtual, so the delegate has to be set through a RepoTreeView pointer or
// reference; set through a base pointer, its button and error text clicks would not be connected.
void RepoTreeView::setItemDelegate(QAbstractItemDelegate *delegate)
{
    if (auto *repoDelegate = qobject_cast<RepoItemDelegate *>(delegate)) {
        connect(repoDelegate, &RepoItemDelegate::tool_button_clicked, this,
                &RepoTreeView::showMenuForItem);
        connect(repoDelegate, &RepoItemDelegate::error_description_clicked, this,
                [this](RepoItem *item) {
                    // The clicked row need not be the selected one, so it becomes the target
                    // first. ViewSyncErrors has no entry in kActions and is requested directly.
                    setTargetFromItem(item);
                    requestAction(RepoAction::ViewSyncErrors, mTarget);
                });
    }
    QAbstractItemView::setItemDelegate(delegate);
}

// Used when no library row is selected and when the view is hidden; showEvent enables the actions
// again by way of updateActions.
void RepoTreeView::disableLibraryActions()
{
    for (RepoAction id : kSyncActions)
        mActions.value(id)->setEnabled(false);
    for (RepoAction id : kLocalActions)
        mActions.value(id)->setEnabled(false);
    mActions.value(RepoAction::ToggleAutoSync)->setEnabled(false);
    for (RepoAction id : kServerActions)
        mActions.value(id)->setEnabled(false);
}

bool RepoTreeView::hasMetadataError(const LocalRepo &local) const
{
    SyncErrorStore *store = SyncErrorStore::instance();
    // An ignored error wins over both sources below, so the two metadata actions stay hidden even
    // while the error is still being reported.
    if (store->isRepoSyncErrorIgnored(local.id, kMetadataError))
        return false;
    // Either source is enough: the error recorded in the store, or a library in the error state
    // whose message is the text of this error.
    return store->getRepoSyncError(local.id) == kMetadataError
           || (local.syncState == LocalRepo::SYNC_STATE_ERROR
               && local.syncErrorStr == syncErrorIdToErrorStr(kMetadataError));
}

// Works purely from the record the row holds and does no reading of its own. For example, a
// library without a valid local record whose canSync() is true gets the sync actions enabled and
// the local ones disabled.
void RepoTreeView::updateLocalActions(RepoItem *item)
{
    const LocalRepo &local = item->localRepo();
    const bool synced = local.isValid();
    for (RepoAction id : kSyncActions)
        mActions.value(id)->setEnabled(!synced && item->canSync());
    for (RepoAction id : kLocalActions)
        mActions.value(id)->setEnabled(synced);
    const bool metadata = synced && hasMetadataError(local);
    // Visibility matters beyond this method: createContextMenu adds the two metadata actions just
    // when they are visible.
    mActions.value(RepoAction::IgnoreMetadataError)->setVisible(metadata);
    mActions.value(RepoAction::IgnoreMetadataError)->setEnabled(metadata);
    mActions.value(RepoAction::RecheckMetadata)->setVisible(metadata);
    mActions.value(RepoAction::RecheckMetadata)->setEnabled(metadata);

    QAction *toggle = mActions.value(RepoAction::ToggleAutoSync);
    // A library's own switch can be used while global auto sync is on; with it off the toggle is
    // disabled even for a synced library.
    toggle->setEnabled(synced && globalAutoSync());
    // The toggle is disabled by now, so it may keep the text and icon of the previous library.
    if (!synced)
        return;
    const bool dark = themeIsDark();
    const bool on = local.autoSync;
    // Text and icon name what a click will do, not the present state: a library with auto sync on
    // shows "Disable auto sync" and the pause icon.
    toggle->setText(on ? tr("Disable auto sync") : tr("Enable auto sync"));
    toggle->setToolTip(toggle->text());
    toggle->setIcon(QIcon(on ? (dark ? ":/images/svg/pause-icon-darktheme.svg" : ":/images/svg/pause-icon.svg")
                             : (dark ? ":/images/svg/play-darktheme.svg" : ":/images/svg/play.svg")));
}

// The actions work on this row's library from now on, in this view only.
void RepoTreeView::setTargetFromItem(RepoItem *item)
{
    mTarget = {item->repo(), item->localRepo(), item->cloneTask()};
}

void RepoTreeView::updateActions()
{
    RepoItem *item = nullptr;
    if (selectionModel()) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (!selected.isEmpty())
            item = repoItemOf(getRepoItem(selected.first()));
    }
    // Nothing is selected, or the first selected row is a category.
    if (!item) {
        disableLibraryActions();
        mActions.value(RepoAction::IgnoreMetadataError)->setVisible(false);
        mActions.value(RepoAction::RecheckMetadata)->setVisible(false);
        return;
    }
    prepareActionsFor(item);
    const QModelIndex index = selectionModel()->selectedIndexes().first();
    // Called directly as the view's own slot to repaint the selected row; the model does not emit
    // anything.
    dataChanged(index, index, {});
}

// The GUI thread never waits for the daemon: the actions start from what
// the row last read, and the tree's next pass, asked for now, reads the row
// on its own thread; the actions follow when it lands (followRowState).
void RepoTreeView::prepareActionsFor(RepoItem *item)
{
    followRowState(item);
    if (RepoTreeModel *tree = treeModel())
        tree->refreshLocalRepos();
}

// Sets the actions from the row's current record and makes it the target. It must not ask for a
// refresh itself: onRowStateChanged calls it when a read lands, and each reply could then lead to
// another read.
void RepoTreeView::followRowState(RepoItem *item)
{
    updateLocalActions(item);
    setTargetFromItem(item);
    for (RepoAction id : kServerActions)
        mActions.value(id)->setEnabled(true);
    // Depends on the clone task rather than on the local record, since a library being downloaded
    // may have no valid local record yet.
    mActions.value(RepoAction::CancelDownload)->setEnabled(item->cloneTask().isCancelable());
}

void RepoTreeView::setModel(QAbstractItemModel *model)
{
    // The base call comes first because treeModel() looks at model(). A proxy must already have
    // its source model at this point, or repoStatusChanged is not connected.
    QTreeView::setModel(model);
    // The unique connection keeps the slot from running twice per signal when the same tree is set
    // again, also behind another proxy.
    if (RepoTreeModel *tree = treeModel())
        connect(tree, &RepoTreeModel::repoStatusChanged, this, &RepoTreeView::onRowStateChanged,
                Qt::UniqueConnection);
}

void RepoTreeView::onRowStateChanged(const QModelIndex &sourceIndex)
{
    if (!selectionModel() || !treeModel())
        return;
    // The signal carries an index of the tree model itself, so it is looked up without mapping,
    // unlike the selected index below, which belongs to the view.
    RepoItem *changed = repoItemOf(treeModel()->itemFromIndex(sourceIndex));
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // Items are compared, not indices, because the two indices may belong to different models.
    // Changes of rows that are not selected leave the actions and mTarget alone.
    if (changed && !selected.isEmpty() && repoItemOf(getRepoItem(selected.first())) == changed)
        followRowState(changed);
}

// Expects prepareActionsFor to have run for the same item: the menu reuses the shared actions,
// with the enabled and visible states that call has set.
DrovMenu *RepoTreeView::createContextMenu(RepoItem *item)
{
    // Picks up the current theme before the actions are shown.
    setIcons();
    setTargetFromItem(item);
    auto *menu = new DrovMenu(this);
    menu->setMinimumWidth(kMenuMinWidth);
    const ServerRepo &repo = item->repo();
    const bool synced = item->localRepo().isValid();
    auto add = [&](RepoAction id) { menu->addAction(mActions.value(id)); };
    if (synced)
        add(RepoAction::OpenLocalFolder);
    if (item->canSync()) {
        for (RepoAction id : kSyncActions)
            add(id);
        menu->addSeparator();
    }
    add(RepoAction::ViewOnCloud);
    add(RepoAction::OpenCloudBrowser);
    if (repo.isSharedRepo())
        add(RepoAction::LeaveShare);
    // The check for an empty owner matters when no account is signed in: an empty owner would
    // otherwise equal an empty user name, and Share and Delete would be offered.
    if (repo.owner == currentAccount().username && !repo.owner.isEmpty()) {
        menu->addSeparator();
        add(RepoAction::Share);
        add(RepoAction::Delete);
        // Someone else's library can be shared on if its permission is "rw"; with "r" neither
        // Share nor Delete is added.
        menu->addSeparator();
    } else if (repo.permission == QLatin1String("rw")) {
        add(RepoAction::Share);
    }
    if (synced) {
        menu->addSeparator();
        for (RepoAction id : {RepoAction::SyncNow, RepoAction::Unsync, RepoAction::Resync,
                              RepoAction::ToggleAutoSync, RepoAction::SetSyncInterval})
            add(id);
        QAction *ignore = mActions.value(RepoAction::IgnoreMetadataError);
        QAction *recheck = mActions.value(RepoAction::RecheckMetadata);
        // Checked as a pair so that no separator is added when both actions are hidden.
        if (ignore->isVisible() || recheck->isVisible()) {
            menu->addSeparator();
            if (ignore->isVisible())
                menu->addAction(ignore);
            if (recheck->isVisible())
                menu->addAction(recheck);
        }
        menu->addSeparator();
    }
    add(RepoAction::ShowDetails);
    if (item->cloneTask().isCancelable())
        add(RepoAction::CancelDownload);
    return menu;
}

void RepoTreeView::showMenuForItem(RepoItem *item, const QPoint &viewportPos)
{
    // The menu of the card whose button was clicked, selected or not: its
    // action works on that library even when the selected row's reads land
    // while the menu is open. Most actions ask, so the chosen one runs after
    // the menu's events.
    prepareActionsFor(item);
    DrovMenu *menu = createContextMenu(item);
    const QPoint at = viewport()->mapToGlobal(viewportPos);
    // The target is copied into the lambda right after createContextMenu has set mTarget to this
    // row; later changes of mTarget do not reach the chosen action.
    runOneShotMenuChoiceLater(menu, at, this, [this, target = mTarget](QAction *chosen) {
        // The map is searched by value to get from the action back to its id. A choice that is not
        // one of the view's actions, or none at all, ends at cend() and requests nothing.
        if (const auto id = std::find(mActions.cbegin(), mActions.cend(), chosen); id != mActions.cend())
            requestAction(id.key(), target);
    });
}

// The handler may ask before it acts, and the target must not follow the
// selection meanwhile: it gets a copy, never mTarget itself.
void RepoTreeView::requestAction(RepoAction id, RepoTarget target)
{
    emit actionRequested(id, target);
}

void RepoTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!mActionsEnabled)
        return;
    RepoItem *item = repoItemOf(getRepoItem(indexAt(event->pos())));
    if (!item)
        return;
    // Brings the selected row's actions up to date first; showMenuForItem then sets them again for
    // the row under the pointer, which may be another one.
    updateActions();
    showMenuForItem(item, event->pos());
}

bool RepoTreeView::viewportEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Handles just tool-tips and mouse presses and releases; painting, moves and the rest go
    // straight to the base class.
    if (type != QEvent::ToolTip && type != QEvent::WhatsThis && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonRelease)
        return QTreeView::viewportEvent(event);
    // The event's own position: the cursor may have moved on since.
    QPoint pos;
    if (type == QEvent::ToolTip || type == QEvent::WhatsThis)
        pos = static_cast<QHelpEvent *>(event)->pos();
    else
        pos = static_cast<QMouseEvent *>(event)->position().toPoint();
    const QPoint global = viewport()->mapToGlobal(pos);
    const QModelIndex index = indexAt(pos);
    QStandardItem *item = getRepoItem(index);
    // Reporting the event as handled keeps a press on the empty area from reaching the base class,
    // which would clear the selection.
    if (!item)
        return true;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (type == QEvent::ToolTip || type == QEvent::WhatsThis) {
        // The row's rectangle goes along with the tip text, so the tip disappears once the pointer
        // leaves that row.
        const QRect rect = visualRect(index);
        if (auto *repo = repoItemOf(item); repo && delegate())
            delegate()->showRepoItemToolTip(repo, global, viewport(), rect);
        else if (auto *category = categoryItemOf(item))
            QToolTip::showText(global, category->name(), viewport(), rect);
        return true;
    }
    // A press on the strip at the top stands for the category whose own row
    // has scrolled away: a release toggles that category.
    if (index == top && top.parent().isValid() && pos.y() <= kCategoryStripHeight) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // buttons() holds the buttons still down after the event: a left press includes the left
        // button and is just swallowed, its release no longer does and toggles the category.
        if (!(mouse->buttons() & Qt::LeftButton))
            setExpanded(top.parent(), !isExpanded(top.parent()));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// A turn of the wheel moves the current row instead of scrolling by pixels; with Ctrl held the
// plain scroll area behaviour applies.
void RepoTreeView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120 units: 240 gives two steps up and -120 one step down. A smaller delta such
    // as 60 divides to 0 and is consumed without moving.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->accept();
        return;
    }
    QModelIndex index = currentIndex();
    // When the current row is no library, the row under the pointer is the starting point.
    if (!repoItemOf(getRepoItem(index)))
        index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        event->accept();
        return;
    }
    const int rows = model()->rowCount(index.parent());
    // Stays among the rows of the same parent, so the wheel does not cross into another category:
    // from row 1, three steps up give -2, which is limited to 0.
    const int row = qBound(0, index.row() - steps, rows - 1);
    const QModelIndex next = model()->index(row, index.column(), index.parent());
    // Moving the current index also moves the selection in the default selection mode, so the
    // actions follow the wheel through selectionChanged.
    setCurrentIndex(next);
    scrollTo(next, QAbstractItemView::PositionAtTop);
    event->accept();
}

void RepoTreeView::showEvent(QShowEvent *event)
{
    QTreeView::showEvent(event);
    // Undoes the disabling done in hideEvent and, if a library row is selected, asks for a fresh
    // read of the rows on screen.
    updateActions();
}

void RepoTreeView::hideEvent(QHideEvent *event)
{
    QTreeView::hideEvent(event);
    disableLibraryActions();
}

// Each change of selection ends in updateActions, which keeps the actions and mTarget in step with
// the selected row.
void RepoTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    updateActions();
}

void RepoTreeView::onItemDoubleClicked(const QModelIndex &index)
{
    if (!mActionsEnabled)
        return;
    RepoItem *item = repoItemOf(getRepoItem(index));
    if (!item)
        return;
    setTargetFromItem(item);
    // Decided from the record the row last read: a synced library opens its local folder, any
    // other one the cloud file browser.
    requestAction(item->localRepo().isValid() ? RepoAction::OpenLocalFolder : RepoAction::OpenCloudBrowser,
                  mTarget);
}

// Implements the model's RepoTreeViewLink call, working on the view's indices, so just the rows
// that pass the proxy are touched.
void RepoTreeView::applyDefaultExpansion()
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    // By category, not by title: titles are translated.
    auto apply = [this](const QModelIndex &index) {
        auto *category = categoryItemOf(getRepoItem(index));
        setExpanded(index, category && category->categoryIndex() == RepoTreeModel::ALL);
    };
    for (int row = 0; row < m->rowCount(); row++) {
        const QModelIndex index = m->index(row, 0);
        apply(index);
        auto *category = categoryItemOf(getRepoItem(index));
        // The group category holds categories of its own one level down. They are set separately
        // because a tree view remembers the expansion of children whose parent is collapsed.
        if (category && category->isGroupCategory()) {
            for (int i = 0; i < m->rowCount(index); i++)
                apply(m->index(i, 0, index));
        }
    }
}

// Built from the signature the set was loaded under, so it is meaningful once
// loadExpandedCategries has accepted an account.
QString RepoTreeView::expandedKey() const
{
    return QStringLiteral("expandedCategories-") + mExpandedSignature;
}

// The categories are the account's: only another account reads them anew.
// The same account signed in again, or its fresh server information, keeps
// what the user opened since.
void RepoTreeView::loadExpandedCategries()
{
    const Account current = currentAccount();
    if (!current.isValid() || current.getSignature() == mExpandedSignature)
        return;
    // Set before expandedKey() is called below, since the key is built from it.
    mExpandedSignature = current.getSignature();
    mExpandedCategories.clear();
    QSettings settings;
    settings.beginGroup(QStringLiteral("RepoTreeView"));
    const QString key = expandedKey();
    // A missing key means the account has nothing saved and gets the default. A key with an empty
    // value means that everything was collapsed, and the empty parts are skipped to give an empty
    // set.
    if (settings.contains(key)) {
        const QStringList names = settings.value(key, QString()).toString().split(
            QLatin1Char('\t'), Qt::SkipEmptyParts);
        mExpandedCategories = QSet<QString>(names.begin(), names.end());
    } else {
        mExpandedCategories.insert(tr("All data"));
    }
}

// Under the account they were read for, which is no longer the current one
// when that account has just been removed.
void RepoTreeView::saveExpandedCategries()
{
    // No account has been loaded yet, so there is no key to save under.
    if (mExpandedSignature.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(QStringLiteral("RepoTreeView"));
    settings.setValue(expandedKey(), QStringList(mExpandedCategories.begin(),
                                                 mExpandedCategories.end()).join(QLatin1Char('\t')));
}

// An invalid index clears the target. Both indices are persistent, so they follow their rows if
// the model changes during a drag.
void RepoTreeView::setDropTarget(const QModelIndex &index)
{
    mPreviousDropTarget = dropTargetIndex;
    // Moves within the same row arrive in quick succession and need no repaint.
    if (index.isValid() && index == QModelIndex(dropTargetIndex))
        return;
    dropTargetIndex = index;
    // Both rows are repainted: the new one to gain the highlight, the previous one to lose it.
    for (const QPersistentModelIndex &changed : {dropTargetIndex, mPreviousDropTarget}) {
        if (changed.isValid())
            dataChanged(changed, changed, {Qt::BackgroundRole});
    }
}

void RepoTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // An enter event that is not accepted keeps Qt from offering the rest of the drag to this
    // view.
    if (!RepoDrop::acceptsMimeData(event->mimeData()))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RepoTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (repoItemOf(getRepoItem(index))) {
        const QRect rect = visualRect(index);
        // The outer pixels of a row do not count: with top 100 and bottom 149, y from 103 to 146
        // is on the row. Near the edge between two rows no target is shown.
        if (pos.y() > rect.top() + 2 && pos.y() < rect.bottom() - 2) {
            setDropTarget(index);
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        setDropTarget(QModelIndex());
    }
    // Tells the drag source that a drop at this place would do nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void RepoTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTarget(QModelIndex());
    QTreeView::dragLeaveEvent(event);
}

void RepoTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!repoItemOf(getRepoItem(index)) || !RepoDrop::acceptsMimeData(event->mimeData()))
        return;
    event->accept();
    setDropTarget(QModelIndex());
    // A drop of several files passes on the first one.
    dropFileOn(index, event->mimeData()->urls().first().toLocalFile());
}

void RepoTreeView::dropFileOn(const QModelIndex &index, const QString &path)
{
    RepoItem *item = repoItemOf(getRepoItem(index));
    if (!item)
        return;
    // Copied, because the permission check may finish after a rebuild of the tree has deleted the
    // item.
    const ServerRepo repo = item->repo();
    // As the tree last read it off the GUI thread.
    const LocalRepo local = item->localRepo();
    // Passed along so that the drop can tell a library that is not synced from one whose state the
    // daemon has not reported: in both cases the local record may be invalid.
    const bool known = treeModel() && treeModel()->localStateKnown();
    if (repo.readonly) {
        // The library is listed read-only; its root folder may still be
        // writable.
        auto *check = new CheckRepoRootDirPermDialog(currentAccount(), repo, path, mServices.dataManager, this);
        // The dialog frees itself when closed, so its answer is read in the finished handler.
        check->setAttribute(Qt::WA_DeleteOnClose);
        // The local record and the known flag are those of the moment of the drop, while the
        // library and the path come back from the dialog. Without permission the file is not
        // passed on and a warning is shown.
        connect(check, &QDialog::finished, this, [this, check, local, known] {
            if (check->hasPermission())
                mDrop->dropFile(check->repo(), local, known, check->localPath());
            else
                prompts().warning(tr("You do not have permission to upload to this folder"));
        });
        return;
    }
    mDrop->dropFile(repo, local, known, path);
}
