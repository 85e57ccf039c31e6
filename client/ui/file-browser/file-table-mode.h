#pragma once
// The display modes of the browser's tables and the extra item-data roles
// of their models (the file table and the search results share them).
#include <Qt>

enum FileTableMode {
    LIST_MODE = 0,
    MEDIUM_ICON_MODE = 1,
    LARGE_ICON_MODE = 2,
};

enum FileTableRole {
    FileLockStateRole = Qt::UserRole + 1, // 257: 1 locked by me, 2 by someone else, 0 not locked
    FileLockOwnerRole,                    // 258
    FileCacheStatusRole,                  // 259: 0 in sync, 1 uploading, 2 needs attention
    FileStarredRole,                      // 260
};

// The cell size of a tile mode (140 or 210), 0 for the list.
inline int tileCellSize(FileTableMode mode)
{
    return mode == MEDIUM_ICON_MODE ? 140 : mode == LARGE_ICON_MODE ? 210 : 0;
}

// The picture size inside a tile (128 or 192), 0 for the list.
inline int tileIconSize(FileTableMode mode)
{
    return mode == MEDIUM_ICON_MODE ? 128 : mode == LARGE_ICON_MODE ? 192 : 0;
}
