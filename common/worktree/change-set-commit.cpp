// Writing the change set back as directory objects, and checking it
// against the index.
#include "common/worktree/change-set.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/utils/parallel-for.h"
#include "common/utils/text.h"

#include <string.h>

#include <atomic>

namespace {

// Writing a directory object is mostly making its text and compressing
// it: the folders of one depth are written on a few threads.
const int kTreeThreads = 3;

// Writes one folder's object; the folders inside it that changed are
// written already.
int commit_dir(ChangeSet *cs, ChangeSetDir *dir)
{
    GList *entries = NULL;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, dir->dents);
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        auto *dent = (ChangeSetDirent *)value;
        if (dent->subdir)
            memcpy(dent->id, dent->subdir->dir_id, sizeof(dent->id));
        entries = g_list_prepend(entries,
            drov_fs_dirent_new(dir->version, dent->id, dent->mode, dent->name,
                               dent->mtime, dent->modifier, dent->size));
    }
    DrovFsDir *obj = drov_fs_dir_new(NULL, entries, dir->version);
    memcpy(dir->dir_id, obj->dir_id, sizeof(dir->dir_id));
    int ret = 0;
    if (!drov_fs_manager_has_object(cs->fs_mgr, cs->repo_id, dir->version, obj->dir_id) &&
        drov_fs_dir_save(cs->fs_mgr, cs->repo_id, dir->version, obj) < 0) {
        g_warning("Failed to save dir object %s to repo %s.\n", obj->dir_id, cs->repo_id);
        ret = -1;
    } else if (cs->written && strcmp(obj->dir_id, DROV_EMPTY_OBJECT_ID) != 0) {
        // One found in place may be unflushed too (an earlier commit failed).
        drov_obj_store_note_obj(cs->fs_mgr->obj_store, cs->repo_id, dir->version, obj->dir_id,
                                cs->written);
    }
    drov_fs_dir_free(obj);
    return ret;
}

// levels[d] gets the changed folders at depth d below dir.
void collect_levels(ChangeSetDir *dir, guint depth, GPtrArray *levels)
{
    if (levels->len <= depth)
        g_ptr_array_add(levels, g_ptr_array_new());
    g_ptr_array_add((GPtrArray *)levels->pdata[depth], dir);
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, dir->dents);
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        auto *dent = (ChangeSetDirent *)value;
        if (dent->subdir)
            collect_levels(dent->subdir, depth + 1, levels);
    }
}

// The deepest folders first, so that each folder names the new ids of
// the folders inside it.
int commit_levels(ChangeSet *cs, GPtrArray *levels)
{
    for (guint d = levels->len; d-- > 0;) {
        auto *dirs = (GPtrArray *)levels->pdata[d];
        std::atomic<bool> failed{false};
        drov_parallel_for(dirs->len, kTreeThreads, [&](size_t i) {
            if (!failed.load() && commit_dir(cs, (ChangeSetDir *)dirs->pdata[i]) < 0)
                failed.store(true);
        });
        if (failed.load())
            return -1;
    }
    return 0;
}

gboolean mismatch(const char *fmt, ...) G_GNUC_PRINTF(1, 2);
gboolean mismatch(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    g_autofree char *text = g_strdup_vprintf(fmt, args);
    va_end(args);
    g_message("%s", text);
    return FALSE;
}

}  // namespace

char *changeset_commit_tree(ChangeSet *cs)
{
    GPtrArray *levels = g_ptr_array_new_with_free_func((GDestroyNotify)g_ptr_array_unref);
    collect_levels(cs->root, 0, levels);
    int ret = commit_levels(cs, levels);
    g_ptr_array_free(levels, TRUE);
    return ret < 0 ? NULL : g_strdup(cs->root->dir_id);
}

gboolean changeset_verify_entry(ChangeSet *cs, const char *path,
                                const unsigned char *sha1, uint32_t mode,
                                gint64 mtime)
{
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    ChangeSetDir *dir = cs->root;
    for (int i = 0; parts[i]; i++) {
        auto *dent = (ChangeSetDirent *)g_hash_table_lookup(dir->dents, parts[i]);
        if (!dent)
            return mismatch("Changeset mismatch: path component %s of %s not found\n",
                            parts[i], path);
        if (parts[i + 1]) {
            if (!S_ISDIR(dent->mode))
                return mismatch("Changeset mismatch: path component %s of %s is a file\n",
                                parts[i], path);
            if (!dent->subdir)
                return mismatch("Changeset mismatch: path component %s of %s is not in changeset\n",
                                parts[i], path);
            dir = dent->subdir;
            continue;
        }
        if (S_ISDIR(mode) || S_ISDIR(dent->mode)) {
            if (dent->mode != mode)
                return mismatch("Changeset mismatch: %s is not a dir\n", path);
            if (strcmp(dent->id, DROV_EMPTY_OBJECT_ID) != 0)
                return mismatch("Changeset mismatch: %s is not a empty dir\n", path);
            return TRUE;
        }
        char hex[41];
        drov_bytes_to_hex(sha1, 20, hex);
        if (dent->mode != mode)
            return mismatch("Changeset mismatch: %s mode mismatch, index: %u, changeset: %u\n",
                            path, mode, dent->mode);
        if (dent->mtime != mtime)
            return mismatch("Changeset mismatch: %s mtime mismatch, index: %lli, changeset: %lli\n",
                            path, (long long)mtime, (long long)dent->mtime);
        if (strcmp(dent->id, hex) != 0)
            return mismatch("Changeset mismatch: %s id mismatch, index: %s, changeset: %s\n",
                            path, hex, dent->id);
    }
    return TRUE;
}
