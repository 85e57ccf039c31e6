/*
 * Keeps the hits in one flat vector and presents them as list rows or as a grid with as many
 * columns as fit the view's width. toResultIndex() and resultAt() lead from a cell back to its
 * hit, for data(), the sort proxy and the view alike. New results, another mode and a new size
 * each reset the model, because the number of rows or columns may change with them.
 */
#include "client/ui/file-browser/search-results-model.h"

#include <QIcon>
#include <QTableView>

#include "client/ui/file-browser/table-header.h"
#include "client/utils/file-types.h"
#include "client/utils/natural-order.h"

FileBrowserSearchModel::FileBrowserSearchModel(QObject *parent) : QAbstractTableModel(parent) {}

bool FileBrowserSearchModel::isFolder(const FileSearchResult &result)
{
    return result.is_dir || result.fullpath.endsWith(QLatin1Char('/'));
}

int FileBrowserSearchModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const int cell = tileCellSize(mode_);
    if (cell == 0)
        return 3;
    // Needs setView() first: without a view, or with one too narrow for a tile, there are 0
    // columns and rowCount() gives 0 rows.
    return qMax(0, (view_ ? view_->width() : 0) - 40) / cell;
}

int FileBrowserSearchModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (mode_ == LIST_MODE)
        return int(results_.size());
    const int columns = columnCount();
    // Rounded up for a last row that is only partly filled: 11 hits in 5 columns take (11 + 4) / 5
    // = 3 rows.
    return columns > 0 ? int((results_.size() + columns - 1) / columns) : 0;
}

int FileBrowserSearchModel::toResultIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // Tiles run row by row: with 5 columns, row 2 and column 1 is hit 11. The index must be one of
    // this model, not of the proxy.
    return mode_ == LIST_MODE ? index.row() : columnCount() * index.row() + index.column();
}

const FileSearchResult *FileBrowserSearchModel::resultAt(int n) const
{
    // Null for blank tiles after the last hit. The pointer leads into results_ and is good only
    // until the next setSearchResults().
    return n >= 0 && n < int(results_.size()) ? &results_[size_t(n)] : nullptr;
}

void FileBrowserSearchModel::setSearchResults(const std::vector<FileSearchResult> &results)
{
    beginResetModel();
    results_ = results;
    endResetModel();
}

void FileBrowserSearchModel::setMode(FileTableMode mode)
{
    beginResetModel();
    mode_ = mode;
    endResetModel();
}

void FileBrowserSearchModel::onResize(const QSize &size)
{
    // The reset also makes the view ask for the column count again, which depends on its width in
    // tile mode.
    beginResetModel();
    name_column_width_ = size.width() - 390;
    endResetModel();
}

QVariant FileBrowserSearchModel::data(const QModelIndex &index, int role) const
{
    const FileSearchResult *result = resultAt(toResultIndex(index));
    if (!result)
        return QVariant();
    const int icon = mode_ == LIST_MODE ? 40 : tileIconSize(mode_);
    switch (role) {
    case Qt::DecorationRole:
        if (mode_ == LIST_MODE && index.column() != 0)
            return QVariant();
        return QIcon(isFolder(*result) ? folderIconPath() : fileIconPath(result->name)).pixmap(icon, icon);
    case Qt::SizeHintRole:
        if (mode_ != LIST_MODE)
            return QSize(icon, icon);
        return index.column() <= 2 ? QSize(name_column_width_, 72) : QSize(120, 72);
    case Qt::DisplayRole:
        if (mode_ != LIST_MODE || index.column() == 0)
            return result->name;
        if (index.column() == 1)
            return result->mtime;
        if (index.column() == 2)
            return isFolder(*result) ? QVariant(QString()) : QVariant(result->size);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant FileBrowserSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    TableHeaderLook look;
    look.mode = mode_;
    look.titles = {tr("Name"), tr("Last Modified"), tr("Size")};
    look.foreground = SecondaryForegroundColor;
    look.empty = results_.empty();
    look.nameColumnWidth = name_column_width_;
    return tableHeaderData(section, orientation, role, look);
}

FileSearchSortFilterProxyModel::FileSearchSortFilterProxyModel(FileBrowserSearchModel *parent)
    : QSortFilterProxyModel(parent), mModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

bool FileSearchSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const FileSearchResult *a = mModel->resultAt(mModel->toResultIndex(left));
    const FileSearchResult *b = mModel->resultAt(mModel->toResultIndex(right));
    const bool aDir = a && a->fullpath.endsWith(QLatin1Char('/'));
    const bool bDir = b && b->fullpath.endsWith(QLatin1Char('/'));
    // Descending order puts the larger item first, so a folder must then count as the larger one
    // to stay on top. Since the two differ here, !bDir means that the left one is the folder.
    if (aDir != bDir)
        return sortOrder() == Qt::AscendingOrder ? !bDir : bDir;
    // The list's other columns are compared by the values data() returns for them, not by name.
    if (!a || !b || (mModel->mode() == LIST_MODE && (left.column() != 0 || right.column() != 0)))
        return QSortFilterProxyModel::lessThan(left, right);
    return naturalCompare(a->name, b->name) < 0;
}
