// Index entries whose worktree files are gone, and the empty folders
// they leave behind.
#include "repo-scan.h"

#include <errno.h>
#include <string.h>

#include "common/utils/file-access.h"
#include "common/worktree/change-set.h"
#include "common/worktree/index.h"
#include "log.h"
#include "repo-ignore.h"
#include "repo-locked-files.h"

namespace {

gboolean in_range(const char *name, const char *prefix, size_t n)
{
    return n == 0 || (strncmp(name, prefix, n) == 0 && (name[n] == '\0' || name[n] == '/'));
}

// 1 exists with this kind, 0 gone or another kind, -1 cannot tell. A
// symbolic link is the user's and not synced: it is neither the entry's
// file nor its deletion, and the entry stays.
int exists_as(const char *full, gboolean dir)
{
    struct stat st;
    if (drov_stat(full, &st) < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    if (S_ISLNK(st.st_mode))
        return -1;
    return (dir ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) ? 1 : 0;
}

void forget(RepoScan *s, IndexEntry *ce, const char *prefix)
{
    ce->ce_flags |= ENTRY_REMOVE;
    scan_forget_entry(s, ce, prefix);
}

struct Deleted {
    RepoScan *s;
    const char *path;
};

void forget_below(IndexEntry *ce, void *data)
{
    auto *d = (Deleted *)data;
    scan_forget_entry(d->s, ce, d->path);
}

}  // namespace

void scan_forget_entry(RepoScan *s, const IndexEntry *ce, const char *top_dir)
{
    if (s->changeset)
        changeset_remove_seen(s->changeset, ce->name,
                              index_entry_is_dir(ce) ? NULL : ce->ce_id, TRUE, top_dir);
}

void scan_forget_path(RepoScan *s, const char *path)
{
    if (!s->changeset)
        return;
    Deleted d = {s, path};
    index_for_path(s->index, path, forget_below, &d);
    // A folder whose files all went goes too, unless a newer version is
    // left in it; its parent stays (see record_empty_parent).
    changeset_remove_seen(s->changeset, path, NULL, FALSE, NULL);
}

void remove_deleted(RepoScan *s, const char *prefix)
{
    size_t n = strlen(prefix);
    WorktreeIndex *index = s->index;
    for (unsigned int i = 0; i < index->cache_nr; i++) {
        IndexEntry *ce = index->entries[i];
        if (!in_range(ce->name, prefix, n))
            continue;
        if (!scan_path_writable(s, ce->name))
            continue;
        if (scan_locked_on_server(s, ce->name)) {
            drovik_debug(DROVIK_DEBUG_SYNC, "Remove deleted: %s is locked on server, ignore.\n",
                         ce->name);
            continue;
        }
        // Written by a checkout that never finished: not the user's delete.
        if (ce->ce_ctime == 0 && index_entry_stage(ce) == 0)
            continue;
        g_autofree char *full = g_strconcat(s->worktree, "/", ce->name, NULL);
        if (index_entry_is_dir(ce)) {
            int there = exists_as(full, TRUE);
            if (there == 0)
                forget(s, ce, prefix);
            else if (there > 0 && !dir_has_only_ignored_entries(full, s->ignore))
                ce->ce_flags |= ENTRY_REMOVE;  // no longer empty: its files are added
            continue;
        }
        if (exists_as(full, FALSE) != 0 || locked_file_set_lookup(s->locked, ce->name))
            continue;
        forget(s, ce, prefix);
    }
    index_remove_marked_entries(index);
}

void record_empty_parent(RepoScan *s, const char *path)
{
    if (index_lookup_entry(s->index, path, FALSE))
        return;
    const char *slash = strrchr(path, '/');
    if (!slash)
        return;
    g_autofree char *parent = g_strndup(path, slash - path);
    g_autofree char *full = g_strconcat(s->worktree, "/", parent, NULL);
    struct stat st;
    if (drov_stat(full, &st) < 0 || !S_ISDIR(st.st_mode) ||
        !dir_has_only_ignored_entries(full, s->ignore))
        return;
    index_add_empty_dir(s->index, parent, &st);
}
