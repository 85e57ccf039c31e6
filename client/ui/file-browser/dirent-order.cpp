/*
 * Compares two entries by kind first and by the chosen column second, and sorts positions instead
 * of the entries themselves.
 */
#include "client/ui/file-browser/dirent-order.h"

#include <algorithm>
#include <numeric>

#include "client/utils/natural-order.h"

quint64 direntMtime(const DrovDirent &dirent)
{
    // Negative times become 0; a cast of -1 to unsigned would otherwise rank as the newest.
    return dirent.isRepo() ? quint64(qMax<qint64>(0, dirent.repo.mtime)) : dirent.mtime;
}

qint64 direntSize(const DrovDirent &dirent)
{
    if (dirent.isRepo())
        return dirent.repo.size;
    return dirent.isDir() ? -1 : qint64(dirent.size);
}

namespace {

// Negative, 0 or positive for the column's key alone.
int compareKeys(const DrovDirent &a, const DrovDirent &b, int column)
{
    switch (column) {
    case FILE_COLUMN_MTIME: {
        const quint64 x = direntMtime(a), y = direntMtime(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case FILE_COLUMN_SIZE: {
        const qint64 x = direntSize(a), y = direntSize(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case FILE_COLUMN_MODIFIER:
        // Folders compare as having no modifier, so they tie and keep their given order.
        return QString::compare(a.isDir() ? QString() : a.modifier_name, b.isDir() ? QString() : b.modifier_name,
                                Qt::CaseInsensitive);
    default:
        return naturalCompare(a.name, b.name);
    }
}

} // namespace

bool direntBefore(const DrovDirent &a, const DrovDirent &b, int column, Qt::SortOrder order)
{
    if (a.isDir() != b.isDir())
        return a.isDir();
    const int c = compareKeys(a, b, column);
    // Descending flips the key alone, after folders were settled. Ties give false both ways, the
    // strict ordering std::stable_sort requires.
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
}

QList<int> sortedDirentOrder(const QList<DrovDirent> &dirents, int column, Qt::SortOrder order)
{
    QList<int> rows(dirents.size());
    std::iota(rows.begin(), rows.end(), 0);
    // For b.txt, a.txt and folder docs by ascending name, the result is 2, 1, 0.
    std::stable_sort(rows.begin(), rows.end(), [&](int x, int y) {
        return direntBefore(dirents.at(x), dirents.at(y), column, order);
    });
    return rows;
}
