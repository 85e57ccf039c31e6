// The entry menu, the paste menu and the entry actions of the file table.
#include <QAction>
#include <QFileInfo>

#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/browser-toast.h"
#include "client/ui/file-browser/file-table-host.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/utils/paths.h"
#include "client/utils/style/theme.h"

namespace {

// The macro only marks the text for extraction; applyActionGates looks it up through tr(kProOnly).
// Context and text, line break included, form the key, so changing either loses the existing
// translations.
const char kProOnly[] = QT_TRANSLATE_NOOP("FileTableView", "This feature is available in pro version only\n");

} // namespace

// Makes an action owned by the view and stores it in mActions, where the other methods find it.
// The window-wide context lets its keys work wherever the focus is in the window, provided the
// action has been added to a widget there.
QAction *FileTableView::makeAction(Action which, const QString &text, void (FileTableView::*slot)(),
                                   const QKeySequence &shortcut)
{
    auto *action = new QAction(text, this);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, slot);
    mActions[which] = action;
    return action;
}

// Builds the actions and arranges them into the two menus. They must exist before the gates and
// the grouping, which look them up in mActions, and mHost must be set. What a menu shows is
// decided later, in prepareContextMenu.
void FileTableView::setupContextMenu()
{
    mContextMenu = new DrovMenu(this);

    makeAction(RetryUpload, tr("Retry Upload"), &FileTableView::onRetryUploadCachedFile);
    makeAction(DeleteLocalVersion, tr("Delete Local Version"), &FileTableView::onDeleteLocalVersion);
    makeAction(LocalVersionSaveAs, tr("Local Version Save As..."), &FileTableView::onLocalVersionSaveAs);
    makeAction(SaveAs, tr("&Save As..."), &FileTableView::onSaveAs, QKeySequence(tr("Alt+S")));
    makeAction(Rename, tr("&Rename"), &FileTableView::onRename, QKeySequence(tr("Alt+R")));
    makeAction(Remove, tr("&Delete"), &FileTableView::onRemove);
    makeAction(Share, tr("Share Link"), &FileTableView::onShare, QKeySequence(tr("Alt+G")));
    makeAction(GenUploadLink, tr("Generate Upload Link"), &FileTableView::onGenUploadLink, QKeySequence(tr("Alt+L")));
    makeAction(ShareToUser, tr("Share to User"), &FileTableView::onShareToUser);
    makeAction(ShareToGroup, tr("Share to Group"), &FileTableView::onShareToGroup);
    makeAction(ShareDrovik, tr("Generate Internal Link"), &FileTableView::onShareDrovik, QKeySequence(tr("Alt+E")));
    makeAction(Update, tr("&Update"), &FileTableView::onUpdate, QKeySequence(tr("Alt+U")));
    makeAction(Copy, tr("&Copy"), &FileTableView::onCopy, QKeySequence::Copy);
    makeAction(Cut, tr("Cu&t"), &FileTableView::onMove, QKeySequence::Cut);
    makeAction(Paste, tr("&Paste"), &FileTableView::direntPaste, QKeySequence::Paste);
    makeAction(CancelDownload, tr("Canc&el Download"), &FileTableView::onCancelDownload, QKeySequence(tr("Alt+C")));
    makeAction(SyncSubdirectory, tr("&Download and synchronize"), &FileTableView::onSyncSubdirectory);
    makeAction(SyncWithExisting, tr("&Sync with existing folder"), &FileTableView::onSyncWithExisting);
    makeAction(Lock, tr("&Lock"), &FileTableView::onLock, QKeySequence(tr("Alt+L")));
    makeAction(OpenLocalCacheFolder, tr("Open Local Cache Folder"), &FileTableView::onOpenLocalCacheFolder);

    // The gates that do not depend on the entry: evaluated again for each
    // menu, since a window that starts on the library list moves into
    // libraries of other kinds.
    applyActionGates();
    // Shortcuts can fire before a menu has been opened, so both need a state now. Later
    // prepareContextMenu decides Paste again and prepareSingleEntryMenu decides Cut.
    mActions[Cut]->setEnabled(!mHost->tableReadonly());
    mActions[Paste]->setEnabled(!mHost->tableReadonly());

    // Each inner list is one block of the menu. By default QMenu merges neighbouring separators,
    // so a block whose actions are all hidden leaves no gap.
    const QList<QList<Action>> groups{{Share, SyncSubdirectory, SyncWithExisting, SaveAs},
                                      {RetryUpload, DeleteLocalVersion, LocalVersionSaveAs},
                                      {Cut, Copy, Paste},
                                      {Lock, Rename, Remove},
                                      {CancelDownload},
                                      {OpenLocalCacheFolder}};
    for (int i = 0; i < groups.size(); ++i) {
        if (i > 0)
            mContextMenu->addSeparator();
        for (Action which : groups.at(i))
            mContextMenu->addAction(mActions[which]);
    }
    // Being in a popup menu does not make a shortcut work: the action must also belong to a widget
    // of the window, here the view.
    for (Action which : {RetryUpload, DeleteLocalVersion, LocalVersionSaveAs, SaveAs, Share, ShareDrovik, Cut, Copy,
                         Paste, Lock, Rename, Remove, CancelDownload, SyncSubdirectory, OpenLocalCacheFolder})
        addAction(mActions[which]);

    mPasteMenu = new DrovMenu(this);
    mPasteMenu->addAction(mActions[Paste]);
}

void FileTableView::closeMenus()
{
    mContextMenu->close();
    mPasteMenu->close();
}

// Sets what is enabled, while the prepare functions set what is visible, so a visible action can
// still be greyed. An account at version 4.0.9, for example, fails the 4.1.0 check and loses both
// sync actions. An empty tooltip makes Qt fall back to the action's text.
void FileTableView::applyActionGates()
{
    const Account &account = mHost->tableAccount();
    const bool encrypted = mHost->tableRepo().encrypted;
    for (Action which : {Share, GenUploadLink, ShareToUser, ShareToGroup})
        mActions[which]->setEnabled(!encrypted);
    const bool canSync = account.isAtLeastVersion(4, 1, 0);
    for (Action which : {SyncSubdirectory, SyncWithExisting}) {
        mActions[which]->setEnabled(canSync);
        mActions[which]->setToolTip(canSync ? QString() : tr(kProOnly));
    }
    const bool canLock = account.isProAtLeastVersion(4, 2, 0);
    mActions[Lock]->setEnabled(canLock);
    mActions[Lock]->setToolTip(canLock ? QString() : tr(kProOnly));
}

void FileTableView::updateContextMenuIcons()
{
    const bool dark = themeIsDark();
    const auto set = [this, dark](Action which, const char *light, const char *darkIcon) {
        mActions[which]->setIcon(QIcon(QString::fromLatin1(dark ? darkIcon : light)));
    };
    set(SaveAs, ":/images/menu/download.svg", ":/images/menu/download-darktheme.svg");
    set(SyncSubdirectory, ":/images/menu/download.svg", ":/images/menu/download-darktheme.svg");
    set(RetryUpload, ":/images/filebrowser/context-menu/upload-icon.svg",
        ":/images/filebrowser/context-menu/upload-icon-darktheme.svg");
    set(LocalVersionSaveAs, ":/images/filebrowser/context-menu/synchronize-icon.png",
        ":/images/filebrowser/context-menu/synchronize-icon-darktheme.png");
    set(Lock, ":/images/filebrowser/context-menu/synchronize-icon.png",
        ":/images/filebrowser/context-menu/synchronize-icon-darktheme.png");
    set(DeleteLocalVersion, ":/images/filebrowser/context-menu/delete-icon.svg",
        ":/images/filebrowser/context-menu/delete-icon-darktheme.svg");
    set(Remove, ":/images/filebrowser/context-menu/delete-icon.svg",
        ":/images/filebrowser/context-menu/delete-icon-darktheme.svg");
    set(Rename, ":/images/filebrowser/context-menu/rename-icon.png",
        ":/images/filebrowser/context-menu/rename-icon-darktheme.png");
    set(Share, ":/images/menu/share.svg", ":/images/menu/share-darktheme.svg");
    set(Copy, ":/images/filebrowser/context-menu/copy-icon.png",
        ":/images/filebrowser/context-menu/copy-icon-darktheme.png");
    set(Cut, ":/images/filebrowser/context-menu/cut.png", ":/images/filebrowser/context-menu/cut-darktheme.png");
    set(Paste, ":/images/filebrowser/context-menu/paste.png",
        ":/images/filebrowser/context-menu/paste-darktheme.png");
    set(CancelDownload, ":/images/leave-share@2x.png", ":/images/remove-light@2x.png");
    set(SyncWithExisting, ":/images/menu/sync.svg", ":/images/menu/sync-darktheme.svg");
    set(OpenLocalCacheFolder, ":/images/toolbar/file.png", ":/images/toolbar/file-gray.png");
}

QString FileTableView::entryPath(const DrovDirent &dirent) const
{
    return pathJoin(mHost->tablePath(), dirent.name);
}

// Returns the menu to show at pos, or null when there is nothing to offer. The same actions serve
// one menu after another, so whatever one menu changes has to be set again for the next; the
// defaults come first, the entry's own rules last.
QMenu *FileTableView::prepareContextMenu(const QPoint &pos)
{
    // The actions prefer mContextDirent to the selection, so an entry left from an earlier menu
    // must be gone before any of the early returns.
    mContextDirent.reset();
    if (!mSourceModel)
        return nullptr;
    updateContextMenuIcons();
    applyActionGates();
    const QModelIndex index = indexAt(pos);

    // Hidden by default: prepareSingleEntryMenu brings them back when needed, and a menu for
    // several entries leaves them out.
    for (Action which : {RetryUpload, DeleteLocalVersion, LocalVersionSaveAs})
        mActions[which]->setVisible(false);
    mActions[OpenLocalCacheFolder]->setEnabled(false);

    const bool canPaste = mHost->hasFilesToBePasted();
    mActions[Paste]->setVisible(canPaste);
    mActions[Paste]->setEnabled(canPaste && !mHost->tableReadonly() &&
                                mHost->clipboardAccount() == mHost->tableAccount());

    if (!index.isValid())
        return !mHost->tableListsLibraries() && canPaste ? mPasteMenu : nullptr;

    const DrovDirent *clicked = entryAt(index);
    if (!clicked)
        return nullptr;
    mActions[Cut]->setVisible(!mHost->tableListsLibraries());
    mActions[Copy]->setVisible(!mHost->tableListsLibraries());

    const QList<const DrovDirent *> selection = selectedDirents();
    // contains() compares pointers, so entryAt and selectedDirents must both point into the same
    // list. With five entries selected, a click on one of them gives the menu for all five, while
    // a click on a sixth gives the menu for that one alone.
    if (!selection.contains(clicked) || selection.size() == 1)
        prepareSingleEntryMenu(*clicked, mProxy->mapToSource(index));
    else
        prepareMultipleEntriesMenu(selection);
    return mContextMenu;
}

void FileTableView::prepareSingleEntryMenu(const DrovDirent &dirent, const QModelIndex &source)
{
    // A copy, since the entry passed in belongs to the model and may be gone before the chosen
    // action runs.
    mContextDirent = std::make_unique<DrovDirent>(dirent);
    const QString repoId = mHost->tableRepo().id;
    const QString path = entryPath(dirent);
    const bool isFile = dirent.isFile();
    const bool downloading = isFile && TransferManager::instance()->getDownloadTask(repoId, path);

    mActions[Share]->setVisible(true);
    mActions[SyncSubdirectory]->setVisible(dirent.isDir());
    mActions[SyncWithExisting]->setVisible(dirent.isDir());
    // prepareMultipleEntriesMenu changes the text and the enabled state of this same action, so
    // both are put back here.
    mActions[SaveAs]->setText(tr("&Save As..."));
    mActions[SaveAs]->setVisible(isFile && !downloading);
    mActions[SaveAs]->setEnabled(true);

    const QVariant status = mSourceModel->data(source, FileCacheStatusRole);
    const bool attention = status.isValid() && status.toInt() == 2;
    for (Action which : {RetryUpload, DeleteLocalVersion, LocalVersionSaveAs})
        mActions[which]->setVisible(attention);

    // A folder follows its readonly flag alone. For a file the user's own lock outweighs the rest:
    // locked_by_me gives true at once, while a writable file locked by someone else (readonly
    // false, is_locked true) comes out false.
    bool changeable = !dirent.readonly;
    if (isFile)
        changeable = dirent.locked_by_me || (!dirent.readonly && !dirent.is_locked);
    for (Action which : {Cut, Rename, Remove})
        mActions[which]->setEnabled(changeable);

    // One action serves both directions, and onLock emits the same direntLock for either, so the
    // receiver has to tell from the entry which one is meant. For a folder or a file locked by
    // someone else it is hidden.
    QAction *lock = mActions[Lock];
    if (!isFile) {
        lock->setVisible(false);
    } else if (dirent.locked_by_me) {
        lock->setText(tr("Un&lock"));
        lock->setVisible(true);
    } else {
        lock->setText(tr("&Lock"));
        lock->setVisible(!dirent.is_locked && !dirent.readonly && mHost->tableAccount().isPro());
    }
    mActions[Rename]->setVisible(true);
    mActions[CancelDownload]->setVisible(downloading);

    const QString cached = DataManager::getLocalCacheFilePath(repoId, path);
    mActions[OpenLocalCacheFolder]->setEnabled(!cached.isEmpty() && QFileInfo::exists(cached));
}

void FileTableView::prepareMultipleEntriesMenu(const QList<const DrovDirent *> &dirents)
{
    // Without a context entry the actions fall back to the selection, which is what this menu
    // stands for.
    mContextDirent.reset();
    bool anyFolder = false;
    for (const DrovDirent *dirent : dirents)
        anyFolder = anyFolder || dirent->isDir();
    mActions[SaveAs]->setText(tr("&Save As To..."));
    mActions[SaveAs]->setVisible(true);
    mActions[SaveAs]->setEnabled(!anyFolder);
    for (Action which : {Lock, Rename, Share, CancelDownload, SyncSubdirectory, SyncWithExisting})
        mActions[which]->setVisible(false);
}

// Shows the menu and runs the choice later. mContextDirent is moved out once the menu is built and
// put back just around the trigger, so a dismissed menu leaves no entry behind and a later
// shortcut acts on the selection.
void FileTableView::showContextMenu(const QPoint &pos)
{
    QMenu *menu = prepareContextMenu(pos);
    if (!menu)
        return;
    // The chosen action runs once the menu's events have ended
    // (menu-choice.h), on the entry it was chosen for.
    const std::shared_ptr<const DrovDirent> entry(std::move(mContextDirent));
    runMenuChoiceLater(menu, viewport()->mapToGlobal(pos), this, [this, entry](QAction *action) {
        if (entry)
            mContextDirent = std::make_unique<DrovDirent>(*entry);
        // An action's question may outlast the window, and this view with it.
        if (askFor(this, [&] { action->trigger(); }))
            mContextDirent.reset();
    });
}

// ---- the actions --------------------------------------------------------------

const DrovDirent *FileTableView::actedOn() const
{
    // While a menu's choice runs, its entry wins; a shortcut finds none set and gets the selected
    // entry. The result may be null, and it holds only until the entries change.
    return mContextDirent ? mContextDirent.get() : selectedDirent();
}

QList<const DrovDirent *> FileTableView::contextOrSelection() const
{
    if (mContextDirent)
        return {mContextDirent.get()};
    return selectedDirents();
}

// Maps each name to 1 for a folder and 0 for a file: a folder docs and a file a.txt give {a.txt:
// 0, docs: 1}. Names stay usable when the entry pointers no longer are.
QMap<QString, int> FileTableView::namesOf(const QList<const DrovDirent *> &dirents) const
{
    QMap<QString, int> names;
    for (const DrovDirent *dirent : dirents)
        names.insert(dirent->name, dirent->isDir() ? 1 : 0);
    return names;
}

void FileTableView::onRetryUploadCachedFile()
{
    if (const DrovDirent *dirent = selectedDirent())
        mHost->retryUploadCachedFile(*dirent);
}

void FileTableView::onDeleteLocalVersion()
{
    if (const DrovDirent *dirent = selectedDirent())
        emit deleteLocalVersion(*dirent);
}

void FileTableView::onLocalVersionSaveAs()
{
    if (const DrovDirent *dirent = selectedDirent())
        emit localVersionSaveAs(*dirent);
}

void FileTableView::onSaveAs()
{
    emit direntSaveAs(contextOrSelection());
}

void FileTableView::onLock()
{
    const DrovDirent *dirent = actedOn();
    // Checked here as well as in the menu: a shortcut acts on the current selection, while the
    // action's state may date from a menu for another entry.
    if (dirent && !dirent->isDir() && !dirent->readonly)
        emit direntLock(*dirent);
}

void FileTableView::onRename()
{
    const DrovDirent *dirent = actedOn();
    if (dirent && !dirent->readonly)
        emit direntRename(*dirent);
}

// Removes the library a menu was opened on, otherwise the whole selection. It is all or nothing:
// with three entries selected and one of them readonly, none is removed and refused is emitted. An
// empty selection ends quietly.
void FileTableView::onRemove()
{
    if (mContextDirent && mContextDirent->isRepo()) {
        if (!mContextDirent->readonly) {
            emit direntRemove(*mContextDirent);
            return;
        }
    } else {
        const QList<const DrovDirent *> dirents = selectedDirents();
        bool anyReadonly = false;
        for (const DrovDirent *dirent : dirents)
            anyReadonly = anyReadonly || dirent->readonly;
        if (!anyReadonly) {
            if (!dirents.isEmpty())
                emit direntRemove(dirents);
            return;
        }
    }
    emit refused(tr("Unable to remove readonly files"));
}

void FileTableView::onShare()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    // An entry taken from the menu may be of any kind. From a shortcut only a file is accepted;
    // the upload link and the share to a user or group ask for a folder in that case.
    if (dirent && (mContextDirent || dirent->isFile()))
        emit direntShare(*dirent);
}

void FileTableView::onGenUploadLink()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    if (dirent && (mContextDirent || dirent->isDir()))
        emit direntUploadLink(*dirent);
}

void FileTableView::onShareToUser()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    if (dirent && (mContextDirent || dirent->isDir()))
        emit direntShareToUserOrGroup(*dirent, false);
}

void FileTableView::onShareToGroup()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    if (dirent && (mContextDirent || dirent->isDir()))
        emit direntShareToUserOrGroup(*dirent, true);
}

void FileTableView::onShareDrovik()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    if (dirent && (mContextDirent || dirent->isFile()))
        emit direntShareDrovik(*dirent);
}

void FileTableView::onUpdate()
{
    const DrovDirent *dirent = mContextDirent ? mContextDirent.get() : selectedDirent();
    if (dirent && (mContextDirent || dirent->isFile()) && !dirent->readonly)
        emit direntUpdate(*dirent);
}

// Readonly entries may be copied, in contrast to cutEntries. The flag given to the host separates
// the two: true for a copy, false for a cut.
void FileTableView::onCopy()
{
    const QMap<QString, int> names = namesOf(contextOrSelection());
    if (names.isEmpty())
        return;
    showBrowserToast(tr("File/Folder has been copied."));
    mHost->setFilesToBePasted(true, names);
}

// Returns true once the host has the names; onMove shows its toast on that result. Every entry is
// checked before the host is told, so a refusal leaves what was set for pasting earlier as it was.
bool FileTableView::cutEntries()
{
    const QList<const DrovDirent *> dirents = contextOrSelection();
    for (const DrovDirent *dirent : dirents) {
        if (dirent->readonly) {
            emit refused(tr("Unable to move readonly files"));
            return false;
        }
    }
    if (dirents.isEmpty())
        return false;
    mHost->setFilesToBePasted(false, namesOf(dirents));
    return true;
}

void FileTableView::onMove()
{
    if (cutEntries())
        showBrowserToast(tr("File/Folder has been cut."));
}

void FileTableView::onCancelDownload()
{
    // Copies: a signal's receiver may change the model under the list.
    QList<DrovDirent> dirents;
    for (const DrovDirent *dirent : contextOrSelection())
        dirents.append(*dirent);
    for (const DrovDirent &dirent : dirents)
        emit cancelDownload(dirent);
}

void FileTableView::onSyncSubdirectory()
{
    // Works from the menu alone: without a context entry nothing is emitted, whatever is selected.
    // The receiver gets the bare name, not the path.
    if (mContextDirent && mContextDirent->isDir())
        emit syncSubdirectory(mContextDirent->name);
}

void FileTableView::onSyncWithExisting()
{
    if (mContextDirent && mContextDirent->isDir())
        emit syncWithExisting(mContextDirent->name);
}

void FileTableView::onOpenLocalCacheFolder()
{
    mHost->openCacheFolder();
}
