/*
 * Takes an exclusive lock on a file in the data directory and hands the open descriptor to the
 * caller, who gives the lock up by closing it.
 */
#include "session-lock.h"

#include "common/utils/file-access.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>

int drovik_session_lock_data_dir(const char *dir)
{
    char *path = g_build_filename(dir, "daemon.lock", NULL);
    int fd = drov_open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        g_warning("Failed to open lock file %s: %s.\n", path, g_strerror(errno));
        g_free(path);
        return -1;
    }
    if (drov_try_lock_exclusive(fd) < 0) {
        // EWOULDBLOCK means that the lock is held elsewhere; other values mean that locking itself
        // failed.
        if (errno == EWOULDBLOCK)
            g_warning("Another zelvora-daemon is already running with data "
                      "directory %s.\n", dir);
        else
            g_warning("Failed to lock %s: %s.\n", path, g_strerror(errno));
        drov_close(fd);
        fd = -1;
    }
    g_free(path);
    return fd;
}
