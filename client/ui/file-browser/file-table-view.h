#pragma once
// The file table of a browser window: a list with a header or a grid of
// tiles over a FileTableModel (through its sort proxy), with the entry menu,
// the paste menu and the keyboard shortcuts of the entry actions. Each
// action ends in a signal for the window, except Copy and Cut, which fill
// the window's clipboard. The settings manager keeps the order of the
// list, so the next window opens in the order last chosen.
#include <QList>
#include <QTableView>
#include <memory>

#include "client/api/dirent.h"
#include "client/ui/file-browser/file-table-mode.h"

class DrovMenu;
class FileTableHost;
class FileTableModel;
class FileTableSortFilterProxyModel;
class QAction;
class QMenu;
class SettingsManager;

class FileTableView : public QTableView
{
    Q_OBJECT
public:
    // Without settings the list starts by name, ascending, and keeps no
    // order.
    explicit FileTableView(FileTableHost *host, SettingsManager *settings = nullptr, QWidget *parent = nullptr);
    ~FileTableView() override;

    void setModel(QAbstractItemModel *model) override;
    void setMode(FileTableMode mode);
    FileTableModel *sourceModel() const { return mSourceModel; }
    FileTableSortFilterProxyModel *proxyModel() const { return mProxy; }

    int toDirentIndex(const QModelIndex &sourceIndex) const;
    // The entry of the selection when exactly one row (list) or cell
    // (tiles) holding an entry is selected; else null.
    const DrovDirent *selectedDirent() const;
    // The selected entries, in selection order.
    QList<const DrovDirent *> selectedDirents() const;

    // Decides what the entry menu offers for the entries at pos (viewport
    // coordinates) and answers the menu to run: the entry menu, the paste
    // menu or null. The context entry stays set until the menu has run.
    QMenu *prepareContextMenu(const QPoint &pos);
    void showContextMenu(const QPoint &pos);
    void updateContextMenuIcons();
    // Puts the context entry, else the selection, on the clipboard as a cut;
    // false (after telling the user) when one of them is read-only.
    bool cutEntries();
    // The entry whose menu is being built or run.
    const DrovDirent *contextDirent() const { return mContextDirent.get(); }

    // The actions, by their untranslated role (tests and the window).
    enum Action {
        RetryUpload,
        DeleteLocalVersion,
        LocalVersionSaveAs,
        SaveAs,
        Rename,
        Remove,
        Share,
        GenUploadLink,
        ShareToUser,
        ShareToGroup,
        ShareDrovik,
        Update,
        Copy,
        Cut,
        Paste,
        CancelDownload,
        SyncSubdirectory,
        SyncWithExisting,
        Lock,
        OpenLocalCacheFolder,
        ActionCount
    };
    QAction *action(Action which) const { return mActions[which]; }
    DrovMenu *entryMenu() const { return mContextMenu; }
    DrovMenu *pasteMenu() const { return mPasteMenu; }

signals:
    void direntClicked(const DrovDirent &dirent);
    void direntSaveAs(const QList<const DrovDirent *> &dirents);
    void deleteLocalVersion(const DrovDirent &dirent);
    void localVersionSaveAs(const DrovDirent &dirent);
    void direntLock(const DrovDirent &dirent);
    void direntRename(const DrovDirent &dirent);
    void direntRemove(const DrovDirent &dirent);
    void direntRemove(const QList<const DrovDirent *> &dirents);
    void direntUpdate(const DrovDirent &dirent);
    void direntShare(const DrovDirent &dirent);
    void direntShareToUserOrGroup(const DrovDirent &dirent, bool to_group);
    void direntShareDrovik(const DrovDirent &dirent);
    void direntUploadLink(const DrovDirent &dirent);
    void direntPaste();
    void cancelDownload(const DrovDirent &dirent);
    void syncSubdirectory(const QString &folder_name);
    void syncWithExisting(const QString &folder_name);
    // An action was refused (read-only entries); why, for the user.
    void refused(const QString &why);

public slots:
    // Closes an open menu (its window is closing).
    void closeMenus();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void onAboutToReset();
    void onItemDoubleClicked(const QModelIndex &index);
    void onItemClicked(const QModelIndex &index);
    void onRetryUploadCachedFile();
    void onDeleteLocalVersion();
    void onLocalVersionSaveAs();
    void onSaveAs();
    void onLock();
    void onRename();
    void onRemove();
    void onShare();
    void onGenUploadLink();
    void onShareToUser();
    void onShareToGroup();
    void onShareDrovik();
    void onUpdate();
    void onCopy();
    void onMove();
    void onCancelDownload();
    void onSyncSubdirectory();
    void onSyncWithExisting();
    void onOpenLocalCacheFolder();

private:
    void setupContextMenu();
    // The gates that depend on the account and the library, not the entry.
    void applyActionGates();
    QAction *makeAction(Action which, const QString &text, void (FileTableView::*slot)(),
                        const QKeySequence &shortcut = QKeySequence());
    // Column widths, header and selection of the current mode; no reset.
    void applyModeLayout();
    void prepareSingleEntryMenu(const DrovDirent &dirent, const QModelIndex &source);
    void prepareMultipleEntriesMenu(const QList<const DrovDirent *> &dirents);
    QModelIndexList selectedEntryIndexes() const;
    const DrovDirent *entryAt(const QModelIndex &proxyIndex) const;
    // The context entry, else the single selected entry.
    const DrovDirent *actedOn() const;
    QMap<QString, int> namesOf(const QList<const DrovDirent *> &dirents) const;
    QList<const DrovDirent *> contextOrSelection() const;
    QString entryPath(const DrovDirent &dirent) const;
    void storeSort(int column, Qt::SortOrder order);
    int storedSortColumn() const;
    Qt::SortOrder storedSortOrder() const;

    FileTableHost *mHost;
    SettingsManager *mSettings;
    FileTableModel *mSourceModel = nullptr;
    FileTableSortFilterProxyModel *mProxy = nullptr;
    std::unique_ptr<DrovDirent> mContextDirent;
    DrovMenu *mContextMenu = nullptr;
    DrovMenu *mPasteMenu = nullptr;
    QAction *mActions[ActionCount] = {};
};
