/*
 * Keeps the rows of the result list as QListWidgetItem objects that belong to no list widget, so
 * the model owns and deletes them. setItems either resets the list or swaps the old placeholder
 * for new hits and a new placeholder, and data and setData go through itemAt to the item itself.
 * mLoadMoreRow follows the placeholder and is set again on every change of the list.
 */
#include "client/ui/search/search-result-model.h"

#include <QIcon>
#include <QListWidgetItem>

#include "client/utils/file-types.h"

SearchResultListModel::SearchResultListModel(QObject *parent) : QAbstractListModel(parent) {}

SearchResultListModel::~SearchResultListModel()
{
    qDeleteAll(mItems);
}

QListWidgetItem *SearchResultListModel::makeItem(const FileSearchResult &result)
{
    const bool folder = result.fullpath.endsWith(QLatin1Char('/'));
    auto *item = new QListWidgetItem(QIcon(folder ? folderIconPath() : fileIconPath(result.name)), result.name);
    item->setData(Qt::UserRole, QVariant::fromValue(result));
    return item;
}

// A fresh list is a reset; further hits are inserted, so that the selection
// and the scroll position stay while replies keep coming.
QModelIndex SearchResultListModel::setItems(const QList<QListWidgetItem *> &items, bool isLoadingMore, bool hasMore)
{
    if (!isLoadingMore) {
        beginResetModel();
        qDeleteAll(mItems);
        mItems.clear();
        mItems += items;
        mItems.append(new QListWidgetItem(nullptr, kPlaceholderType));
        // The placeholder is the last row, so 10 hits put it at row 10; -1 means there is nothing
        // more to load.
        mLoadMoreRow = hasMore ? int(mItems.size()) - 1 : -1;
        endResetModel();
        return QModelIndex();
    }
    int firstNew = -1;
    if (!mItems.isEmpty() && mItems.last()->type() == kPlaceholderType) {
        const int last = int(mItems.size()) - 1;
        beginRemoveRows(QModelIndex(), last, last);
        delete mItems.takeLast();
        endRemoveRows();
        // The first new hit takes the row the placeholder leaves: after 10 hits that is row 10,
        // and 10 more hits end with the new placeholder at row 20.
        firstNew = last;
    }
    appendItems(items + QList<QListWidgetItem *>{new QListWidgetItem(nullptr, kPlaceholderType)});
    mLoadMoreRow = hasMore ? int(mItems.size()) - 1 : -1;
    // A row of 0 means that only the placeholder was there before, so there is no earlier hit to
    // scroll on from.
    return firstNew > 0 && !items.isEmpty() ? index(firstNew, 0) : QModelIndex();
}

void SearchResultListModel::appendItems(const QList<QListWidgetItem *> &items)
{
    const int first = int(mItems.size());
    // The last row is inclusive, so the list must not be empty; setItems passes at least the
    // placeholder.
    beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
    mItems += items;
    endInsertRows();
}

void SearchResultListModel::clear()
{
    beginResetModel();
    qDeleteAll(mItems);
    mItems.clear();
    mLoadMoreRow = -1;
    endResetModel();
}

QModelIndex SearchResultListModel::loadMoreIndex() const
{
    return mLoadMoreRow >= 0 ? index(mLoadMoreRow, 0) : QModelIndex();
}

QListWidgetItem *SearchResultListModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= mItems.size())
        return nullptr;
    return mItems.at(index.row());
}

int SearchResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mItems.size());
}

QVariant SearchResultListModel::data(const QModelIndex &index, int role) const
{
    const QListWidgetItem *item = itemAt(index);
    return item ? item->data(role) : QVariant();
}

bool SearchResultListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QListWidgetItem *item = itemAt(index);
    if (!item)
        return false;
    // An equal value counts as success but sends no dataChanged, which spares a repaint.
    if (item->data(role) == value)
        return true;
    item->setData(role, value);
    emit dataChanged(index, index);
    return true;
}
