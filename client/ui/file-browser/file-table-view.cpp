/*
 * Sets up the table, switches it between list and tiles, and turns clicks and selections into
 * entries. The view shows the sort proxy, so its indexes are proxy indexes; entryAt maps them to
 * the source model and on to an entry. Until setModel has run, mode changes, resizes and entry
 * lookups do nothing. The list's order goes through the settings: a change of the header's sort
 * indicator stores it, and a switch to the list reads it back.
 */
#include "client/ui/file-browser/file-table-view.h"

#include <QHeaderView>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "client/services/settings-manager.h"
#include "client/ui/file-browser/dirent-order.h"
#include "client/ui/file-browser/file-browser-resources.h"
#include "client/ui/file-browser/file-table-delegate.h"
#include "client/ui/file-browser/file-table-host.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/table-header-view.h"
#include "client/ui/file-browser/table-theme.h"
#include "client/ui/file-browser/tile-layout.h"
#include "client/ui/menu/drov-menu.h"

namespace {

constexpr int kRowHeight = 72;
// The part of the menu column, from its left edge, where a left press opens the entry menu; a
// press further right only selects.
constexpr int kMenuButtonWidth = 36;

} // namespace

FileTableView::FileTableView(FileTableHost *host, SettingsManager *settings, QWidget *parent)
    : QTableView(parent), mHost(host), mSettings(settings)
{
    ensureFileBrowserResources();
    // Installed before anything is set on the header: settings and connections made on the default
    // header would be lost with it.
    setHorizontalHeader(new TableHeaderView(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);

    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &FileTableView::storeSort);

    setShowGrid(false);
    // The name column and the grid follow the width: nothing to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);

    setItemDelegate(new FileTableViewDelegate(this));
    applyTableTheme(this);

    connect(this, &QAbstractItemView::doubleClicked, this, &FileTableView::onItemDoubleClicked);
    connect(this, &QAbstractItemView::clicked, this, &FileTableView::onItemClicked);
    setupContextMenu();
}

FileTableView::~FileTableView() = default;

void FileTableView::storeSort(int column, Qt::SortOrder order)
{
    if (mSettings)
        mSettings->setFileBrowserSort(column, int(order));
}

// Read at each use: another window may have changed the order meanwhile.
int FileTableView::storedSortColumn() const
{
    return mSettings ? mSettings->fileBrowserSortColumn() : 0;
}

Qt::SortOrder FileTableView::storedSortOrder() const
{
    // storeSort writes int(order), and Qt::AscendingOrder is 0 and Qt::DescendingOrder 1, so zero
    // reads back as ascending. Without settings the order is ascending too.
    return mSettings && mSettings->fileBrowserSortOrder() ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void FileTableView::setModel(QAbstractItemModel *model)
{
    mSourceModel = qobject_cast<FileTableModel *>(model);
    if (!mSourceModel)
        return;
    mSourceModel->setTableView(this);
    mProxy = new FileTableSortFilterProxyModel(mSourceModel);
    mProxy->setSourceModel(mSourceModel);
    QTableView::setModel(mProxy);
    setColumnHidden(FILE_COLUMN_PROGRESS, true);
    // Comes after the proxy is in place: the layout sets resize modes per column, which needs the
    // header to have those sections, and the first sort needs a model to work on.
    setMode(LIST_MODE);
    connect(mSourceModel, &QAbstractItemModel::modelAboutToBeReset, this, &FileTableView::onAboutToReset);
}

void FileTableView::setMode(FileTableMode mode)
{
    if (!mSourceModel)
        return;
    // The model changes first, because applyModeLayout reads the mode and the column count from
    // it.
    mSourceModel->setMode(mode);
    applyModeLayout();
    if (mode != LIST_MODE) {
        // A tile column is a place in the grid, not a property of the entries, so sorting by
        // column makes no sense here. Turning it off leaves the entries in the order they have.
        setSortingEnabled(false);
        return;
    }
    if (!isSortingEnabled()) {
        // Set while sorting is still off, so that moving the indicator does not sort by itself.
        // The other way round, the list would be sorted by the old indicator first and then again
        // by the stored order.
        horizontalHeader()->setSortIndicator(storedSortColumn(), storedSortOrder());
        setSortingEnabled(true); // sorts by the indicator
    } else {
        sortByColumn(storedSortColumn(), storedSortOrder());
    }
}

// Runs at every mode change and every resize, so it must stay repeatable and must not reset the
// model or sort.
void FileTableView::applyModeLayout()
{
    QHeaderView *header = horizontalHeader();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (mSourceModel->mode() == LIST_MODE) {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        header->show();
        header->setHighlightSections(false);
        header->setSortIndicatorShown(true);
        for (int column = 0; column < FILE_MAX_COLUMN; ++column)
            setColumnHidden(column, column == FILE_COLUMN_PROGRESS);
        verticalHeader()->setDefaultSectionSize(kRowHeight);
        // The date, size and modifier columns as wide as what the shown rows
        // hold (the delegate's size hints) and their titles, the menu column
        // as wide as its button and badge: the name gets all the rest, so a
        // long name is not cut while other columns stand half empty. Only
        // the rows on screen are measured: the first thousand rows, Qt's
        // default, cost 50-70 ms at every slice of a large listing.
        header->setStretchLastSection(false);
        header->setCascadingSectionResizes(false);
        header->setResizeContentsPrecision(0);
        header->setSectionResizeMode(FILE_COLUMN_NAME, QHeaderView::Stretch);
        for (const int column : {FILE_COLUMN_MTIME, FILE_COLUMN_SIZE, FILE_COLUMN_MODIFIER})
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(FILE_COLUMN_MENU, QHeaderView::Fixed);
        setColumnWidth(FILE_COLUMN_MENU, FileTableViewDelegate::kMenuColumnWidth);
        return;
    }
    applyTileLayout(this, mSourceModel->mode(), mSourceModel->columnCount());
}

void FileTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (!mSourceModel)
        return;
    // The name column and the grid follow the width; the entries are not
    // reset and not sorted again.
    mSourceModel->onResize(event->size());
    // Has to follow onResize: the tile layout takes its column count from the model, which has
    // only now been told the new width.
    applyModeLayout();
}

void FileTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so the selection already reflects this press when the menu opens.
    QTableView::mousePressEvent(event);
    if (!mSourceModel || mSourceModel->mode() != LIST_MODE || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != FILE_COLUMN_MENU)
        return;
    // Both values are in viewport coordinates, and indexAt has already ruled out anything left of
    // the column. With the column starting at 600, presses from 600 to 635 open the menu and 636
    // does not.
    if (pos.x() < columnViewportPosition(FILE_COLUMN_MENU) + kMenuButtonWidth)
        showContextMenu(pos);
}

void FileTableView::contextMenuEvent(QContextMenuEvent *event)
{
    showContextMenu(event->pos());
}

void FileTableView::onAboutToReset()
{
    // Drops the view's own context entry before the listing is replaced, so contextDirent() is
    // null afterwards instead of describing an entry of the old listing.
    mContextDirent.reset();
}

void FileTableView::onItemDoubleClicked(const QModelIndex &index)
{
    // A cell that holds no entry emits nothing.
    if (const DrovDirent *dirent = entryAt(index))
        emit direntClicked(*dirent);
}

void FileTableView::onItemClicked(const QModelIndex &) {}

// Expects an index of the source model; an index from the view has to go through the proxy's
// mapToSource first, as in entryAt. Gives -1 while there is no model.
int FileTableView::toDirentIndex(const QModelIndex &sourceIndex) const
{
    return mSourceModel ? mSourceModel->toDirentIndex(sourceIndex) : -1;
}

const DrovDirent *FileTableView::entryAt(const QModelIndex &proxyIndex) const
{
    if (!mSourceModel || !proxyIndex.isValid())
        return nullptr;
    return mSourceModel->direntAt(toDirentIndex(mProxy->mapToSource(proxyIndex)));
}

QModelIndexList FileTableView::selectedEntryIndexes() const
{
    // Qt creates the selection model only when a model is set.
    if (!selectionModel())
        return {};
    // A selected row holds one index per column, so selectedIndexes() would name each entry
    // several times; asking for the name column gives one index per row. In the grid each cell
    // stands for its own entry, so all the selected cells count.
    if (mSourceModel && mSourceModel->mode() == LIST_MODE)
        return selectionModel()->selectedRows(FILE_COLUMN_NAME);
    return selectionModel()->selectedIndexes();
}

const DrovDirent *FileTableView::selectedDirent() const
{
    const QModelIndexList indexes = selectedEntryIndexes();
    return indexes.size() == 1 ? entryAt(indexes.first()) : nullptr;
}

// Selected cells without an entry are skipped, so the list can be shorter than the selection. The
// pointers are the model's, not copies: use them before its entries change.
QList<const DrovDirent *> FileTableView::selectedDirents() const
{
    QList<const DrovDirent *> dirents;
    for (const QModelIndex &index : selectedEntryIndexes())
        if (const DrovDirent *dirent = entryAt(index))
            dirents.append(dirent);
    return dirents;
}
