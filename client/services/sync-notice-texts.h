#pragma once
// The tray texts of the daemon's "sync.error" notifications, one for every
// error id the daemon defines (0 to 39).
#include <QString>

struct SyncNotice {
    enum Kind {
        Text,       // show text
        NotAnError, // id 29: nothing to tell
        Unknown,    // outside the daemon's table
    };
    Kind kind = Unknown;
    QString text;
};

// text carries the path where the message names one.
SyncNotice syncErrorNotice(int errorId, const QString &path);
