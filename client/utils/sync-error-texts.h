#pragma once
// The client's own texts for the daemon's sync-error ids.
#include <QString>

// The id whose rows in the sync-error list carry the help on metadata
// errors, and which the library's menu can hide.
constexpr int kMetadataSyncErrorId = 39;
// The daemon's last id; it only adds ids after it.
constexpr int kLastSyncErrorId = 40;

// Short text for lists, dialogs and tray messages; "" (and a warning) for an
// id without one (29 "no error", 31, and ids outside 0..40).
QString syncErrorIdToErrorStr(int errorId);
// For the library list: the ids whose details sit in the sync-error list
// get a text that says where to look; the rest get the short text.
QString syncErrorIdToDetailedErrorStr(int errorId);
