#pragma once
// The order of the file table: folders before files and libraries in both
// directions, names in natural order ("file9" before "file10"), times and
// sizes as numbers. One rule for the proxy and for the model's own sorting
// of large folders on a pool thread, so it touches nothing but the entries.
#include <QList>

#include "client/api/dirent.h"

// The file table's columns in list mode.
enum FileTableColumn {
    FILE_COLUMN_NAME = 0,
    FILE_COLUMN_MTIME = 1,
    FILE_COLUMN_SIZE = 2,
    FILE_COLUMN_MODIFIER = 3,
    FILE_COLUMN_PROGRESS = 4,
    FILE_COLUMN_MENU = 5,
    FILE_MAX_COLUMN = 6,
};

// The value shown in a column, as a number (times, sizes) or text.
quint64 direntMtime(const DrovDirent &dirent);
qint64 direntSize(const DrovDirent &dirent);

// True when a goes above b in a table sorted by column in that order.
bool direntBefore(const DrovDirent &a, const DrovDirent &b, int column, Qt::SortOrder order);

// The permutation that sorts the list: result[i] is the position in
// `dirents` of the entry shown at row i. Stable.
QList<int> sortedDirentOrder(const QList<DrovDirent> &dirents, int column, Qt::SortOrder order);
