/*
 * Resolves the library and the file's path inside its worktree, then lets the block finder cut the
 * file with the library's own key and hash setting, so that its blocks can match the ids in
 * wanted.
 */
#include "repo-held-blocks.h"

#include "common/store/crypt.h"
#include "common/store/index-blocks.h"
#include "common/worktree/wt-path.h"
#include "repo-mgr.h"
#include "session.h"

int repo_restore_held_blocks(DrovRepoManager *mgr, const char *repo_id, const char *path,
                             GHashTable *wanted, const CdcStop *stop)
{
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, repo_id);
    // An encrypted library without its key is refused here, before any reading: its blocks could
    // not be encrypted as its commits did.
    if (!repo || !repo->worktree || (repo->encrypted && drov_repo_enc_key_is_empty(repo))) {
        g_warning("Repo %.8s cannot be read for the blocks it lacks.\n", repo_id);
        return -1;
    }
    // The path comes from the commit's tree: it must stay in the worktree
    // and not lead through a link.
    g_autofree char *full = wt_inside_path(repo->worktree, path, TRUE);
    if (!full) {
        g_warning("%s is not a path inside the worktree of repo %.8s.\n", path, repo_id);
        return -1;
    }
    DrovikCrypt *crypt = repo->encrypted
                             ? drovik_crypt_new(repo->enc_version, repo->enc_key, repo->enc_iv)
                             : NULL;
    DrovikSession *s = mgr->session;
    // Taken before the search, which removes what it finds: 2 found of 5 is logged as "2 of 5",
    // not "2 of 3".
    guint before = g_hash_table_size(wanted);
    int found = drov_fs_manager_find_blocks(s->fs_mgr, repo_id, repo->version, full, crypt,
                                            !s->disable_block_hash, wanted, stop);
    drovik_crypt_free(crypt);
    if (found >= 0)
        g_message("%d of %u blocks found in %s of repo %.8s.\n", found, before, path, repo_id);
    return found;
}
