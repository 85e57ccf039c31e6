// Path lookups and walks over directory and file objects.
#include "common/store/fs-mgr.h"

#include "common/utils/ids.h"

#include <string.h>
#include <sys/stat.h>

// GLib returns the same quark for the same string, so callers can match the error domain by using
// "drovik" themselves.
#define DROV_DOMAIN g_quark_from_static_string("drovik")
enum { FS_ERR_GENERAL = 500, FS_ERR_DIR_MISSING = 515, FS_ERR_PATH_MISSING = 516 };

// Compares names byte for byte and returns the first match, without relying on the entries being
// sorted. The result belongs to dir and dies with it, so callers copy what they need before
// freeing the directory.
static DrovFsDirent *find_entry(DrovFsDir *dir, const char *name)
{
    for (GList *p = dir->entries; p; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        if (strcmp(d->name, name) == 0)
            return d;
    }
    return NULL;
}

// Goes down one component at a time and holds just one directory between steps. An empty path, or
// one of slashes only, returns the root directory. The caller frees the result.
DrovFsDir *drov_fs_manager_load_dir_at_path(DrovFSManager *mgr,
                                            const char *store_id, int version,
                                            const char *root_id,
                                            const char *path, GError **error)
{
    DrovFsDir *dir = drov_fs_manager_load_dir(mgr, store_id, version, root_id);
    if (!dir) {
        g_set_error(error, DROV_DOMAIN, FS_ERR_DIR_MISSING, "directory is missing");
        return NULL;
    }
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    for (char **part = parts; *part; part++) {
        // Leading, doubled and trailing slashes split into empty parts: "/a//b/" gives "", "a",
        // "", "b", "", and only "a" and "b" are looked up.
        if (**part == '\0')
            continue;
        DrovFsDirent *d = find_entry(dir, *part);
        // A component that exists but is not a directory is reported like an absent one, as 516.
        if (!d || !S_ISDIR(d->mode)) {
            g_set_error(error, DROV_DOMAIN, FS_ERR_PATH_MISSING,
                        "Path does not exists %s", path);
            drov_fs_dir_free(dir);
            return NULL;
        }
        // d->id lives inside dir, so the subdirectory has to be loaded before dir is freed.
        DrovFsDir *sub = drov_fs_manager_load_dir(mgr, store_id, version, d->id);
        drov_fs_dir_free(dir);
        // Here the entry exists but its object cannot be loaded, hence 515 and not 516.
        if (!sub) {
            g_set_error(error, DROV_DOMAIN, FS_ERR_DIR_MISSING,
                        "directory is missing");
            return NULL;
        }
        dir = sub;
    }
    return dir;
}

// Returns a new string that the caller frees. NULL without an error means the parent was found but
// has no usable entry of that name, so callers cannot rely on *error alone. *mode is written only
// when an id is returned.
char *drov_fs_manager_lookup_path_id(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *root_id,
                                     const char *path, uint32_t *mode,
                                     GError **error)
{
    g_autofree char *copy = g_strdup(path);
    size_t n = strlen(copy);
    // Trailing slashes are cut so that "a/b//" looks up "b" in "a". A path of slashes only becomes
    // empty and means the root.
    while (n > 0 && copy[n - 1] == '/')
        copy[--n] = '\0';
    // No entry describes the root, so its mode is supplied here with the directory type and no
    // permission bits.
    if (n == 0) {
        if (mode)
            *mode = S_IFDIR;
        return g_strdup(root_id);
    }
    // For "/a" the cut below leaves copy empty and base at "a", and loading the empty path gives
    // the root directory. base stays valid because it points past the cut.
    char *slash = strrchr(copy, '/');
    const char *base = slash ? slash + 1 : copy;
    DrovFsDir *dir;
    if (slash) {
        *slash = '\0';
        // A local error lets the code be read below even when the caller passed NULL for error.
        GError *local = NULL;
        dir = drov_fs_manager_load_dir_at_path(mgr, store_id, version, root_id,
                                               copy, &local);
        if (!dir) {
            // A missing path is an ordinary answer and stays out of the log; other failures are
            // logged.
            if (local->code != FS_ERR_PATH_MISSING)
                g_warning("Failed to get dir for %s.\n", copy);
            // Hands local to the caller, or frees it when error is NULL.
            g_propagate_error(error, local);
            return NULL;
        }
    } else {
        // Without a slash the parent is the root itself, and failing to load it is reported as the
        // general code 500.
        dir = drov_fs_manager_load_dir(mgr, store_id, version, root_id);
        if (!dir) {
            g_warning("Failed to find root dir %s.\n", root_id);
            g_set_error(error, DROV_DOMAIN, FS_ERR_GENERAL, " ");
            return NULL;
        }
    }
    char *id = NULL;
    DrovFsDirent *d = find_entry(dir, base);
    // An entry whose id is malformed is treated as not found.
    if (d && is_object_id_valid(d->id)) {
        id = g_strdup(d->id);
        if (mode)
            *mode = d->mode;
    }
    drov_fs_dir_free(dir);
    return id;
}

// The id of the entry at path when it is a directory (want_dir) or a file.
static char *path_to_id_of_kind(DrovFSManager *mgr, const char *store_id,
                                int version, const char *root_id,
                                const char *path, bool want_dir, GError **error)
{
    // lookup_path_id leaves mode alone when it finds nothing, so it needs a starting value.
    uint32_t mode = 0;
    char *id = drov_fs_manager_lookup_path_id(mgr, store_id, version, root_id,
                                              path, &mode, error);
    bool is_dir = S_ISDIR(mode);
    // An entry of the wrong kind gives NULL with no error set. Whatever is not a directory counts
    // as a file here, symbolic links included.
    if (id && is_dir != want_dir)
        g_clear_pointer(&id, g_free);
    return id;
}

char *drov_fs_manager_path_to_file_id(DrovFSManager *mgr, const char *store_id,
                                      int version, const char *root_id,
                                      const char *path, GError **error)
{
    return path_to_id_of_kind(mgr, store_id, version, root_id, path, false, error);
}

char *drov_fs_manager_path_to_dir_id(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *root_id,
                                     const char *path, GError **error)
{
    return path_to_id_of_kind(mgr, store_id, version, root_id, path, true, error);
}

// The directory holding path's last component; *base points into path.
static DrovFsDir *parent_dir_of(DrovFSManager *mgr, const char *store_id,
                                int version, const char *root_id,
                                const char *path, char **base, GError **error)
{
    // GLib allocates both halves: "/a/b" gives "/a" and "b", and a bare "b" gives "." and "b". The
    // caller has to free *base, also when the result is NULL.
    g_autofree char *dir_path = g_path_get_dirname(path);
    *base = g_path_get_basename(path);
    DrovFsDir *dir;
    // Both "." and "/" stand for the root. This branch sets the error itself, while the other
    // leaves that to load_dir_at_path.
    if (strcmp(dir_path, ".") == 0 || strcmp(dir_path, "/") == 0) {
        dir = drov_fs_manager_load_dir(mgr, store_id, version, root_id);
        if (!dir)
            g_set_error(error, DROV_DOMAIN, FS_ERR_DIR_MISSING,
                        "directory is missing");
    } else {
        dir = drov_fs_manager_load_dir_at_path(mgr, store_id, version, root_id,
                                               dir_path, error);
    }
    if (!dir)
        g_warning("dir %s doesn't exist in repo %.8s.\n", dir_path, store_id);
    return dir;
}

// Returns a copy that the caller frees with drov_fs_dirent_free. NULL with no error set means that
// the parent has no such entry. The root has no entry of its own, so "/" finds nothing.
DrovFsDirent *drov_fs_manager_get_dirent_by_path(DrovFSManager *mgr,
                                                 const char *store_id,
                                                 int version,
                                                 const char *root_id,
                                                 const char *path,
                                                 GError **error)
{
    g_autofree char *base = NULL;
    DrovFsDir *dir = parent_dir_of(mgr, store_id, version, root_id, path,
                                   &base, error);
    if (!dir)
        return NULL;
    DrovFsDirent *d = find_entry(dir, base);
    DrovFsDirent *copy = d ? drov_fs_dirent_dup(d) : NULL;
    drov_fs_dir_free(dir);
    return copy;
}

// Walks depth first below dent. func is called for regular files; subdirectories are entered
// without a call of their own, and other kinds are passed over.
static int traverse_dir_entries(DrovFSManager *mgr, const char *store_id,
                                int version, const char *path,
                                DrovFsDirent *dent, TraversePathFunc func,
                                void *user_data)
{
    DrovFsDir *dir = drov_fs_manager_load_dir(mgr, store_id, version, dent->id);
    if (!dir) {
        g_warning("get drovdir %s:%s failed\n", store_id, dent->id);
        return -1;
    }
    int ret = 0;
    // The first failure ends the loop through ret, so the directory is still freed on the way out.
    for (GList *p = dir->entries; p && ret == 0; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        // Builds the path handed to func: "docs" and "a.txt" give "docs/a.txt". The string is
        // freed after each entry, so func must copy it to keep it.
        g_autofree char *sub = g_strconcat(path, "/", d->name, NULL);
        if (S_ISREG(d->mode)) {
            gboolean stop = FALSE;
            if (!func(mgr, sub, d, user_data, &stop))
                ret = -1;
        } else if (S_ISDIR(d->mode)) {
            ret = traverse_dir_entries(mgr, store_id, version, sub, d, func,
                                       user_data);
        }
    }
    drov_fs_dir_free(dir);
    return ret;
}

// func sees the entry at path first, whatever its kind. If it sets stop there and returns TRUE,
// nothing below is visited and the result is 0; returning FALSE gives -1.
int drov_fs_manager_traverse_path(DrovFSManager *mgr, const char *store_id,
                                  int version, const char *root_id,
                                  const char *path, TraversePathFunc func,
                                  void *user_data)
{
    DrovFsDirent *dent = drov_fs_manager_get_dirent_by_path(
        mgr, store_id, version, root_id, path, NULL);
    if (!dent) {
        g_warning("Failed to get dirent for %.8s:%s.\n", store_id, path);
        return -1;
    }
    gboolean stop = FALSE;
    int ret = 0;
    if (!func(mgr, path, dent, user_data, &stop))
        ret = -1;
    else if (!stop && S_ISDIR(dent->mode))
        ret = traverse_dir_entries(mgr, store_id, version, path, dent, func,
                                   user_data);
    drov_fs_dirent_free(dent);
    return ret;
}

/* ---- whole-tree walks ---- */

namespace {

// The arguments that stay the same through the recursion. The pointers are borrowed and need to
// last only for the one call of drov_fs_manager_traverse_tree.
struct TreeWalk {
    DrovFSManager *mgr;
    const char *store_id;
    int version;
    TraverseFSTreeFunc func;
    void *user_data;
    gboolean skip_errors;
};

// Reports a directory before loading it, so func hears of directories that then turn out to be
// unreadable. An object reached by two paths is reported twice. With skip_errors set, neither a
// failing func nor an unreadable directory gives -1.
int walk_dir(TreeWalk *w, const char *dir_id)
{
    gboolean stop = FALSE;
    if (!w->func(w->mgr, w->store_id, w->version, dir_id,
                 DROV_METADATA_TYPE_DIR, w->user_data, &stop) &&
        !w->skip_errors)
        return -1;
    // Stop prunes this directory only: returning 0 lets the parent go on with its next entry.
    if (stop)
        return 0;
    DrovFsDir *dir = drov_fs_manager_load_dir(w->mgr, w->store_id, w->version,
                                              dir_id);
    if (!dir)
        return w->skip_errors ? 0 : -1;
    int ret = 0;
    for (GList *p = dir->entries; p && ret == 0; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        // Empty files are left out, but an empty directory is still reported, since walk_dir calls
        // func before looking inside.
        if (S_ISDIR(d->mode)) {
            ret = walk_dir(w, d->id);
        } else if (strcmp(d->id, DROV_EMPTY_OBJECT_ID) != 0) {
            gboolean s = FALSE;
            if (!w->func(w->mgr, w->store_id, w->version, d->id,
                         DROV_METADATA_TYPE_FILE, w->user_data, &s) &&
                !w->skip_errors)
                ret = -1;
        }
    }
    drov_fs_dir_free(dir);
    return ret;
}

}  // namespace

int drov_fs_manager_traverse_tree(DrovFSManager *mgr, const char *store_id,
                                  int version, const char *root_id,
                                  TraverseFSTreeFunc func, void *user_data,
                                  gboolean skip_errors)
{
    TreeWalk w{mgr, store_id, version, func, user_data, skip_errors};
    return walk_dir(&w, root_id);
}

// Counts every entry that is not a directory, empty files included. Two files beside a
// subdirectory holding three give 5.
int drov_fs_manager_count_fs_files(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *dir_id)
{
    if (strcmp(dir_id, DROV_EMPTY_OBJECT_ID) == 0)
        return 0;
    DrovFsDir *dir = drov_fs_manager_load_dir(mgr, store_id, version, dir_id);
    if (!dir)
        return -1;
    int count = 0;
    // A count of -1 marks a failure: it ends the loop and passes up through each level, so a
    // partial count is not returned.
    for (GList *p = dir->entries; p && count >= 0; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        if (!S_ISDIR(d->mode)) {
            count++;
            continue;
        }
        int sub = drov_fs_manager_count_fs_files(mgr, store_id, version, d->id);
        count = sub < 0 ? -1 : count + sub;
    }
    drov_fs_dir_free(dir);
    return count;
}

// Returns -1 when the size cannot be read. Directories recurse through
// drov_fs_manager_get_fs_size.
static gint64 entry_size(DrovFSManager *mgr, const char *store_id, int version,
                         DrovFsDirent *d)
{
    if (S_ISDIR(d->mode))
        return drov_fs_manager_get_fs_size(mgr, store_id, version, d->id);
    // From version 1 on the entry itself carries the size. For version 0 the file object has to be
    // loaded, which costs a read for each non-empty file.
    if (version > 0)
        return d->size;
    DrovFsFile *f = drov_fs_manager_get_file(mgr, store_id, version, d->id);
    if (!f)
        return -1;
    // The size is copied out first because the unref may free the object.
    gint64 size = f->file_size;
    drov_fs_file_unref(f);
    return size;
}

// Adds up file sizes, not disk use: content listed twice counts twice. Files of 100 and 50 bytes
// beside a subdirectory of 30 give 180. One unreadable object makes the whole result -1.
gint64 drov_fs_manager_get_fs_size(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *dir_id)
{
    if (strcmp(dir_id, DROV_EMPTY_OBJECT_ID) == 0)
        return 0;
    DrovFsDir *dir = drov_fs_manager_load_dir(mgr, store_id, version, dir_id);
    if (!dir)
        return -1;
    gint64 total = 0;
    for (GList *p = dir->entries; p && total >= 0; p = p->next) {
        gint64 s = entry_size(mgr, store_id, version,
                              static_cast<DrovFsDirent *>(p->data));
        total = s < 0 ? -1 : total + s;
    }
    drov_fs_dir_free(dir);
    return total;
}
