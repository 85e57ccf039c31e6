// Whether a file system folds letter case: create a probe name and look
// for it under its case-swapped spelling. The answer is kept per folder:
// every probe is a change in a watched worktree, and probing at each commit
// would make the next commit.
//
// The probe has one fixed name per folder, of the form the daemon's ignore
// rules leave out (a checkout's temporary file): a daemon killed between
// its creation and its removal leaves a file that never syncs, and the
// next probe of that folder replaces and removes it.
#include "common/worktree/wt-path.h"
#include "common/worktree/checkout.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

GMutex g_cache_lock;
GHashTable *g_cache;  // folder -> answer + 1
// Two threads probing one folder at once would share the probe's name.
GMutex g_probe_lock;

const char kProbeName[] = ".zv-case-Probe" CHECKOUT_TEMP_SUFFIX;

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
    g_mutex_lock(&g_probe_lock);
    gboolean folds = probe_folds_case(dir);
    g_mutex_unlock(&g_probe_lock);
    g_mutex_lock(&g_cache_lock);
    g_hash_table_replace(g_cache, g_strdup(dir), GINT_TO_POINTER(folds + 1));
    g_mutex_unlock(&g_cache_lock);
    return folds;
}

namespace {

gboolean probe_folds_case(const char *dir)
{
    g_autofree char *probe = g_build_filename(dir, kProbeName, NULL);
    const int flags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW;
    int fd = drov_open(probe, flags, 0600);
    struct stat st;
    if (fd < 0 && errno == EEXIST && drov_lstat(probe, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0 && drov_unlink(probe) == 0)
        fd = drov_open(probe, flags, 0600);  // an earlier probe's leftover
    if (fd < 0) {
        g_warning("Cannot probe letter case in %s: %s.\n", dir, g_strerror(errno));
        return FALSE;
    }
    drov_close(fd);
    g_autofree char *swapped = g_strdup(probe);
    size_t dir_len = strlen(dir);
    for (char *p = swapped + dir_len; *p; p++)
        *p = g_ascii_isupper(*p) ? g_ascii_tolower(*p) : g_ascii_toupper(*p);
    gboolean folds = drov_lstat(swapped, &st) == 0;
    drov_unlink(probe);
    return folds;
}

}  // namespace
