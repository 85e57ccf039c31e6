// Renames between copies of one content: which copy the server moved.
#include "repo-checkout-priv.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-path.h"
#include "repo-ignore.h"

namespace {

// The look for a new file below a folder visits at most this many
// entries; a folder holding more counts as holding local work, which
// keeps the pairing as it is (the user's side of the doubt).
const int kNewFileLookMax = 20000;

// The entry's file holds work the server lacks: content of a local commit
// not uploaded yet, or an edit not committed yet.
gboolean entry_holds_local_work(CheckoutContext *ctx, const IndexEntry *ce)
{
    if (index_entry_is_dir(ce))
        return FALSE;
    if (checkout_entry_is_local(ctx, ce))
        return TRUE;
    g_autofree char *full = wt_inside_path(ctx->worktree, ce->name, TRUE);
    struct stat st;
    return full && drov_stat(full, &st) == 0 && !checkout_entry_unchanged(ctx, ce, full, &st);
}

struct NewFileLook {
    CheckoutContext *ctx;
    const char *rel;  // the folder being listed, relative to the worktree
    GQueue folders;   // relative paths of the folders still to list
    int left;         // entries still to visit
    gboolean found;
};

int look_at_entry(const char *dir, const char *name, void *data, gboolean *stop)
{
    NewFileLook *l = (NewFileLook *)data;
    if (--l->left < 0) {
        l->found = *stop = TRUE;
        return 0;
    }
    // What the ignore rules leave out is never synced: no work to keep.
    if (should_ignore_file(dir, name, l->ctx->ignore))
        return 0;
    g_autofree char *rel = g_strconcat(l->rel, "/", name, NULL);
    g_autofree char *full = g_strconcat(dir, "/", name, NULL);
    struct stat st;
    if (drov_stat(full, &st) < 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        g_queue_push_tail(&l->folders, g_steal_pointer(&rel));
    else if (S_ISREG(st.st_mode) && !index_lookup_entry(l->ctx->index, rel, l->ctx->folds_case))
        l->found = *stop = TRUE;
    return 0;
}

// A file below the folder at path that no commit has taken yet (the index
// lacks it): the user made it since the last commit.
gboolean holds_new_file(CheckoutContext *ctx, const char *path)
{
    NewFileLook look = {ctx, NULL, G_QUEUE_INIT, kNewFileLookMax, FALSE};
    g_queue_push_tail(&look.folders, g_strdup(path));
    while (!look.found && !g_queue_is_empty(&look.folders)) {
        g_autofree char *rel = (char *)g_queue_pop_head(&look.folders);
        g_autofree char *full = wt_inside_path(ctx->worktree, rel, TRUE);
        look.rel = rel;
        if (full)
            drov_traverse_directory(full, look_at_entry, &look);
    }
    g_queue_clear_full(&look.folders, g_free);
    return look.found;
}

struct WorkLook {
    CheckoutContext *ctx;
    gboolean found;
};

void look_for_local_work(IndexEntry *ce, void *data)
{
    WorkLook *w = (WorkLook *)data;
    if (!w->found && entry_holds_local_work(w->ctx, ce))
        w->found = TRUE;
}

// The file at path, or one below the folder at path, holds local work: an
// edit, content not uploaded yet, or (in a folder) a file never committed.
gboolean holds_local_work(CheckoutContext *ctx, const char *path, gboolean is_dir)
{
    WorkLook look = {ctx, FALSE};
    index_for_path(ctx->index, path, look_for_local_work, &look);
    return look.found || (is_dir && holds_new_file(ctx, path));
}

typedef std::unordered_multimap<std::string, DiffEntry *> DeletionsById;

// Many deleted files of one content, each with local work, would make the
// look quadratic: past this many candidates the pairing stays as it is.
const int kCopyCandidates = 64;

std::string id_key(const DiffEntry *de)
{
    return std::string((const char *)de->sha1, 20);
}

// A deletion of ren's content that fits its new name as well as its old
// name does, and whose path holds no local work; NULL when none.
DiffEntry *equal_untouched_copy(CheckoutContext *ctx, const DeletionsById &deleted,
                                const DiffEntry *ren, char del_status)
{
    gboolean is_dir = del_status == DIFF_STATUS_DIR_DELETED;
    int fit = diff_rename_fit(ren->name, ren->new_name);
    auto [from, to] = deleted.equal_range(id_key(ren));
    gboolean ren_checked = FALSE;
    int seen = 0;
    for (auto it = from; it != to && seen < kCopyCandidates; ++it, seen++) {
        DiffEntry *del = it->second;
        if (del->status != del_status || diff_rename_fit(del->name, ren->new_name) != fit)
            continue;
        // Only once a twin is found, as it rarely is: the look for local
        // work stats the files and walks the folder on disk.
        if (!ren_checked && !holds_local_work(ctx, ren->name, is_dir))
            return NULL;
        ren_checked = TRUE;
        if (!holds_local_work(ctx, del->name, is_dir))
            return del;
    }
    return NULL;
}

}  // namespace

// Two copies of one content (a folder both sides renamed at once, say)
// that the server moved and deleted look alike in a diff of trees: the
// pairing took one of them as the moved one. When the taken one holds
// local work and an equal copy holds none, the rename takes that copy:
// the user's edit stays where it was made, meeting the deletion (which
// keeps local work), and the moved copy keeps the server's content
// instead of being replaced by the edit.
void checkout_keep_local_work_in_place(CheckoutContext *ctx)
{
    DeletionsById deleted;
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_DELETED || de->status == DIFF_STATUS_DIR_DELETED)
            deleted.emplace(id_key(de), de);
    }
    if (deleted.empty())
        return;
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *ren = (DiffEntry *)l->data;
        gboolean is_dir = ren->status == DIFF_STATUS_DIR_RENAMED;
        if (!is_dir && ren->status != DIFF_STATUS_RENAMED)
            continue;
        DiffEntry *del = equal_untouched_copy(
            ctx, deleted, ren, is_dir ? DIFF_STATUS_DIR_DELETED : DIFF_STATUS_DELETED);
        if (del)
            std::swap(ren->name, del->name);
    }
}
