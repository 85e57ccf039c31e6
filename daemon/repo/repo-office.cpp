// Office documents locked on the server while an office program has them
// open: the lock file "~$name" beside the document tells.
#include "repo-threads.h"

#include <string.h>

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/text.h"
#include "common/worktree/wt-path.h"
#include "repo-hooks.h"
#include "repo-scan.h"
#include "session.h"

namespace {

// Passed through the directory walk as its data: wanted is borrowed from the caller, found is a
// copy the caller must free, or NULL when nothing matched.
struct ShortenedName {
    const char *wanted;  // the lock file's name without "~$"
    char *found;
};

// Word processors shorten a long document name by its first two
// characters in the lock file's name.
int match_shortened(const char *, const char *name, void *data, gboolean *)
{
    ShortenedName *m = (ShortenedName *)data;
    // With the lock file "~$port.docx", wanted is "port.docx" and "report.docx" matches from its
    // third character on. The lock file's own name would match the same way, so names starting
    // with "~$" are passed over.
    if (strlen(name) >= 2 && !g_str_has_prefix(name, "~$") && strcmp(name + 2, m->wanted) == 0) {
        // A further match replaces the earlier one, whose copy is freed here.
        g_free(m->found);
        m->found = g_strdup(name);
    }
    return 0;
}

gboolean is_regular_file(const char *worktree, const char *path)
{
    g_autofree char *full = wt_inside_path(worktree, path, TRUE);
    struct stat st;
    return full && drov_stat(full, &st) == 0 && S_ISREG(st.st_mode);
}

// Without a hook a file counts as unlocked: a lock request then goes ahead, and an unlock request
// ends at its state check.
int lock_state(DrovRepoManager *mgr, const char *repo_id, const char *path)
{
    DrovRepoHooks *h = &mgr->hooks;
    return h->lock_state ? h->lock_state(h->data, repo_id, path) : REPO_LOCK_NONE;
}

}  // namespace

// Gives a new path relative to the worktree, or NULL when path is no lock file or its document is
// not found. The exact name is tried before the directory is searched for a shortened one.
char *find_office_file_path(DrovRepoManager *mgr, const char *worktree, const char *path)
{
    if (!mgr->office_regex || !g_regex_match(mgr->office_regex, path, (GRegexMatchFlags)0, NULL))
        return NULL;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (!g_str_has_prefix(name, "~$"))
        return NULL;
    // For "docs/~$a.docx" dir is "docs" and doc "docs/a.docx". At the top of the worktree dir is
    // empty, and the joins below leave out the slash so that the result stays relative.
    g_autofree char *dir = slash ? g_strndup(path, slash - path) : g_strdup("");
    g_autofree char *doc = *dir ? g_strconcat(dir, "/", name + 2, NULL) : g_strdup(name + 2);
    if (is_regular_file(worktree, doc))
        return g_steal_pointer(&doc);
    g_autofree char *full_dir = *dir ? g_strconcat(worktree, "/", dir, NULL) : g_strdup(worktree);
    ShortenedName m = {name + 2, NULL};
    drov_traverse_directory(full_dir, match_shortened, &m);
    if (!m.found)
        return NULL;
    char *found = *dir ? g_strconcat(dir, "/", m.found, NULL) : g_strdup(m.found);
    g_free(m.found);
    return found;
}

void office_lock_request_free(OfficeLockRequest *req)
{
    if (!req)
        return;
    g_free(req->path);
    g_free(req);
}

// The strings are copied, so the caller's may go at once; the request itself then belongs to
// whoever takes it off the queue.
void repo_queue_office_lock(DrovRepoManager *mgr, const char *repo_id, const char *path,
                            gboolean lock)
{
    OfficeLockRequest *req = g_new0(OfficeLockRequest, 1);
    drov_bounded_copy(req->repo_id, repo_id, sizeof(req->repo_id));
    req->path = g_strdup(path);
    req->lock = lock;
    g_async_queue_push(mgr->lock_office_job_queue, req);
}

// Conditions are checked when the request is handled, as the library, the file or the setting may
// have changed while it was queued. The request is not freed here.
void repo_handle_office_request(DrovRepoManager *mgr, OfficeLockRequest *req)
{
    if (!wt_relpath_is_safe(req->path))
        return;
    // Only locking depends on the setting, so locks taken before it was turned off can still be
    // released.
    if (req->lock && !mgr->session->auto_lock_file)
        return;
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, req->repo_id);
    if (!repo || !repo->worktree || !is_regular_file(repo->worktree, req->path))
        return;
    RepoServer server = {repo->effective_host, repo->token, repo->use_fileserver_port};
    RepoServerOps *ops = &mgr->server;
    if (req->lock) {
        g_message("Auto lock file %s/%s\n", repo->name, req->path);
        if (lock_state(mgr, repo->id, req->path) != REPO_LOCK_NONE)
            return;
        if (!ops->lock_file || ops->lock_file(ops->data, &server, repo->id, req->path) < 0) {
            g_warning("Failed to lock %s in repo %.8s on server.\n", req->path, repo->id);
            return;
        }
        // The lock is recorded locally only once the server has accepted it.
        if (mgr->hooks.set_auto_lock)
            mgr->hooks.set_auto_lock(mgr->hooks.data, repo->id, req->path);
        return;
    }
    g_message("Auto unlock file %s/%s\n", repo->name, req->path);
    // Only a lock taken automatically is released; one in any other state stays.
    if (lock_state(mgr, repo->id, req->path) != REPO_LOCK_BY_ME_AUTO)
        return;
    if (!ops->unlock_file || ops->unlock_file(ops->data, &server, repo->id, req->path) < 0) {
        g_warning("Failed to unlock %s in repo %.8s on server.\n", req->path, repo->id);
        return;
    }
    if (mgr->hooks.remove_lock)
        mgr->hooks.remove_lock(mgr->hooks.data, repo->id, req->path);
}
