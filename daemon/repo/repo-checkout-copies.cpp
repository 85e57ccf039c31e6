// Renames between copies of one content: which copy the server moved.
#include "repo-checkout-priv.h"

#include <string.h>

#include <string>
#include <unordered_map>
#include <utility>

#include "common/utils/file-access.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-path.h"

namespace {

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

// The file at path, or one below the folder at path, holds local work.
gboolean holds_local_work(CheckoutContext *ctx, const char *path, gboolean is_dir)
{
    if (!is_dir) {
        IndexEntry *ce = index_lookup_entry(ctx->index, path, FALSE);
        return ce && entry_holds_local_work(ctx, ce);
    }
    g_autofree char *prefix = g_strconcat(path, "/", NULL);
    size_t len = strlen(prefix);
    for (unsigned int i = 0; i < ctx->index->cache_nr; i++) {
        IndexEntry *ce = ctx->index->entries[i];
        if (strncmp(ce->name, prefix, len) == 0 && entry_holds_local_work(ctx, ce))
            return TRUE;
    }
    return FALSE;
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
        // work walks the index.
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
