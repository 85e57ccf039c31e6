#pragma once
// Records the flushes of file calls (common/utils/file-ops.h): which paths
// were fsynced, how often the whole file system was, and what had been
// flushed when a file was renamed into a given folder, so that a test can
// tell that what a file names reached the disk before it did.
#include <errno.h>
#include <glib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "common/utils/file-ops.h"

struct FlushRecorder {
    static inline std::mutex lock;
    static inline std::set<std::string> flushed;
    static inline int whole_fs = 0;
    static inline int fail_fsyncs = 0;  // the next n fsyncs fail with EIO
    // Renames into watch_dir: the target -> what was flushed by then, and
    // how often the whole file system was.
    static inline std::string watch_dir;
    static inline std::map<std::string, std::set<std::string>> at_rename;
    static inline std::map<std::string, int> whole_fs_at_rename;
    static inline DrovFileOps ops = drov_system_file_ops;

    static std::string fd_path(int fd)
    {
        g_autofree char *link = g_strdup_printf("/proc/self/fd/%d", fd);
        g_autofree char *path = g_file_read_link(link, NULL);
        return path ? path : "";
    }
    static int fsync(int fd)
    {
        std::lock_guard<std::mutex> g(lock);
        if (fail_fsyncs > 0) {
            fail_fsyncs--;
            errno = EIO;
            return -1;
        }
        int ret = drov_system_file_ops.fsync(fd);
        if (ret == 0)
            flushed.insert(fd_path(fd));
        return ret;
    }
    static int syncfs(int fd)
    {
        std::lock_guard<std::mutex> g(lock);
        whole_fs++;
        return drov_system_file_ops.syncfs(fd);
    }
    static int rename(const char *from, const char *to, unsigned int flags)
    {
        int ret = drov_system_file_ops.rename(from, to, flags);
        std::lock_guard<std::mutex> g(lock);
        if (ret == 0 && !watch_dir.empty() && g_str_has_prefix(to, watch_dir.c_str())) {
            at_rename[to] = flushed;
            whole_fs_at_rename[to] = whole_fs;
        }
        return ret;
    }

    static void start(const std::string &renames_below = "")
    {
        flushed.clear();
        at_rename.clear();
        whole_fs_at_rename.clear();
        whole_fs = 0;
        fail_fsyncs = 0;
        watch_dir = renames_below;
        ops.fsync = fsync;
        ops.syncfs = syncfs;
        ops.rename = rename;
        drov_file_ops_set_for_tests(&ops);
    }
    static void stop() { drov_file_ops_set_for_tests(nullptr); }
};
