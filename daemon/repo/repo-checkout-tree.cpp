// Listing the server's tree for a checkout: an added folder becomes its
// files and empty folders, within the tree bounds, and a tree the server
// sent incomplete or malformed is told apart from a local failure.
#include <string.h>

#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/diff.h"
#include "repo-checkout-priv.h"
#include "session.h"
#include "sync-error.h"
#include "tree-bounds.h"

namespace {

// One walk down an added folder. The path holds the folder being listed
// and a '/'; each level appends its name and cuts it off again, so that
// the walk holds one path, not one per level.
struct TreeWalk {
    CheckoutContext *ctx;
    GString *path;
    int depth;   // levels of the folder being listed
    GList *out;  // prepended
};

int refuse_tree(CheckoutContext *ctx, int error)
{
    repo_checkout_task_set_error(ctx->task, error);
    return REPO_CHECKOUT_REFUSED;
}

// Counts one listed path against the bound.
int count_listed(CheckoutContext *ctx)
{
    if (++ctx->listed <= tree_bounds_max_entries())
        return REPO_CHECKOUT_DONE;
    g_warning("The server's tree of repo %.8s lists more than %" G_GINT64_FORMAT
              " paths; it is not checked out.\n", ctx->repo_id, tree_bounds_max_entries());
    return refuse_tree(ctx, SYNC_ERR_TOO_MANY_FILES_TO_SYNC);
}

// Whether a folder at depth may be listed: not canceled, within the depth
// bound; a result code.
int may_list(CheckoutContext *ctx, int depth)
{
    if (repo_checkout_task_canceled(ctx->task))
        return REPO_CHECKOUT_CANCELED;
    if (depth < tree_bounds_max_depth())
        return REPO_CHECKOUT_DONE;
    g_warning("The server's tree of repo %.8s is more than %d folders deep; it is not "
              "checked out.\n", ctx->repo_id, tree_bounds_max_depth());
    return refuse_tree(ctx, SYNC_ERR_SERVER);
}

gboolean leads_down(const DrovFsDirent *dent)
{
    return S_ISDIR(dent->mode) && strcmp(dent->id, DROV_EMPTY_OBJECT_ID) != 0;
}

// A file or empty folder in the folder at prefix (its path and a '/') as
// the checkout's entry; NULL for a path that is neither, which is skipped
// with its error.
DiffEntry *listed_entry(CheckoutContext *ctx, DrovFsDirent *dent, const char *prefix)
{
    if (!S_ISDIR(dent->mode) && !S_ISREG(dent->mode)) {
        g_autofree char *path = g_strconcat(prefix, dent->name, NULL);
        checkout_skip_entry(ctx, path);
        return NULL;
    }
    char status = S_ISDIR(dent->mode) ? DIFF_STATUS_DIR_ADDED : DIFF_STATUS_ADDED;
    return diff_entry_new_from_dirent(DIFF_TYPE_COMMITS, status, dent, prefix);
}

int walk_dir(TreeWalk *w, const char *dir_id);

// Folders count as well: a tree of folders that hold nothing else costs a
// load per folder.
int walk_entry(TreeWalk *w, DrovFsDirent *dent)
{
    int ret = count_listed(w->ctx);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    if (leads_down(dent)) {
        gsize len = w->path->len;
        g_string_append(w->path, dent->name);
        g_string_append_c(w->path, '/');
        ret = walk_dir(w, dent->id);
        g_string_truncate(w->path, len);
        return ret;
    }
    if (DiffEntry *de = listed_entry(w->ctx, dent, w->path->str))
        w->out = g_list_prepend(w->out, de);
    return REPO_CHECKOUT_DONE;
}

int walk_dir(TreeWalk *w, const char *dir_id)
{
    CheckoutContext *ctx = w->ctx;
    int ret = may_list(ctx, w->depth);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    DrovFsDir *dir = drov_fs_manager_load_dir(ctx->mgr->session->fs_mgr, ctx->repo_id,
                                              ctx->version, dir_id);
    if (!dir)
        return checkout_dir_failure(ctx, dir_id);
    w->depth++;
    for (GList *l = dir->entries; l && ret == REPO_CHECKOUT_DONE; l = l->next)
        ret = walk_entry(w, (DrovFsDirent *)l->data);
    w->depth--;
    drov_fs_dir_free(dir);
    return ret;
}

// A folder of a clone's tree still to list: its path below the root with
// a '/' after it ("" for the root).
struct PendingDir {
    char id[41];
    char *path;
    int depth;
};

void pending_dir_free(gpointer data)
{
    auto *p = (PendingDir *)data;
    g_free(p->path);
    g_free(p);
}

void push_pending(GPtrArray *stack, const char *id, char *path, int depth)
{
    PendingDir *p = g_new0(PendingDir, 1);
    g_strlcpy(p->id, id, sizeof(p->id));
    p->path = path;
    p->depth = depth;
    g_ptr_array_add(stack, p);
}

// Lists one folder once it is stored: its files and empty folders go to
// take, its other folders onto the stack.
int list_arrived_dir(CheckoutContext *ctx, PendingDir *p, GPtrArray *stack,
                     CheckoutEntrySink take, void *data)
{
    RepoCheckoutTask *task = ctx->task;
    int ret = may_list(ctx, p->depth);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    DrovFsParsed got = {};
    if (repo_checkout_task_wait_object(task, p->id, &got) < 0)
        return repo_checkout_task_canceled(task) ? REPO_CHECKOUT_CANCELED : REPO_CHECKOUT_FAILED;
    // The folder as the download parsed it, else read back.
    DrovFsDir *dir = got.dir;
    got.dir = NULL;
    drov_fs_parsed_clear(&got);  // a file object where the listing had a folder
    if (!dir)
        dir = drov_fs_manager_load_dir(ctx->mgr->session->fs_mgr, ctx->repo_id, ctx->version,
                                       p->id);
    if (!dir)
        return checkout_dir_failure(ctx, p->id);
    for (GList *l = dir->entries; l && ret == REPO_CHECKOUT_DONE; l = l->next) {
        auto *dent = (DrovFsDirent *)l->data;
        ret = count_listed(ctx);
        if (ret != REPO_CHECKOUT_DONE)
            break;
        if (leads_down(dent))
            push_pending(stack, dent->id, g_strconcat(p->path, dent->name, "/", NULL),
                         p->depth + 1);
        else if (DiffEntry *de = listed_entry(ctx, dent, p->path))
            take(ctx, de, data);
    }
    drov_fs_dir_free(dir);
    return ret;
}

int levels_of(const char *path)
{
    int n = 1;
    for (const char *p = path; *p; p++)
        n += *p == '/';
    return n;
}

}  // namespace

void checkout_skip_entry(CheckoutContext *ctx, const char *path)
{
    g_message("%s in repo %.8s is neither file nor folder; it is not checked out.\n", path,
              ctx->repo_id);
    checkout_error(ctx, path, SYNC_ERR_PATH_INVALID);
}

int checkout_dir_failure(CheckoutContext *ctx, const char *dir_id)
{
    // Every object of the remote tree came from the server and was checked
    // against its id on arrival: one that is not stored, or is stored whole
    // but is no folder, is the server's fault; one that cannot be read is
    // the local store's.
    DrovFSManager *fs = ctx->mgr->session->fs_mgr;
    gboolean io_error = FALSE;
    if (drov_fs_manager_has_object(fs, ctx->repo_id, ctx->version, dir_id) &&
        (!drov_fs_manager_verify_object(fs, ctx->repo_id, ctx->version, dir_id, TRUE,
                                        &io_error) ||
         io_error))
        return REPO_CHECKOUT_FAILED;
    g_warning("The server's tree of repo %.8s names folder %s, which it did not send or which "
              "is no folder.\n", ctx->repo_id, dir_id);
    return refuse_tree(ctx, SYNC_ERR_SERVER);
}

int checkout_list_dir(CheckoutContext *ctx, const char *dir_id, const char *path, GList **out)
{
    TreeWalk w = {ctx, g_string_new(path), levels_of(path), NULL};
    g_string_append_c(w.path, '/');
    int ret = walk_dir(&w, dir_id);
    g_string_free(w.path, TRUE);
    *out = g_list_concat(w.out, *out);
    return ret;
}

int checkout_walk_arriving_tree(CheckoutContext *ctx, const char *root_id,
                                CheckoutEntrySink take, void *data)
{
    GPtrArray *stack = g_ptr_array_new_with_free_func(pending_dir_free);
    push_pending(stack, root_id, g_strdup(""), 0);
    int ret = REPO_CHECKOUT_DONE;
    while (ret == REPO_CHECKOUT_DONE && stack->len > 0) {
        auto *p = (PendingDir *)g_ptr_array_steal_index(stack, stack->len - 1);
        ret = list_arrived_dir(ctx, p, stack, take, data);
        pending_dir_free(p);
    }
    g_ptr_array_unref(stack);
    return ret;
}

int checkout_expand_added_dirs(CheckoutContext *ctx)
{
    ctx->listed = g_list_length(ctx->results);
    GList *added = NULL;
    int ret = REPO_CHECKOUT_DONE;
    for (GList *l = ctx->results; l && ret == REPO_CHECKOUT_DONE;) {
        GList *next = l->next;
        DiffEntry *de = (DiffEntry *)l->data;
        char id[41];
        drov_bytes_to_hex(de->sha1, 20, id);
        if (de->status == DIFF_STATUS_DIR_ADDED && strcmp(id, DROV_EMPTY_OBJECT_ID) != 0) {
            ret = checkout_list_dir(ctx, id, de->name, &added);
            ctx->results = g_list_delete_link(ctx->results, l);
            diff_entry_free(de);
        }
        l = next;
    }
    ctx->results = g_list_concat(ctx->results, g_list_reverse(added));
    return ret;
}
