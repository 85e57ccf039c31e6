// Names that differ from the on-disk name only in case. This matters on
// case-folding file systems, where the two name the same file.
#include "common/utils/paths.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <string.h>

namespace {

// The name stored on disk for full_path's last component, matched ignoring
// case; NULL when the parent cannot be listed.
char *on_disk_name(const char *full_path)
{
    g_autofree char *dir = g_path_get_dirname(full_path);
    g_autofree char *base = g_path_get_basename(full_path);
    DrovDir *d = drov_dir_open(dir);
    if (!d) {
        g_warning("Checkinng path case, opendir failed %s: %s.\n", dir,
                  g_strerror(errno));
        return NULL;
    }
    char *found = NULL;
    const char *name;
    while ((name = drov_dir_next(d, NULL)) != NULL) {
        if (strcmp(name, base) == 0) {
            g_free(found);
            found = g_strdup(name);
            break;  // an exact match is the name itself
        }
        if (!found && g_ascii_strcasecmp(name, base) == 0)
            found = g_strdup(name);
    }
    drov_dir_close(d);
    return found;
}

gboolean check_case_conflict(const char *worktree, const char *path,
                             char **conflict_path, GHashTable *checked)
{
    if (!path || !*path || strcmp(path, ".") == 0 ||
        g_hash_table_contains(checked, path))
        return FALSE;

    g_autofree char *full = g_build_filename(worktree, path, NULL);
    g_autofree char *parent = g_path_get_dirname(path);
    if (drov_path_exists(full)) {
        g_autofree char *name = on_disk_name(full);
        if (!name)
            return FALSE;
        g_autofree char *base = g_path_get_basename(path);
        if (strcmp(name, base) != 0 && g_ascii_strcasecmp(name, base) == 0) {
            if (conflict_path)
                *conflict_path = g_strdup(path);
            return TRUE;
        }
    }
    if (check_case_conflict(worktree, parent, conflict_path, checked))
        return TRUE;
    if (*parent && strcmp(parent, ".") != 0)
        g_hash_table_add(checked, g_strdup(parent));
    return FALSE;
}

} // namespace

gboolean check_case_conflict_on_disk(const char *worktree, const char *path,
                                     char **conflict_path,
                                     GHashTable *no_conflict_paths)
{
    if (strlen(path) >= DROV_PATH_MAX)
        return FALSE;
    if (check_case_conflict(worktree, path, conflict_path, no_conflict_paths))
        return TRUE;
    g_hash_table_add(no_conflict_paths, g_strdup(path));
    return FALSE;
}
