// Where a new library may go: the checks of a worktree path against the
// daemon's own folders, other libraries and unfinished clones, and the
// default folder of a download.
#include <string.h>

#include <string>

#include "common/utils/file-access.h"
#include "common/utils/paths.h"
#include "clone-mgr-priv.h"
#include "repo-mgr.h"
#include "rpc-errors.h"
#include "session.h"

namespace {

// Runs of "/" and "\" become one "/", trailing ones go.
std::string normalise(const char *path)
{
    // "a//b\" becomes "a/b". This works on the text alone: "..", links and letter case are not
    // resolved, and an empty path stays empty.
    std::string out;
    for (const char *p = path; *p; p++) {
        bool sep = *p == '/' || *p == '\\';
        if (sep && !out.empty() && out.back() == '/')
            continue;
        out += sep ? '/' : *p;
    }
    // The size test keeps the root "/" from being trimmed to nothing.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// a equals b or lies inside it.
bool inside(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    // The character after the prefix must be a separator: "/a/b/c" lies in "/a/b", but "/a/bc"
    // does not. The root already ends in its slash, so it needs its own case.
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 &&
           (a[b.size()] == '/' || b == "/");
}

bool related(const char *x, const char *y)
{
    // An unset path conflicts with nothing.
    if (!x || !y)
        return false;
    std::string a = normalise(x), b = normalise(y);
    return inside(a, b) || inside(b, a);
}

}  // namespace

gboolean clone_task_is_running(const DrovCloneTask *t)
{
    // Every state but these two counts, so a newly added state holds its worktree until it is
    // listed here.
    return t->state != CLONE_STATE_DONE && t->state != CLONE_STATE_CANCELED;
}

// Returns 1 when the path is free and 0 with error set on a conflict, unlike the 0 and -1 of
// clone_check_folder_name.
int clone_check_worktree_path(DrovCloneManager *mgr, const char *path, GError **error)
{
    DrovikSession *s = mgr->session;
    std::string p = normalise(path);
    // The test against worktree_dir goes one way only, since libraries may be placed inside it.
    // With "/u/D", the path "/u/D/x" passes, while "/u/D" and "/u" are refused.
    if (related(path, s->drov_dir) || related(path, s->config_dir) ||
        inside(normalise(s->worktree_dir), p)) {
        g_warning("Worktree path conflicts with drovik system path.\n");
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Worktree conflicts system path");
        return 0;
    }
    GList *repos = drov_repo_manager_get_repo_list(s->repo_mgr, -1, -1);
    int ok = 1;
    // A conflict ends the loop through ok instead of returning at once, so that the list is still
    // freed.
    for (GList *l = repos; l && ok; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        if (related(path, repo->worktree)) {
            g_warning("Worktree path conflict with repo %s.\n", repo->name);
            drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Worktree conflicts existing repo");
            ok = 0;
        }
    }
    g_list_free(repos);
    if (!ok)
        return 0;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, mgr->tasks);
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        DrovCloneTask *t = (DrovCloneTask *)value;
        if (clone_task_is_running(t) && related(path, t->worktree)) {
            g_warning("Worktree path conflict with clone %.8s.\n", t->repo_id);
            drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Worktree conflicts existing repo");
            return 0;
        }
    }
    return 1;
}

// Compares whole strings without normalising them, so a folder inside or around a worktree is not
// in use here. The path must be spelled as the worktree was stored.
gboolean clone_worktree_in_use(DrovCloneManager *mgr, const char *path)
{
    GList *repos = drov_repo_manager_get_repo_list(mgr->session->repo_mgr, -1, -1);
    gboolean used = FALSE;
    for (GList *l = repos; l && !used; l = l->next)
        used = g_strcmp0(((DrovRepo *)l->data)->worktree, path) == 0;
    g_list_free(repos);
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, mgr->tasks);
    while (!used && g_hash_table_iter_next(&it, NULL, &value)) {
        DrovCloneTask *t = (DrovCloneTask *)value;
        used = clone_task_is_running(t) && g_strcmp0(t->worktree, path) == 0;
    }
    return used;
}

int clone_check_folder_name(const char *name, GError **error)
{
    // Stays -1 for a NULL name or one refused only for its '/', which selects the second message.
    int kind = -1;
    if (name && !check_path_invalid_on_windows(name, &kind) && !strchr(name, '/'))
        return 0;
    drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "%s",
                         kind == 0 ? "Library name ends with space or period character"
                                   : "Library name contains invalid characters such as "
                                     "':', '*', '|', '?'");
    return -1;
}

// Picks a path without creating it; the caller frees the result. An existing folder that no
// library or running clone uses is taken as it is.
char *clone_gen_default_worktree(DrovCloneManager *mgr, const char *parent, const char *name,
                                 GError **error)
{
    if (clone_check_folder_name(name, error) < 0)
        return NULL;
    std::string base = normalise((std::string(parent) + "/" + name).c_str());
    if (!drov_path_exists(base.c_str()) ||
        (drov_file_test(base.c_str(), G_FILE_TEST_IS_DIR) &&
         !clone_worktree_in_use(mgr, base.c_str())))
        return g_strdup(base.c_str());
    for (int i = 1;; i++) {
        // Numbered names must not exist at all, not even as an unused folder: with "Notes" in use
        // and "Notes-1" present, the result is "Notes-2".
        char *candidate = g_strdup_printf("%s-%d", base.c_str(), i);
        if (!drov_path_exists(candidate))
            return candidate;
        g_free(candidate);
    }
}
