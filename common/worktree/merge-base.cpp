// Merge bases: common ancestors by two history walks, reduced to the
// commits that no other common ancestor contains.
#include "common/worktree/merge-base.h"
#include "common/store/commit-mgr.h"

#include <string.h>

namespace {

// Finds where commit histories meet by collecting the ids of one commit's whole history and
// walking the other histories until they hit that set. The hits are then compared pairwise to drop
// those contained in another, and each comparison runs the same search again, so common_ancestors,
// reduce_to_independent and drop_contained are mutually recursive. Questions about two heads go
// through merge_base_id, which loads the commits and hands back a plain id. Result lists hold one
// reference per commit, and a failed walk is passed up as -1, apart from an empty result.
gint newer_first(gconstpointer a, gconstpointer b)
{
    // The times are compared rather than subtracted: a 64-bit difference may not fit the gint
    // result and could flip the order.
    gint64 ta = static_cast<const DrovCommit *>(a)->ctime;
    gint64 tb = static_cast<const DrovCommit *>(b)->ctime;
    return ta > tb ? -1 : ta < tb ? 1 : 0;
}

GList *add_newest_first(GList *list, DrovCommit *commit)
{
    drov_commit_ref(commit);
    return g_list_insert_sorted(list, commit, newer_first);
}

gboolean same_commit(const DrovCommit *a, const DrovCommit *b)
{
    return strcmp(a->commit_id, b->commit_id) == 0;
}

gboolean collect_id(DrovCommit *commit, void *data, gboolean *)
{
    g_hash_table_add(static_cast<GHashTable *>(data),
                     g_strdup(commit->commit_id));
    return TRUE;
}

// The ids of commit and all its ancestors; NULL when the history has a gap.
GHashTable *ancestor_ids(DrovCommitManager *mgr, DrovCommit *commit)
{
    GHashTable *ids = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    if (!drov_commit_manager_traverse_commit_tree(mgr, commit->repo_id,
                                                  commit->version,
                                                  commit->commit_id,
                                                  collect_id, ids, FALSE)) {
        g_warning("Failed to load commit hash.\n");
        // A partial set would make shared commits look unrelated, so it is thrown away instead of
        // returned.
        g_hash_table_destroy(ids);
        return NULL;
    }
    return ids;
}

struct BaseSearch {
    GHashTable *ancestors;  // of the first commit
    // Ids already in bases, kept across the walks of all others, so that two walks reaching the
    // same commit list it once.
    GHashTable *found;
    GList *bases;
};

// Takes the first ancestors met that the first commit shares; nothing
// below them can be a better base along this path.
gboolean collect_base(DrovCommit *commit, void *data, gboolean *stop)
{
    auto *s = static_cast<BaseSearch *>(data);
    if (!g_hash_table_contains(s->ancestors, commit->commit_id))
        return TRUE;
    *stop = TRUE;
    if (g_hash_table_add(s->found, g_strdup(commit->commit_id)))
        s->bases = add_newest_first(s->bases, commit);
    return TRUE;
}

// All common ancestors that the walks of others meet first; may hold some
// that are ancestors of others.
int shared_ancestors(DrovCommitManager *mgr, DrovCommit *commit,
                     DrovCommit **others, int n, GList **bases)
{
    GHashTable *ancestors = ancestor_ids(mgr, commit);
    if (!ancestors)
        return -1;
    BaseSearch s{ancestors,
                 g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL),
                 NULL};
    int ret = 0;
    for (int i = 0; i < n && ret == 0; i++) {
        if (!drov_commit_manager_traverse_commit_tree(
                mgr, commit->repo_id, commit->version, others[i]->commit_id,
                collect_base, &s, FALSE)) {
            g_warning("Failed to walk the history of commit %s.\n",
                      others[i]->commit_id);
            ret = -1;
        }
    }
    g_hash_table_destroy(s.found);
    g_hash_table_destroy(ancestors);
    // Bases from earlier walks are released too, since a partial list would pass for the full
    // answer.
    if (ret < 0) {
        commit_list_free(s.bases);
        return -1;
    }
    *bases = s.bases;
    return 0;
}

// Drops from set[i], set[j] the one that is an ancestor of the other. A
// base drops at most one of them, so a commit listed twice keeps one copy.
int drop_contained(DrovCommitManager *mgr, DrovCommit **set, int i, int j)
{
    GList *bases = NULL;
    // When set[i] is an ancestor of set[j], the search returns set[i] itself and that slot is
    // cleared; in the opposite case set[j] is. Commits on separate branches give a third commit or
    // none, which matches neither, and both stay.
    if (common_ancestors(mgr, set[i], &set[j], 1, &bases) < 0)
        return -1;
    for (GList *l = bases; l; l = l->next) {
        auto *base = static_cast<DrovCommit *>(l->data);
        if (set[i] && set[j] && same_commit(base, set[i]))
            set[i] = NULL;
        else if (set[i] && set[j] && same_commit(base, set[j]))
            set[j] = NULL;
    }
    commit_list_free(bases);
    return 0;
}

// The id of the merge base of two stored commits, "" when there is none.
// 0 or -1.
int merge_base_id(DrovCommitManager *mgr, const char *repo_id, int version,
                  const char *id1, const char *id2, char base_id[41])
{
    base_id[0] = '\0';
    DrovCommit *c1 = drov_commit_manager_get_commit(mgr, repo_id, version, id1);
    DrovCommit *c2 = drov_commit_manager_get_commit(mgr, repo_id, version, id2);
    int ret = -1;
    DrovCommit *base = NULL;
    if (!c1 || !c2)
        g_warning("Failed to find commit %s.\n", c1 ? id2 : id1);
    else
        ret = best_common_ancestor(mgr, c1, c2, &base);
    if (base)
        g_strlcpy(base_id, base->commit_id, 41);
    drov_commit_unref(base);
    drov_commit_unref(c1);
    drov_commit_unref(c2);
    return ret;
}

}  // namespace

void commit_list_free(GList *commits)
{
    g_list_free_full(commits, (GDestroyNotify)drov_commit_unref);
}

int common_ancestors(DrovCommitManager *mgr, DrovCommit *commit,
                     DrovCommit **others, int n, GList **bases)
{
    *bases = NULL;
    // A commit counts as its own ancestor, so when it is among others it is the single best base
    // and no history has to be walked.
    for (int i = 0; i < n; i++) {
        if (same_commit(commit, others[i])) {
            *bases = add_newest_first(NULL, commit);
            return 0;
        }
    }
    GList *found = NULL;
    if (shared_ancestors(mgr, commit, others, n, &found) < 0)
        return -1;
    // With fewer than two hits there is nothing to reduce, so the list and its references go
    // straight to the caller.
    if (!found || !found->next) {
        *bases = found;
        return 0;
    }
    int ret = reduce_to_independent(mgr, found, bases);
    commit_list_free(found);
    return ret;
}

int reduce_to_independent(DrovCommitManager *mgr, GList *commits,
                          GList **independent)
{
    g_debug("Get independent commits.\n");
    *independent = NULL;
    int count = (int)g_list_length(commits);
    g_autofree DrovCommit **set = g_new0(DrovCommit *, count + 1);
    int k = 0;
    // The array borrows the pointers from commits; clearing a slot drops a candidate without
    // touching the list or a reference.
    for (GList *l = commits; l; l = l->next)
        set[k++] = static_cast<DrovCommit *>(l->data);
    for (int i = 0; i < count; i++) {
        // set[i] is tested on every round because drop_contained may clear it. For A, B, C with A
        // an ancestor of B, the first pair clears A, the inner loop ends, and B is compared with C
        // next.
        for (int j = i + 1; j < count && set[i]; j++) {
            if (set[j] && drop_contained(mgr, set, i, j) < 0)
                return -1;
        }
    }
    for (int i = 0; i < count; i++)
        if (set[i])
            *independent = add_newest_first(*independent, set[i]);
    return 0;
}

int best_common_ancestor(DrovCommitManager *mgr, DrovCommit *a, DrovCommit *b,
                         DrovCommit **base)
{
    *base = NULL;
    GList *bases = NULL;
    if (common_ancestors(mgr, a, &b, 1, &bases) < 0)
        return -1;
    // Several bases (criss-cross merges): take the base of the bases, until
    // one is left.
    while (bases && bases->next) {
        int n = (int)g_list_length(bases->next);
        g_autofree DrovCommit **rest = g_new(DrovCommit *, n);
        int k = 0;
        for (GList *l = bases->next; l; l = l->next)
            rest[k++] = static_cast<DrovCommit *>(l->data);
        GList *next = NULL;
        // The first base is searched against all the others. If bases X and Y have W as their only
        // best common ancestor, next holds just W and the loop ends; if they share none, next is
        // NULL and so is the result.
        int ret = common_ancestors(mgr, static_cast<DrovCommit *>(bases->data),
                                   rest, n, &next);
        // The old list can go only now: rest borrows its commits, while next has references of its
        // own.
        commit_list_free(bases);
        if (ret < 0)
            return -1;
        bases = next;
    }
    if (bases)
        *base = static_cast<DrovCommit *>(bases->data);
    // Frees the list node alone; its reference has moved to *base.
    g_list_free(bases);
    return 0;
}

int compare_heads(DrovCommitManager *mgr, const char *repo_id, int version,
                  const char *id1, const char *id2)
{
    if (strcmp(id1, id2) == 0)
        return HEADS_UP_TO_DATE;
    char base[41];
    if (merge_base_id(mgr, repo_id, version, id1, id2, base) < 0) {
        g_warning("Cannot compare heads %s and %s.\n", id1, id2);
        return HEADS_INDEPENDENT;
    }
    // In a history A - B - C, comparing B with C gives base B, which is id1: up to date. Comparing
    // C with B gives base B, which is id2: fast-forward. Two branches that split at B also give B,
    // which matches neither head.
    if (strcmp(base, id1) == 0)
        return HEADS_UP_TO_DATE;
    if (strcmp(base, id2) == 0)
        return HEADS_FAST_FORWARD;
    return HEADS_INDEPENDENT;
}

gboolean head_contains(DrovCommitManager *mgr, const char *repo_id,
                       int version, const char *src, const char *dst)
{
    if (strcmp(src, dst) == 0)
        return FALSE;
    char base[41];
    if (merge_base_id(mgr, repo_id, version, src, dst, base) < 0)
        return FALSE;
    return strcmp(base, dst) == 0;
}
