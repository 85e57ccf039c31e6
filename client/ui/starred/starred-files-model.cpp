/*
 * Keeps one row per starred entry, sorted by time of change. Each row owns a copy of its entry,
 * and itemAt returns a pointer into that row, so the pointer is good only until the next setFiles
 * clears the model.
 */
#include "client/ui/starred/starred-files-model.h"

#include <algorithm>

StarredFileItem::StarredFileItem(const StarredItem &item) : mItem(item)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

StarredFilesListModel::StarredFilesListModel(QObject *parent) : QStandardItemModel(parent) {}

void StarredFilesListModel::setFiles(const std::vector<StarredItem> &files)
{
    clear();
    std::vector<StarredItem> sorted = files;
    // Entries with the same mtime keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StarredItem &a, const StarredItem &b) { return a.mtime > b.mtime; });
    for (const StarredItem &item : sorted)
        appendRow(new StarredFileItem(item));
}

const StarredItem *StarredFilesListModel::itemAt(const QModelIndex &index) const
{
    // A foreign index is refused, as its row number would pick an unrelated entry.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // The static cast relies on setFiles adding nothing but StarredFileItem rows.
    const auto *row = static_cast<const StarredFileItem *>(item(index.row(), 0));
    return row ? &row->starredItem() : nullptr;
}
