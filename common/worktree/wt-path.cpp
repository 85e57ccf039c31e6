// Keeping worktree operations inside the worktree.
#include "common/worktree/wt-path.h"
#include "common/utils/file-access.h"
#include "common/utils/paths.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

gboolean wt_name_is_safe(const char *name)
{
    return name && drov_name_is_component(name, strlen(name));
}

gboolean wt_relpath_is_safe(const char *path)
{
    if (!path || !*path || path[0] == '/')
        return FALSE;
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    for (int i = 0; parts[i]; i++)
        if (!wt_name_is_safe(parts[i]))
            return FALSE;
    return TRUE;
}

namespace {

// wt_check_inside; when last is given, it also gets the lstat of the last
// component and *err 0, or *err the errno of the first lstat that failed
// (ENOENT: nothing is at the path). unchecked: the trailing components
// left unchecked (0 none, 1 the last, 2 the last and its folder).
int check_inside(const char *worktree, const char *relpath, int unchecked,
                 struct stat *last, int *err)
{
    if (!wt_relpath_is_safe(relpath)) {
        g_warning("Refusing unsafe worktree path \"%s\".\n", relpath ? relpath : "");
        errno = EINVAL;
        return -1;
    }
    g_autoptr(GString) cur = g_string_new(worktree);
    g_auto(GStrv) parts = g_strsplit(relpath, "/", -1);
    int n = (int)g_strv_length(parts);
    for (int i = 0; i < n - unchecked; i++) {
        g_string_append_c(cur, '/');
        g_string_append(cur, parts[i]);
        struct stat st;
        if (drov_lstat(cur->str, &st) < 0) {
            if (err)
                *err = errno;
            return 0;
        }
        if (S_ISLNK(st.st_mode) && (parts[i + 1] || !last)) {
            g_warning("Refusing to follow symbolic link %s in worktree.\n", cur->str);
            errno = ELOOP;
            return -1;
        }
        if (!parts[i + 1] && last) {
            *last = st;
            *err = 0;
        }
    }
    return 0;
}

}  // namespace

int wt_check_inside(const char *worktree, const char *relpath,
                    gboolean check_last)
{
    return check_inside(worktree, relpath, check_last ? 0 : 1, NULL, NULL);
}

char *wt_inside_path(const char *worktree, const char *relpath,
                     gboolean check_last)
{
    if (wt_check_inside(worktree, relpath, check_last) < 0)
        return NULL;
    return g_strconcat(worktree, "/", relpath, NULL);
}

char *wt_inside_path_lstat(const char *worktree, const char *relpath,
                           struct stat *st, int *err)
{
    if (check_inside(worktree, relpath, 0, st, err) < 0)
        return NULL;
    return g_strconcat(worktree, "/", relpath, NULL);
}

char *wt_inside_path_but_folder(const char *worktree, const char *relpath,
                                gboolean *folder_left)
{
    // The worktree itself is never checked: a file at its top has no
    // folder to leave.
    *folder_left = relpath && strchr(relpath, '/') != NULL;
    if (check_inside(worktree, relpath, *folder_left ? 2 : 1, NULL, NULL) < 0)
        return NULL;
    return g_strconcat(worktree, "/", relpath, NULL);
}

int wt_check_folder(const char *path)
{
    g_autofree char *folder = g_path_get_dirname(path);
    struct stat st;
    // What cannot be looked at fails the open that follows on its own.
    if (drov_lstat(folder, &st) < 0 || !S_ISLNK(st.st_mode))
        return 0;
    g_warning("Refusing to follow symbolic link %s in worktree.\n", folder);
    errno = ELOOP;
    return -1;
}

char *wt_clean_modifier(const char *modifier)
{
    if (!modifier)
        return NULL;
    g_autofree char *valid = g_utf8_make_valid(modifier, -1);
    GString *out = g_string_new(NULL);
    for (const char *p = valid; *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        const char *next = g_utf8_next_char(p);
        if (out->len + (next - p) > 64)
            break;
        if (c == '/' || c == '\\' || g_unichar_iscntrl(c))
            g_string_append_c(out, '_');
        else
            g_string_append_len(out, p, next - p);
    }
    return g_string_free(out, FALSE);
}
