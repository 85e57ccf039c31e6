#pragma once
// Directory change notifications (inotify): one instance, one watch per
// directory, records handed to a callback. The whole instance is one
// pollable descriptor.
#include <glib.h>
#include <stdint.h>

enum DirWatchKind {
    DIR_WATCH_CREATED,
    DIR_WATCH_MODIFIED,    // content or attributes of an entry
    DIR_WATCH_REMOVED,
    DIR_WATCH_MOVED_FROM,
    DIR_WATCH_MOVED_TO,
    DIR_WATCH_OVERFLOW,    // changes were lost; wd is -1
    DIR_WATCH_GONE,        // the watch ended (directory deleted or unwatched)
};

struct DirWatchRecord {
    int wd;
    DirWatchKind kind;
    uint32_t cookie;       // pairs MOVED_FROM with MOVED_TO
    gboolean is_dir;
    const char *name;      // entry name in the watched directory, or ""
};

struct DirWatch;
typedef void (*DirWatchFunc)(const DirWatchRecord *rec, void *data);

DirWatch *dir_watch_new(void);  // NULL with errno
void dir_watch_free(DirWatch *dw);
int dir_watch_fd(DirWatch *dw);
// Watches one directory (symbolic links are not followed); the watch
// descriptor, or -1 with errno. The same directory gives the same wd.
int dir_watch_add(DirWatch *dw, const char *dir);
void dir_watch_remove(DirWatch *dw, int wd);
// Hands every pending record to func; the number handed, or -1 with errno.
int dir_watch_read(DirWatch *dw, DirWatchFunc func, void *data);
// Makes the next read report an overflow, as when the kernel queue fills
// (thread-safe; used to force a rescan and by tests).
void dir_watch_inject_overflow(DirWatch *dw);
