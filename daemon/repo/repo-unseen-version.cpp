// A local edit of a file whose newer server version never reached this
// disk keeps that version, under a conflict name.
#include "repo-scan.h"

#include <string.h>

#include "common/worktree/change-set.h"
#include "common/worktree/conflict-name.h"
#include "common/worktree/wt-path.h"
#include "log.h"
#include "repo-checkout-retry.h"

namespace {

// A conflict name for path that neither the tree nor the worktree holds
// (g_free), or NULL.
char *free_conflict_name(RepoScan *s, const char *path, const char *who)
{
    gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    g_autofree char *planned = conflict_copy_name(path, who, now);
    g_autofree char *full = wt_inside_path(s->worktree, planned, TRUE);
    g_autofree char *fresh = full ? wt_fresh_name(full) : NULL;
    size_t prefix = strlen(s->worktree) + 1;
    if (!fresh || strlen(fresh) <= prefix || changeset_has_path(s->changeset, fresh + prefix))
        return NULL;
    return g_strdup(fresh + prefix);
}

}  // namespace

void scan_keep_unseen_version(RepoScan *s, const char *path)
{
    const char *failed = s->retry ? (const char *)g_hash_table_lookup(s->retry, path) : NULL;
    if (!failed || !changeset_has_path(s->changeset, path))
        return;
    ChangeSetDirent *dent = changeset_delete_dirent(s->changeset, path, NULL);
    if (!dent)
        return;
    g_autofree char *conflict = S_ISREG(dent->mode) && strcmp(dent->id, failed) == 0
                                    ? free_conflict_name(s, path, dent->modifier)
                                    : NULL;
    if (!conflict) {
        changeset_add_path(s->changeset, NULL, NULL, NULL, path, dent);
        return;
    }
    g_message("%s was edited here while the server's newer version never arrived; that version "
              "is kept as %s.\n", path, conflict);
    char id[41];
    g_strlcpy(id, dent->id, sizeof(id));
    changeset_add_path(s->changeset, NULL, NULL, NULL, conflict, dent);
    repo_checkout_retry_add(s->mgr, s->repo->id, id, conflict);
    g_hash_table_remove(s->retry, path);
}
