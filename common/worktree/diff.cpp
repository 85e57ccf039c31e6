// The tree walk and the two- and three-way callbacks.
#include "common/worktree/diff.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/utils/text.h"

#include <string.h>
#include <sys/stat.h>

namespace {

// Compares two or three directory trees by walking them in lockstep and hands every name at which
// they differ to callbacks, which turn the differences into change entries. diff_trees loads the
// roots, walk_level merges one level by name, visit_position sorts what it finds by kind, and
// descend loads the subdirectories and calls walk_level again. run_diff picks the callbacks and
// gives them a shared DiffData to collect into. The slot number identifies the tree throughout:
// old then new in a two-way diff, merged tree then its two parents in a three-way one.
gboolean same_dirent(const DrovFsDirent *a, const DrovFsDirent *b)
{
    return strcmp(a->id, b->id) == 0 && a->mode == b->mode && a->mtime == b->mtime;
}

DrovFsDir *load_dir(DiffOptions *opt, const char *id)
{
    // The walk merges the trees by name: version-0 entries stored in
    // another order must be sorted first.
    DrovFsDir *dir = drov_fs_manager_load_dir_sorted(opt->fs_mgr, opt->store_id,
                                                     opt->version, id);
    if (!dir)
        g_warning("Failed to find dir %s:%s.\n", opt->store_id, id);
    return dir;
}

int walk_level(int n, DrovFsDir *dirs[], const char *basedir, DiffOptions *opt);

// Skipping a position skips the whole subtree below it without loading it. Mode and time count as
// well as the id, so a directory with an unchanged id but another mtime is still visited. A name
// absent from one of the trees is never skipped.
gboolean skip_position(int n, DrovFsDirent *ents[])
{
    if (n == 2)
        return ents[0] && ents[1] && same_dirent(ents[0], ents[1]);
    return ents[0] && ents[1] && ents[2] && same_dirent(ents[0], ents[1]) &&
           same_dirent(ents[0], ents[2]);
}

// Slots without a directory stay NULL, so the trees keep their slot numbers further down. A failed
// load ends the loop, and the directories loaded before it are still freed at the end.
int descend(int n, DrovFsDirent *dirs[], const char *basedir, DiffOptions *opt,
            const char *name)
{
    DrovFsDir *subs[3] = {NULL, NULL, NULL};
    int ret = 0;
    for (int i = 0; i < n && ret == 0; i++) {
        if (dirs[i] && !(subs[i] = load_dir(opt, dirs[i]->id)))
            ret = -1;
    }
    if (ret == 0) {
        // A base path is either empty or ends in a slash, so callbacks can append a name directly:
        // "" and "src" give "src/", then "lib" gives "src/lib/".
        g_autofree char *sub_base = g_strconcat(basedir, name, "/", NULL);
        ret = walk_level(n, subs, sub_base, opt);
    }
    for (int i = 0; i < n; i++)
        if (subs[i])
            drov_fs_dir_free(subs[i]);
    return ret;
}

int visit_position(int n, DrovFsDirent *ents[], const char *basedir,
                   DiffOptions *opt, const char *name)
{
    if (skip_position(n, ents))
        return 0;
    // One name can be a file in one tree and a directory in another. Each callback sees only its
    // own kind, with NULL in the other slots, so a file replaced by a directory reaches the file
    // callback as a deletion and the directory callback as an addition.
    DrovFsDirent *files[3] = {NULL, NULL, NULL};
    DrovFsDirent *dirs[3] = {NULL, NULL, NULL};
    DrovFsDirent *others[3] = {NULL, NULL, NULL};
    gboolean any_file = FALSE, any_dir = FALSE, any_other = FALSE;
    for (int i = 0; i < n; i++) {
        if (!ents[i])
            continue;
        if (S_ISDIR(ents[i]->mode)) {
            dirs[i] = ents[i];
            any_dir = TRUE;
        } else if (S_ISREG(ents[i]->mode)) {
            files[i] = ents[i];
            any_file = TRUE;
        } else {
            others[i] = ents[i];
            any_other = TRUE;
        }
    }
    int ret;
    if (any_file && (ret = opt->file_cb(n, basedir, files, opt->data)) < 0)
        return ret;
    if (any_other && opt->other_cb &&
        (ret = opt->other_cb(n, basedir, others, opt->data)) < 0)
        return ret;
    if (!any_dir)
        return 0;
    // Descending is the default; a directory callback that wants to stop here must clear the flag
    // itself.
    gboolean recurse = TRUE;
    if ((ret = opt->dir_cb(n, basedir, dirs, opt->data, &recurse)) < 0)
        return ret;
    return recurse ? descend(n, dirs, basedir, opt, name) : 0;
}

int walk_level(int n, DrovFsDir *dirs[], const char *basedir, DiffOptions *opt)
{
    GList *ptrs[3] = {NULL, NULL, NULL};
    // A tree that lacks this directory takes part as an empty list.
    for (int i = 0; i < n; i++)
        ptrs[i] = dirs[i] ? dirs[i]->entries : NULL;
    for (;;) {
        const char *name = NULL;
        for (int i = 0; i < n; i++) {
            if (!ptrs[i])
                continue;
            // The lists are in descending strcmp order, so the greatest current name is the next
            // one in any tree. With c, a in the first tree and b, a in the second, the rounds
            // yield c (first only), b (second only), then a (both). Under any other order one name
            // would turn up in separate rounds and look like a deletion plus an addition.
            const char *cand = ((DrovFsDirent *)ptrs[i]->data)->name;
            if (!name || strcmp(cand, name) > 0)
                name = cand;
        }
        if (!name)
            return 0;
        g_autofree char *cur = g_strdup(name);
        DrovFsDirent *ents[3] = {NULL, NULL, NULL};
        for (int i = 0; i < n; i++) {
            // Only trees whose current entry bears this name move on; the others keep theirs for a
            // later round.
            if (ptrs[i] && strcmp(((DrovFsDirent *)ptrs[i]->data)->name, cur) == 0) {
                ents[i] = (DrovFsDirent *)ptrs[i]->data;
                ptrs[i] = ptrs[i]->next;
            }
        }
        int ret = visit_position(n, ents, basedir, opt, cur);
        if (ret < 0)
            return ret;
    }
}

void add_result(DiffData *data, char status, DrovFsDirent *dent,
                const char *basedir)
{
    *data->results = g_list_prepend(
        *data->results,
        diff_entry_new_from_dirent(DIFF_TYPE_COMMITS, status, dent, basedir));
}

// At least one slot is set, since visit_position calls this only when it saw a file. The last
// branch therefore has both, and a change of mode or mtime alone is enough to make it a
// modification.
int twoway_file_cb(int, const char *basedir, DrovFsDirent *files[], void *vdata)
{
    DiffData *data = (DiffData *)vdata;
    DrovFsDirent *old_f = files[0], *new_f = files[1];
    if (old_f && !new_f)
        add_result(data, DIFF_STATUS_DELETED, old_f, basedir);
    else if (!old_f && new_f)
        add_result(data, DIFF_STATUS_ADDED, new_f, basedir);
    else if (!same_dirent(old_f, new_f))
        add_result(data, DIFF_STATUS_MODIFIED, new_f, basedir);
    return 0;
}

// Looks only from the new tree's side: a link that exists only in the old tree is not noted. The
// paths are newly allocated and prepended, so they end up in reverse walk order.
int twoway_other_cb(int, const char *basedir, DrovFsDirent *others[], void *vdata)
{
    DiffData *data = (DiffData *)vdata;
    DrovFsDirent *old_o = others[0], *new_o = others[1];
    if (data->skipped && new_o && !(old_o && same_dirent(old_o, new_o)))
        *data->skipped = g_list_prepend(*data->skipped,
                                        g_strconcat(basedir, new_o->name, NULL));
    return 0;
}

// Additions and deletions are treated differently. Without folding, deleting src with a.c in it
// records the directory and then src/a.c, while adding it records only src/a.c.
int twoway_dir_cb(int, const char *basedir, DrovFsDirent *dirs[], void *vdata,
                  gboolean *recurse)
{
    DiffData *data = (DiffData *)vdata;
    DrovFsDirent *old_d = dirs[0], *new_d = dirs[1];
    if (old_d && new_d)
        return 0;
    if (old_d) {
        add_result(data, DIFF_STATUS_DIR_DELETED, old_d, basedir);
        *recurse = !data->fold_dir_diff;
        return 0;
    }
    // An added directory whose id is not the empty-object one is represented by the files found
    // below it, so the walk goes on and no entry is made for the directory itself.
    if (strcmp(new_d->id, DROV_EMPTY_OBJECT_ID) != 0 && !data->fold_dir_diff)
        return 0;
    add_result(data, DIFF_STATUS_DIR_ADDED, new_d, basedir);
    *recurse = FALSE;
    return 0;
}

// Reports only what the merge itself changed: a file equal to either parent's version yields
// nothing. With m = X, p1 = X, p2 = Y there is no entry; with m = X, p1 = Y and no p2 it is a
// modification. A file missing from the merge counts as deleted only if both parents had it.
int threeway_file_cb(int, const char *basedir, DrovFsDirent *files[], void *vdata)
{
    DiffData *data = (DiffData *)vdata;
    DrovFsDirent *m = files[0], *p1 = files[1], *p2 = files[2];
    if (m && !p1 && !p2)
        add_result(data, DIFF_STATUS_ADDED, m, basedir);
    else if (m && !((p1 && same_dirent(m, p1)) || (p2 && same_dirent(m, p2))))
        add_result(data, DIFF_STATUS_MODIFIED, m, basedir);
    else if (!m && p1 && p2)
        add_result(data, DIFF_STATUS_DELETED, p1, basedir);
    return 0;
}

// Leaves the recurse flag set, so each differing directory is walked and none gets an entry.
// Folding therefore has no effect on a three-way diff.
int threeway_dir_cb(int, const char *, DrovFsDirent *[], void *, gboolean *)
{
    return 0;
}

int run_diff(DrovFSManager *fs_mgr, const char *store_id, int version, int n,
             const char *roots[], DiffFileCB file_cb, DiffDirCB dir_cb,
             GList **results, GList **skipped, gboolean fold_dir_diff)
{
    // Collected in walk order, then handed to the caller's list.
    GList *found = NULL;
    DiffData data = {&found, fold_dir_diff, skipped};
    DiffOptions opt = {};
    opt.fs_mgr = fs_mgr;
    drov_bounded_copy(opt.store_id, store_id, sizeof(opt.store_id));
    opt.version = version;
    opt.file_cb = file_cb;
    opt.dir_cb = dir_cb;
    // In a three-way diff links and devices are passed over, as visit_position tests this pointer
    // before calling it.
    opt.other_cb = n == 2 ? twoway_other_cb : NULL;
    opt.data = &data;
    int ret = diff_trees(n, roots, &opt);
    found = g_list_reverse(found);
    // Renames are paired only after a complete walk, because a cut-off one may hold a deletion
    // whose matching addition was never reached. Entries already in *results take no part, as the
    // lists are joined afterwards. On failure the entries found so far are still handed over, so
    // the caller has a list to free either way.
    if (ret == 0)
        diff_resolve_renames(&found);
    *results = g_list_concat(*results, found);
    return ret;
}

}  // namespace

int diff_trees(int n, const char *roots[], DiffOptions *opt)
{
    // The slot arrays throughout the walk hold three pointers, and skip_position tells only these
    // two cases apart.
    if (n != 2 && n != 3) {
        g_warning("%s: assertion 'n == 2 || n == 3' failed\n", G_STRFUNC);
        return -1;
    }
    DrovFsDir *dirs[3] = {NULL, NULL, NULL};
    int ret = 0;
    for (int i = 0; i < n && ret == 0; i++)
        if (!(dirs[i] = load_dir(opt, roots[i])))
            ret = -1;
    if (ret == 0)
        ret = walk_level(n, dirs, "", opt);
    for (int i = 0; i < n; i++)
        if (dirs[i])
            drov_fs_dir_free(dirs[i]);
    return ret;
}

int diff_commit_roots(DrovFSManager *fs_mgr, const char *store_id, int version,
                      const char *old_root, const char *new_root,
                      GList **results, gboolean fold_dir_diff)
{
    return diff_commit_roots_noting_skipped(fs_mgr, store_id, version, old_root,
                                            new_root, results, NULL, fold_dir_diff);
}

int diff_commit_roots_noting_skipped(DrovFSManager *fs_mgr, const char *store_id,
                                     int version, const char *old_root,
                                     const char *new_root, GList **results,
                                     GList **skipped, gboolean fold_dir_diff)
{
    const char *roots[] = {old_root, new_root};
    return run_diff(fs_mgr, store_id, version, 2, roots, twoway_file_cb,
                    twoway_dir_cb, results, skipped, fold_dir_diff);
}

// Store id and version are taken from the old commit and used for both trees, so the two commits
// must belong to the same store and share its version.
int diff_commits(DrovFSManager *fs_mgr, DrovCommit *old_commit,
                 DrovCommit *new_commit, GList **results,
                 gboolean fold_dir_diff)
{
    return diff_commit_roots(fs_mgr, old_commit->repo_id, old_commit->version,
                             old_commit->root_id, new_commit->root_id, results,
                             fold_dir_diff);
}

int diff_merge_roots(DrovFSManager *fs_mgr, const char *store_id, int version,
                     const char *merged_root, const char *p1_root,
                     const char *p2_root, GList **results,
                     gboolean fold_dir_diff)
{
    if (*results != NULL) {
        g_warning("%s: assertion '*results == NULL' failed\n", G_STRFUNC);
        return -1;
    }
    const char *roots[] = {merged_root, p1_root, p2_root};
    return run_diff(fs_mgr, store_id, version, 3, roots, threeway_file_cb,
                    threeway_dir_cb, results, NULL, fold_dir_diff);
}

int diff_merge(DrovCommitManager *commit_mgr, DrovFSManager *fs_mgr,
               DrovCommit *merge, GList **results, gboolean fold_dir_diff)
{
    if (*results != NULL) {
        g_warning("%s: assertion '*results == NULL' failed\n", G_STRFUNC);
        return -1;
    }
    if (!merge->parent_id || !merge->second_parent_id) {
        g_warning("%s: assertion 'merge->parent_id != NULL && merge->second_parent_id != NULL' failed\n",
                  G_STRFUNC);
        return -1;
    }
    DrovCommit *parents[2] = {NULL, NULL};
    const char *ids[2] = {merge->parent_id, merge->second_parent_id};
    int ret = 0;
    for (int i = 0; i < 2 && ret == 0; i++) {
        parents[i] = drov_commit_manager_get_commit(commit_mgr, merge->repo_id,
                                                    merge->version, ids[i]);
        if (!parents[i]) {
            g_warning("failed to find commit %s:%s.\n", merge->repo_id, ids[i]);
            ret = -1;
        }
    }
    if (ret == 0)
        ret = diff_merge_roots(fs_mgr, merge->repo_id, merge->version,
                               merge->root_id, parents[0]->root_id,
                               parents[1]->root_id, results, fold_dir_diff);
    // The parents are released only now because their root_id strings were passed on by pointer.
    // The loop also runs after a failed lookup, when one or both slots are still NULL.
    for (DrovCommit *c : parents)
        if (c)
            drov_commit_unref(c);
    return ret;
}
