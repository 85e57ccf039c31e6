// Editing the change set's tree.
#include "common/worktree/change-set.h"
#include "common/worktree/wt-path.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/utils/text.h"

#include <string.h>

namespace {

char *lower_name(const char *name)
{
    if (g_utf8_validate(name, -1, NULL))
        return g_utf8_strdown(name, -1);
    return g_ascii_strdown(name, -1);
}

ChangeSetDir *dir_new(int version, const char *dir_id)
{
    ChangeSetDir *dir = g_new0(ChangeSetDir, 1);
    dir->version = version;
    drov_bounded_copy(dir->dir_id, dir_id, sizeof(dir->dir_id));
    dir->dents = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                       (GDestroyNotify)changeset_dirent_free);
    dir->lower_dents = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    return dir;
}

void dir_free(ChangeSetDir *dir)
{
    if (!dir)
        return;
    g_hash_table_destroy(dir->lower_dents);
    g_hash_table_destroy(dir->dents);
    g_free(dir);
}

void dir_insert(ChangeSetDir *dir, ChangeSetDirent *dent)
{
    g_hash_table_replace(dir->dents, g_strdup(dent->name), dent);
    g_hash_table_replace(dir->lower_dents, lower_name(dent->name), dent);
}

// Takes dent out of both tables without freeing it.
void dir_take(ChangeSetDir *dir, ChangeSetDirent *dent)
{
    g_autofree char *lower = lower_name(dent->name);
    if (g_hash_table_lookup(dir->lower_dents, lower) == dent)
        g_hash_table_remove(dir->lower_dents, lower);
    gpointer key = NULL;
    if (g_hash_table_steal_extended(dir->dents, dent->name, &key, NULL))
        g_free(key);
}

ChangeSetDirent *dirent_new(uint32_t mode, const char *id, const char *name,
                            gint64 mtime, const char *modifier, gint64 size)
{
    ChangeSetDirent *dent = g_new0(ChangeSetDirent, 1);
    dent->mode = mode;
    drov_bounded_copy(dent->id, id, sizeof(dent->id));
    dent->name = g_strdup(name);
    dent->mtime = mtime;
    dent->modifier = g_strdup(modifier);
    dent->size = size;
    return dent;
}

ChangeSetDir *dir_from_object(DrovFsDir *obj, int version)
{
    ChangeSetDir *dir = dir_new(version, obj->dir_id);
    for (GList *l = obj->entries; l; l = l->next) {
        DrovFsDirent *d = (DrovFsDirent *)l->data;
        dir_insert(dir, dirent_new(d->mode, d->id, d->name, d->mtime,
                                   d->modifier, d->size));
    }
    return dir;
}

ChangeSetDir *load_subdir(ChangeSet *cs, ChangeSetDirent *dent)
{
    if (dent->subdir)
        return dent->subdir;
    DrovFsDir *obj = drov_fs_manager_load_dir(cs->fs_mgr, cs->repo_id,
                                              cs->root->version, dent->id);
    if (!obj) {
        g_warning("Failed to load drovdir %s:%s\n", cs->repo_id, dent->id);
        return NULL;
    }
    dent->subdir = dir_from_object(obj, cs->root->version);
    drov_fs_dir_free(obj);
    return dent->subdir;
}

uint32_t file_mode(const struct stat *st)
{
    return (st && (st->st_mode & S_IXUSR)) ? 0100755 : 0100644;
}

uint32_t new_entry_mode(const struct stat *st)
{
    if (st && S_ISLNK(st->st_mode))
        return 0120000;
    if (st && S_ISDIR(st->st_mode))
        return S_IFDIR;
    return file_mode(st);
}

void touch_walked(GPtrArray *walked)
{
    gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    for (guint i = 0; i < walked->len; i++)
        ((ChangeSetDirent *)walked->pdata[i])->mtime = now;
}

ChangeSetDirent *new_dir_entry(ChangeSetDir *parent, const char *name,
                               const struct stat *st)
{
    ChangeSetDirent *dent = dirent_new(S_IFDIR, DROV_EMPTY_OBJECT_ID, name,
                                       st ? st->st_mtime : 0, NULL, 0);
    dent->subdir = dir_new(parent->version, DROV_EMPTY_OBJECT_ID);
    dir_insert(parent, dent);
    return dent;
}

// A spelling that differs only in letter case renames the entry in place.
ChangeSetDirent *respell(ChangeSetDir *dir, const char *name)
{
    g_autofree char *lower = lower_name(name);
    auto *dent = (ChangeSetDirent *)g_hash_table_lookup(dir->lower_dents, lower);
    if (!dent || strcmp(dent->name, name) == 0)
        return dent;
    dir_take(dir, dent);
    g_free(dent->name);
    dent->name = g_strdup(name);
    dir_insert(dir, dent);
    return dent;
}

void update_file(ChangeSetDirent *dent, const unsigned char *sha1,
                 const struct stat *st, const char *modifier)
{
    dent->mode = file_mode(st);
    dent->mtime = st->st_mtime;
    dent->size = st->st_size;
    drov_bytes_to_hex(sha1, 20, dent->id);
    g_free(dent->modifier);
    dent->modifier = g_strdup(modifier);
}

void add_last(ChangeSetDir *dir, const char *name, const unsigned char *sha1,
              const struct stat *st, const char *modifier,
              ChangeSetDirent *moving)
{
    if (moving) {
        g_free(moving->name);
        moving->name = g_strdup(name);
        dir_insert(dir, moving);
        return;
    }
    char hex[41];
    if (sha1)
        drov_bytes_to_hex(sha1, 20, hex);
    else
        drov_bounded_copy(hex, DROV_EMPTY_OBJECT_ID, sizeof(hex));
    dir_insert(dir, dirent_new(new_entry_mode(st), hex, name,
                               st ? st->st_mtime : 0, modifier,
                               st ? st->st_size : 0));
}

}  // namespace

void changeset_dirent_free(ChangeSetDirent *dent)
{
    if (!dent)
        return;
    dir_free(dent->subdir);
    g_free(dent->name);
    g_free(dent->modifier);
    g_free(dent);
}

ChangeSet *changeset_new(DrovFSManager *fs_mgr, const char *repo_id,
                         int version, const char *root_id)
{
    DrovFsDir *obj = drov_fs_manager_load_dir(fs_mgr, repo_id, version, root_id);
    if (!obj) {
        g_warning("Failed to find root dir %s in repo %s\n", root_id, repo_id);
        return NULL;
    }
    ChangeSet *cs = g_new0(ChangeSet, 1);
    cs->fs_mgr = fs_mgr;
    drov_bounded_copy(cs->repo_id, repo_id, sizeof(cs->repo_id));
    cs->root = dir_from_object(obj, version);
    drov_fs_dir_free(obj);
    GError *error = NULL;
    cs->case_conflict_pattern = g_regex_new(" \\(case conflict \\d+\\)", (GRegexCompileFlags)0,
                                            (GRegexMatchFlags)0, &error);
    if (!cs->case_conflict_pattern) {
        g_warning("Failed to create regex '%s': %s\n", " \\(case conflict \\d+\\)",
                  error->message);
        g_clear_error(&error);
        changeset_free(cs);
        return NULL;
    }
    return cs;
}

void changeset_free(ChangeSet *cs)
{
    if (!cs)
        return;
    dir_free(cs->root);
    if (cs->case_conflict_pattern)
        g_regex_unref(cs->case_conflict_pattern);
    g_free(cs);
}

void changeset_add_path(ChangeSet *cs, const unsigned char *sha1,
                        const struct stat *st, const char *modifier,
                        const char *path, ChangeSetDirent *moving)
{
    if (!wt_relpath_is_safe(path)) {
        g_warning("Refusing unsafe path \"%s\" in change set.\n", path);
        changeset_dirent_free(moving);
        return;
    }
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    g_autoptr(GPtrArray) walked = g_ptr_array_new();
    ChangeSetDir *dir = cs->root;
    for (int i = 0; parts[i]; i++) {
        const char *name = parts[i];
        gboolean last = parts[i + 1] == NULL;
        auto *dent = (ChangeSetDirent *)g_hash_table_lookup(dir->dents, name);
        if (!dent && !moving && cs->folds_case)
            dent = respell(dir, name);
        if (dent && S_ISDIR(dent->mode) && !(last && moving)) {
            if (last)
                return;
            if (!(dir = load_subdir(cs, dent))) {
                changeset_dirent_free(moving);
                return;
            }
            g_ptr_array_add(walked, dent);
            continue;
        }
        if (dent && last) {
            if (moving) {
                dir_take(dir, dent);
                changeset_dirent_free(dent);
                add_last(dir, name, NULL, NULL, NULL, moving);
            } else if (sha1 && st && S_ISREG(st->st_mode)) {
                update_file(dent, sha1, st, modifier);
            } else {
                return;
            }
            touch_walked(walked);
            return;
        }
        if (dent) {
            // A file where the path needs a folder: the folder replaces it,
            // as in the index; the path is never applied anywhere else.
            dir_take(dir, dent);
            changeset_dirent_free(dent);
        }
        if (last) {
            add_last(dir, name, sha1, st, modifier, moving);
            touch_walked(walked);
            return;
        }
        dir = new_dir_entry(dir, name, st)->subdir;
    }
}

ChangeSetDirent *changeset_delete_dirent(ChangeSet *cs, const char *path,
                                         gboolean *parent_empty)
{
    if (parent_empty)
        *parent_empty = FALSE;
    if (!wt_relpath_is_safe(path))
        return NULL;
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    g_autoptr(GPtrArray) walked = g_ptr_array_new();
    ChangeSetDir *dir = cs->root;
    for (int i = 0; parts[i]; i++) {
        auto *dent = (ChangeSetDirent *)g_hash_table_lookup(dir->dents, parts[i]);
        if (!dent)
            return NULL;
        if (parts[i + 1] == NULL) {
            if (!S_ISDIR(dent->mode) && !S_ISREG(dent->mode))
                return NULL;
            dir_take(dir, dent);
            if (parent_empty)
                *parent_empty = g_hash_table_size(dir->dents) == 0;
            touch_walked(walked);
            return dent;
        }
        // Only folders lead further down; a file part-way means no such path.
        if (!S_ISDIR(dent->mode) || !(dir = load_subdir(cs, dent)))
            return NULL;
        g_ptr_array_add(walked, dent);
    }
    return NULL;
}

namespace {

// The entry at path in the tree as edited so far (loading the folders on
// the way), or NULL; with fold, a name may differ in letter case.
ChangeSetDirent *lookup_dirent(ChangeSet *cs, const char *path, gboolean fold)
{
    if (!wt_relpath_is_safe(path))
        return NULL;
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    ChangeSetDir *dir = cs->root;
    for (int i = 0; parts[i]; i++) {
        auto *dent = (ChangeSetDirent *)g_hash_table_lookup(dir->dents, parts[i]);
        if (!dent && fold) {
            g_autofree char *lower = lower_name(parts[i]);
            dent = (ChangeSetDirent *)g_hash_table_lookup(dir->lower_dents, lower);
        }
        if (!dent)
            return NULL;
        if (parts[i + 1] == NULL)
            return dent;
        if (!S_ISDIR(dent->mode) || !(dir = load_subdir(cs, dent)))
            return NULL;
    }
    return NULL;
}

}  // namespace

gboolean changeset_has_path(ChangeSet *cs, const char *path)
{
    return lookup_dirent(cs, path, cs->folds_case) != NULL;
}

void changeset_remove_path(ChangeSet *cs, char, const char *path,
                           gboolean remove_empty_parents, const char *top_dir)
{
    g_autofree char *cur = g_strdup(path);
    size_t top_len = top_dir ? strlen(top_dir) : 0;
    for (;;) {
        gboolean empty = FALSE;
        ChangeSetDirent *dent = changeset_delete_dirent(cs, cur, &empty);
        if (!dent)
            return;
        changeset_dirent_free(dent);
        char *slash = strrchr(cur, '/');
        if (!remove_empty_parents || !empty || !slash)
            return;
        *slash = '\0';
        if (strlen(cur) < top_len)
            return;
    }
}

void changeset_remove_seen(ChangeSet *cs, const char *path, const unsigned char *seen_id,
                           gboolean remove_empty_parents, const char *top_dir)
{
    ChangeSetDirent *dent = lookup_dirent(cs, path, FALSE);
    if (!dent)
        return;
    if (S_ISDIR(dent->mode)) {
        ChangeSetDir *dir = load_subdir(cs, dent);
        if (!dir || g_hash_table_size(dir->dents) != 0)
            return;
    } else {
        char seen[41];
        if (!seen_id)
            return;
        drov_bytes_to_hex(seen_id, 20, seen);
        if (strcmp(dent->id, seen) != 0)
            return;
    }
    changeset_remove_path(cs, 'D', path, remove_empty_parents, top_dir);
}

void changeset_apply_change(ChangeSet *cs, char status, const unsigned char *sha1,
                            const struct stat *st, const char *modifier,
                            const char *path, const char *new_path)
{
    switch (status) {
    case 'A':
    case 'B':
    case 'M':
        changeset_add_path(cs, sha1, st, modifier, path, NULL);
        break;
    case 'R': {
        if (!new_path || !wt_relpath_is_safe(new_path))
            return;
        ChangeSetDirent *dent = changeset_delete_dirent(cs, path, NULL);
        if (!dent)
            return;
        changeset_dirent_free(changeset_delete_dirent(cs, new_path, NULL));
        changeset_add_path(cs, NULL, NULL, NULL, new_path, dent);
        break;
    }
    default:
        break;
    }
}
