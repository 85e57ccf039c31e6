// Worktree paths for checkout, removal of unchanged entries, index saving.
#include "common/worktree/wt-ops.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-path.h"
#include "common/utils/atomic-write.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/paths.h"
#include "platform/file-in-use.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Turns entry names into paths below a worktree, makes the folders a checkout needs, removes what
// an entry no longer needs and saves the index. Names are checked before the disk is touched:
// checkout creates missing folders one by one, while removal refuses links on the way and then
// splits into a file branch and a folder branch. A file goes only if it still matches its index
// entry or is a mail file. A folder goes only once it is empty, after leftovers accepted by the
// function held here are cleared. That pointer is the one state shared between calls.
WtIgnoredNameFunc ignored_name_func = NULL;

gboolean removable_leftover(const char *name)
{
    // Names that are not UTF-8 cannot be synced and may be the user's own.
    return ignored_name_func && g_utf8_validate(name, -1, NULL) &&
           ignored_name_func(name);
}

// Failed unlinks are only logged and still give 0, because the second removal attempt in
// worktree_remove_dir decides the outcome. Subfolders are never entered, so one of them keeps the
// folder in place.
int remove_leftovers(const char *path)
{
    DrovDir *d = drov_dir_open(path);
    if (!d)
        return -1;
    const char *name;
    while ((name = drov_dir_next(d, NULL)) != NULL) {
        if (!removable_leftover(name))
            continue;
        g_autofree char *child = g_strconcat(path, "/", name, NULL);
        struct stat st;
        // The lstat looks at a link itself, so a link to a folder is unlinked like a file and its
        // target stays.
        if (drov_lstat(child, &st) == 0 && !S_ISDIR(st.st_mode) && drov_unlink(child) < 0)
            g_warning("Failed to remove file %s: %s.\n", child, g_strerror(errno));
    }
    drov_dir_close(d);
    return 0;
}

int delete_file(const char *full, const char *name, const IndexEntry *ce,
                WtSameContentFunc same, void *data)
{
    // The stat the index records (seconds only): a plain lstat would
    // differ from every entry in its nanoseconds.
    struct stat st;
    // A missing file, or something else now standing at the path such as a folder, counts as
    // nothing to remove and is left alone.
    if (drov_stat(full, &st) < 0 || !S_ISREG(st.st_mode))
        return 0;
    if (!g_utf8_validate(name, -1, NULL)) {
        g_warning("Keeping %s: its name is not UTF-8.\n", full);
        return -1;
    }
    // The mail file test comes first, so for those neither the stat nor the content is compared.
    if (!is_eml_file(ce->name) && !wt_file_unchanged(ce, full, &st, same, data)) {
        g_message("File %s is changed. Skip removing the file.\n", full);
        return -1;
    }
    if (drov_unlink(full) < 0) {
        g_warning("Failed to remove %s: %s.\n", full, g_strerror(errno));
        return -1;
    }
    return 0;
}

}  // namespace

gboolean wt_file_unchanged(const IndexEntry *ce, const char *full, const struct stat *st,
                           WtSameContentFunc same, void *data)
{
    // The result is a set of difference bits, 0 meaning a full match. With only STAT_MTIME_DIFFERS
    // set, the mask below leaves 0 and the content decides; one more bit outside the mask gives
    // FALSE without reading the file.
    int changed = index_entry_match_stat(ce, st, 0);
    if (changed == 0)
        return TRUE;
    // Only the time differs or cannot vouch for the content: the content
    // tells (a time can move without a write, a write can keep the time).
    if (changed & ~(STAT_MTIME_DIFFERS | STAT_RACILY_CLEAN))
        return FALSE;
    return same && same(ce, full, st, data);
}

void wt_ops_set_ignored_name_func(WtIgnoredNameFunc func)
{
    ignored_name_func = func;
}

// For worktree "/w" and name "a/b.txt" the path has grown to "/w/a" when the slash is met, so that
// folder is checked or made; the last component is appended but never created. The caller frees
// the result.
char *build_checkout_path(const char *worktree, const char *name, int len)
{
    if (len <= 0) {
        g_warning("entry name should not be empty.\n");
        return NULL;
    }
    g_autofree char *rel = g_strndup(name, len);
    // This must precede the loop, so that a refused name leaves no folders behind.
    if (!wt_relpath_is_safe(rel)) {
        g_warning("Refusing unsafe checkout path \"%s\".\n", rel);
        return NULL;
    }
    GString *path = g_string_new(worktree);
    g_string_append_c(path, '/');
    for (const char *p = rel; *p; p++) {
        if (*p == '/') {
            // Another worker may make the same folder meanwhile: what
            // counts is that a folder is there (never a link).
            struct stat st;
            if (drov_lstat(path->str, &st) < 0)
                drov_mkdir(path->str, 0777);
            if (drov_lstat(path->str, &st) < 0 || !S_ISDIR(st.st_mode)) {
                g_warning("Failed to create directory %s.\n", path->str);
                g_string_free(path, TRUE);
                return NULL;
            }
        }
        g_string_append_c(path, *p);
    }
    return g_string_free(path, FALSE);
}

int worktree_remove_dir(const char *path)
{
    if (drov_remove_dir(path) == 0)
        return 0;
    // POSIX lets rmdir report a folder that is not empty with either code; other errors cannot be
    // cured by clearing leftovers.
    if (errno == ENOTEMPTY || errno == EEXIST) {
        remove_leftovers(path);
        if (drov_remove_dir(path) == 0)
            return 0;
    }
    g_warning("Failed to remove dir %s: %s.\n", path, g_strerror(errno));
    return -1;
}

int delete_worktree_path(const char *worktree, const char *name, const IndexEntry *ce,
                         WtSameContentFunc same, void *data)
{
    if (!name || !*name) {
        g_warning("entry name should not be empty.\n");
        return -1;
    }
    // FALSE leaves the last component unchecked, so it may itself be a link; both branches below
    // have to cope with that.
    g_autofree char *full = wt_inside_path(worktree, name, FALSE);
    if (!full)
        return -1;
    if (ce && ce->ce_mode != INDEX_MODE_DIR)
        return delete_file(full, name, ce, same, data);
    struct stat st;
    // With lstat a link to a folder is not taken for a folder: it stays, and the result is 0.
    if (drov_lstat(full, &st) < 0 || !S_ISDIR(st.st_mode))
        return 0;
    return worktree_remove_dir(full);
}

gboolean worktree_file_is_locked(const char *path, const char *worktree, gboolean for_reading)
{
    if (g_path_is_absolute(path))
        return drov_file_in_use(path, for_reading);
    g_autofree char *full = g_build_filename(worktree, path, NULL);
    return drov_file_in_use(full, for_reading);
}

gboolean worktree_dir_is_locked(const char *, const char *)
{
    return FALSE;
}

int update_index_file(WorktreeIndex *index, const char *index_path)
{
    g_autofree char *shadow = g_strdup_printf("%s.shadow", index_path);
    DrovAtomicFile f;
    if (drov_atomic_open(&f, index_path, shadow, 0600, DROV_ATOMIC_FSYNC) < 0) {
        g_warning("Failed to open shadow index: %s.\n", g_strerror(errno));
        return -1;
    }
    int ret = 0;
    // The close comes before the commit because a write error may surface only there. On either
    // failure the commit is skipped, so the shadow never replaces the index.
    if (index_write(index, f.fd) < 0 || drov_atomic_close(&f) < 0) {
        g_warning("Failed to write shadow index: %s.\n", g_strerror(errno));
        ret = -1;
    } else if (drov_atomic_commit(&f) < 0) {
        g_warning("Failed to update index errno=%d %s\n", errno, g_strerror(errno));
        ret = -1;
    }
    drov_atomic_clear(&f);
    return ret;
}
