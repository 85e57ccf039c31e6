// Carrying a refused local commit over a download of the server's head.
#include "repo-rebase.h"

#include <string.h>

#include <map>
#include <string>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/commit.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/change-set.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "repo-mgr.h"
#include "session.h"

namespace {

const char *kBase = "rebase-base";
const char *kLocal = "rebase-local";

typedef std::map<std::string, std::string> Files;  // path -> hex id

// Every file of a tree.
int files_of(DrovRepoManager *mgr, DrovRepo *repo, const char *root, Files *files)
{
    GList *results = NULL;
    DrovikSession *s = mgr->session;
    if (diff_commit_roots(s->fs_mgr, repo->id, repo->version, DROV_EMPTY_OBJECT_ID, root,
                          &results, FALSE) < 0)
        return -1;
    for (GList *l = results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status != DIFF_STATUS_ADDED)
            continue;
        char hex[41];
        drov_bytes_to_hex(de->sha1, 20, hex);
        (*files)[de->name] = hex;
    }
    diff_results_free(results);
    return 0;
}

// The files of the local commit and of the server head it was made on; -1
// when a commit or tree cannot be read.
int local_and_base(DrovRepoManager *mgr, DrovRepo *repo, Files *local, Files *base)
{
    DrovikSession *s = mgr->session;
    g_autofree char *base_id = drov_repo_manager_get_repo_property(mgr, repo->id, kBase);
    g_autofree char *local_id = drov_repo_manager_get_repo_property(mgr, repo->id, kLocal);
    if (!base_id || !local_id)
        return -1;
    DrovCommit *b = drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version,
                                                   base_id);
    DrovCommit *l = drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version,
                                                   local_id);
    int ret = -1;
    if (b && l && files_of(mgr, repo, b->root_id, base) == 0 &&
        files_of(mgr, repo, l->root_id, local) == 0)
        ret = 0;
    if (ret < 0)
        g_warning("Failed to read the local commit %.8s of repo %.8s to carry it over.\n",
                  local_id, repo->id);
    if (b)
        drov_commit_unref(b);
    if (l)
        drov_commit_unref(l);
    return ret;
}

// The contents the local commit has where its base had other content or
// nothing: edits, new files, and the files of renames, however the diff
// would name them.
void written_ids(const Files &local, const Files &base, GHashTable *ids)
{
    for (const auto &[path, id] : local) {
        auto was = base.find(path);
        if (was == base.end() || was->second != id)
            g_hash_table_add(ids, g_strdup(id.c_str()));
    }
}

}  // namespace

void repo_rebase_begin(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo->head || repo_rebase_pending(mgr, repo->id))
        return;
    DrovBranch *master =
        drov_branch_manager_get_branch(mgr->session->branch_mgr, repo->id, "master");
    if (!master)
        return;
    if (strcmp(master->commit_id, repo->head->commit_id) != 0) {
        g_message("Local commit %.8s of repo %s is not on the server; it is carried over the "
                  "download of the server's head.\n", repo->head->commit_id, repo->name);
        drov_repo_manager_set_repo_property(mgr, repo->id, kBase, master->commit_id);
        drov_repo_manager_set_repo_property(mgr, repo->id, kLocal, repo->head->commit_id);
    }
    drov_branch_unref(master);
}

gboolean repo_rebase_pending(DrovRepoManager *mgr, const char *repo_id)
{
    g_autofree char *local = drov_repo_manager_get_repo_property(mgr, repo_id, kLocal);
    if (!local || !*local)
        return FALSE;
    g_autofree char *base = drov_repo_manager_get_repo_property(mgr, repo_id, kBase);
    if (base && *base)
        return TRUE;
    // The base goes first when a carry-over ends, and a daemon once ended it
    // in that order: one stopped between the two writes left the local
    // commit named, and every commit after failed on the missing base.
    g_message("The carry-over of local commit %.8s of repo %.8s was ended but not cleared; "
              "clearing it.\n", local, repo_id);
    drov_repo_manager_set_repo_property(mgr, repo_id, kLocal, "");
    return FALSE;
}

gboolean repo_rebase_due(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo_rebase_pending(mgr, repo->id))
        return FALSE;
    g_autofree char *local = drov_repo_manager_get_repo_property(mgr, repo->id, kLocal);
    if (!local || !repo->head || strcmp(local, repo->head->commit_id) == 0)
        return FALSE;
    DrovBranch *master =
        drov_branch_manager_get_branch(mgr->session->branch_mgr, repo->id, "master");
    gboolean due = master && strcmp(master->commit_id, repo->head->commit_id) == 0;
    if (master)
        drov_branch_unref(master);
    return due;
}

GHashTable *repo_rebase_local_ids(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo_rebase_pending(mgr, repo->id))
        return NULL;
    GHashTable *ids = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    Files local, base;
    if (local_and_base(mgr, repo, &local, &base) == 0)
        written_ids(local, base, ids);
    return ids;
}

int repo_rebase_replay(DrovRepoManager *mgr, DrovRepo *repo, WorktreeIndex *index,
                       ChangeSet *changeset, const char *head_root)
{
    Files local, base, head;
    if (local_and_base(mgr, repo, &local, &base) < 0 || files_of(mgr, repo, head_root, &head) < 0)
        return -1;
    g_autoptr(GHashTable) ids = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    written_ids(local, base, ids);
    auto at = [&](const std::string &path) {
        auto it = head.find(path);
        return it == head.end() ? std::string() : it->second;
    };
    int changes = 0;
    // Written here: wherever the index has that content now (the server may
    // have renamed it), unless the head already has it there.
    for (unsigned int i = 0; i < index->cache_nr; i++) {
        IndexEntry *ce = index->entries[i];
        char hex[41];
        drov_bytes_to_hex(ce->ce_id, 20, hex);
        if (index_entry_is_dir(ce) || !g_hash_table_contains(ids, hex) || at(ce->name) == hex)
            continue;
        struct stat st = {};
        st.st_mode = ce->ce_mode;
        st.st_mtime = ce->ce_mtime;
        st.st_size = (off_t)ce->ce_size;
        changeset_apply_change(changeset, DIFF_STATUS_ADDED, ce->ce_id, &st, ce->modifier,
                               ce->name, NULL);
        changes++;
    }
    // Deleted (or moved away) here: unless the server changed the file
    // meanwhile (its version wins over a deletion) or it is in the worktree.
    // A file the server moved elsewhere was downloaded there again by the
    // checkout: the move wins over the deletion, as it does before a commit.
    for (const auto &[path, id] : base) {
        if (local.count(path) || index_lookup_entry(index, path.c_str(), FALSE) ||
            at(path) != id)
            continue;
        changeset_remove_path(changeset, DIFF_STATUS_DELETED, path.c_str(), TRUE, NULL);
        changes++;
    }
    return changes;
}

void repo_rebase_end(DrovRepoManager *mgr, const char *repo_id)
{
    // The local commit names the record, so it goes first: a stop between
    // the two writes leaves only a base that nothing reads.
    drov_repo_manager_set_repo_property(mgr, repo_id, kLocal, "");
    drov_repo_manager_set_repo_property(mgr, repo_id, kBase, "");
}
