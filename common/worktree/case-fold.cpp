// Whether a file system folds letter case: create a probe name and look
// for it under its case-swapped spelling. The answer is kept per folder:
// every probe is a change in a watched worktree, and probing at each commit
// would make the next commit.
#include "common/worktree/wt-path.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>  // getpid

namespace {

GMutex g_cache_lock;
GHashTable *g_cache;  // folder -> answer + 1

gboolean probe_folds_case(const char *dir);

}  // namespace

gboolean wt_fs_folds_case(const char *dir)
{
    g_mutex_lock(&g_cache_lock);
    if (!g_cache)
        g_cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    int known = GPOINTER_TO_INT(g_hash_table_lookup(g_cache, dir));
    g_mutex_unlock(&g_cache_lock);
    if (known)
        return known - 1;
    gboolean folds = probe_folds_case(dir);
    g_mutex_lock(&g_cache_lock);
    g_hash_table_replace(g_cache, g_strdup(dir), GINT_TO_POINTER(folds + 1));
    g_mutex_unlock(&g_cache_lock);
    return folds;
}

namespace {

gboolean probe_folds_case(const char *dir)
{
    g_autofree char *probe = g_strdup_printf("%s/.zv-case-Probe-%d-%p", dir,
                                             (int)getpid(), (void *)&probe);
    int fd = drov_open(probe, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0600);
    if (fd < 0) {
        g_warning("Cannot probe letter case in %s: %s.\n", dir, g_strerror(errno));
        return FALSE;
    }
    drov_close(fd);
    g_autofree char *swapped = g_strdup(probe);
    size_t dir_len = strlen(dir);
    for (char *p = swapped + dir_len; *p; p++)
        *p = g_ascii_isupper(*p) ? g_ascii_tolower(*p) : g_ascii_toupper(*p);
    struct stat st;
    gboolean folds = drov_lstat(swapped, &st) == 0;
    drov_unlink(probe);
    return folds;
}

}  // namespace
