#pragma once
// Merge bases in the commit graph: the best common ancestors of commits,
// the independent commits of a set, and how two heads relate.
//
// A history that cannot be walked (a missing commit) is a failure (-1), never
// "no common ancestor": unrelated histories would lead to a needless merge.
#include <glib.h>

struct DrovCommit;
struct DrovCommitManager;

// compare_heads results.
#define HEADS_UP_TO_DATE 0
#define HEADS_FAST_FORWARD 1
#define HEADS_INDEPENDENT 2  // also when the question cannot be answered

// The best common ancestors of commit and any of others[0..n), newest first,
// one reference each, in *bases; NULL there when the histories are
// unrelated. The walks read commit's library and version. 0 or -1.
int common_ancestors(DrovCommitManager *mgr, DrovCommit *commit,
                     DrovCommit **others, int n, GList **bases);
// One best common ancestor of a and b (a reference) in *base, NULL when
// there is none. 0 or -1.
int best_common_ancestor(DrovCommitManager *mgr, DrovCommit *a, DrovCommit *b,
                         DrovCommit **base);
// The commits of the list that are no ancestor of another one of it, newest
// first, each with a new reference, in *independent. The list is left as it
// is. 0 or -1.
int reduce_to_independent(DrovCommitManager *mgr, GList *commits,
                          GList **independent);
// HEADS_UP_TO_DATE when id1 is id2 or an ancestor of it, HEADS_FAST_FORWARD
// when id2 is an ancestor of id1, else HEADS_INDEPENDENT.
int compare_heads(DrovCommitManager *mgr, const char *repo_id, int version,
                  const char *id1, const char *id2);
// TRUE when dst is a strict ancestor of src; FALSE for equal ids and on
// failure.
gboolean head_contains(DrovCommitManager *mgr, const char *repo_id,
                       int version, const char *src, const char *dst);
// Releases a list of commits as the functions above return it.
void commit_list_free(GList *commits);
