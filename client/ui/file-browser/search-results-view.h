#pragma once
// The browser window's page of search hits: a list or a grid of tiles over
// a FileBrowserSearchModel (through its sort proxy), painted by
// FileBrowserSearchItemDelegate. A double click asks for a hit to be
// opened, the menu for the folder that holds it to be shown: the window
// does both.
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>

#include "client/api/requests-search.h"
#include "client/ui/file-browser/file-table-mode.h"

class DrovMenu;
class FileBrowserSearchModel;
class FileSearchSortFilterProxyModel;
class QAction;

class FileBrowserSearchItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FileBrowserSearchItemDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FileBrowserSearchView : public QTableView
{
    Q_OBJECT
public:
    explicit FileBrowserSearchView(QWidget *parent = nullptr);
    ~FileBrowserSearchView() override;

    void setModel(QAbstractItemModel *model) override;
    void setMode(FileTableMode mode);
    FileBrowserSearchModel *sourceModel() const { return source_model_; }
    // The hit whose menu runs.
    const FileSearchResult *contextItem() const { return item_.get(); }
    QAction *showInFolderAction() const { return show_in_folder_action_; }
    // Decides the menu for pos (viewport coordinates); true when it would
    // be shown. The hit stays the menu's until the menu has run.
    bool prepareContextMenu(const QPoint &pos);

signals:
    void resultOpened(const FileSearchResult &hit);
    void folderOfResultRequested(const FileSearchResult &hit);

public slots:
    // The folder of the menu's hit.
    void openParentDir();
    // Closes an open menu (its window is closing).
    void closeMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void onAboutToReset();
    void onItemDoubleClicked(const QModelIndex &index);

private:
    void createContextMenu();
    const FileSearchResult *resultAt(const QModelIndex &proxyIndex) const;

    FileBrowserSearchModel *source_model_ = nullptr;
    FileSearchSortFilterProxyModel *proxy_model_ = nullptr;
    std::unique_ptr<FileSearchResult> item_;
    DrovMenu *context_menu_ = nullptr;
    QAction *show_in_folder_action_ = nullptr;
};
