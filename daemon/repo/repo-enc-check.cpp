// The one-time check for encrypted libraries whose blocks were written
// with an all-zero key.
#include "repo-threads.h"

#include <errno.h>
#include <string.h>

#include <initializer_list>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/crypt.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/index.h"
#include "repo-sync-errors.h"
#include "session.h"
#include "sync-error.h"

namespace {

// Looks through encrypted libraries for blocks that the library's own key does not explain, and
// records and reports the first such file of each library. repo_check_enc_repos picks the
// libraries and check_repo_enc_blocks walks the index of one. A file in the worktree is indexed
// again and its id compared with the one in the head commit, while for a missing file the first
// block is fetched from the server and tried with both keys. Either way the result lands in a
// Finding, which ends the walk and goes to handle_finding. The "check-blocks" property keeps a
// finished library from being checked again.
struct Finding {
    const char *text;
    char block_id[41];
    char *path;  // full path
};

// Appends each piece it is handed, so data ends up holding the whole block however many calls
// deliver it.
int collect(const char *buf, size_t len, void *data)
{
    g_byte_array_append((GByteArray *)data, (const guint8 *)buf, (guint)len);
    return 0;
}

// TRUE when the block decrypts only with the all-zero key.
gboolean block_needs_zero_key(GByteArray *data, DrovikCrypt *key, DrovikCrypt *zero)
{
    char *out = NULL;
    int out_len = 0;
    // The library's own key goes first: if it works, the block is fine and the zero key is not
    // tried.
    if (drovik_decrypt(&out, &out_len, (const char *)data->data, (int)data->len, key) == 0) {
        g_free(out);
        return FALSE;
    }
    // When both keys fail the answer is FALSE as well, because the block then has some other
    // problem than the one looked for here.
    if (drovik_decrypt(&out, &out_len, (const char *)data->data, (int)data->len, zero) != 0)
        return FALSE;
    g_free(out);
    return TRUE;
}

// Judges a file by its first block alone. A file object that can't be loaded or a block that can't
// be fetched is logged and counts as no finding. On a finding it fills text and block_id; the
// caller adds the path.
gboolean check_missing_file(DrovRepoManager *mgr, DrovRepo *repo, const char *file_id,
                            DrovikCrypt *key, DrovikCrypt *zero, Finding *f)
{
    DrovFsFile *file = drov_fs_manager_get_file(mgr->session->fs_mgr, repo->id, repo->version,
                                                file_id);
    if (!file) {
        g_warning("Failed to find file %s in repo %s\n", file_id, repo->id);
        return FALSE;
    }
    gboolean found = FALSE;
    // The count guards the access to blk_sha1s[0], as an empty file has no blocks, and get_block
    // may be unset.
    if (file->n_blocks > 0 && mgr->server.get_block) {
        RepoServer server = {repo->effective_host, repo->token, repo->use_fileserver_port};
        GByteArray *data = g_byte_array_new();
        int error = 0;
        const char *block_id = file->blk_sha1s[0];
        if (mgr->server.get_block(mgr->server.data, &server, repo->id, block_id, collect, data,
                                  &error) < 0) {
            g_warning("Failed to get block %s from server.\n", block_id);
        } else if (block_needs_zero_key(data, key, zero)) {
            g_warning("Failed to compare block_id %s, block is corrupted.\n", block_id);
            f->text = "Decrypt block failed - 3";
            g_strlcpy(f->block_id, block_id, sizeof(f->block_id));
            found = TRUE;
        }
        g_byte_array_unref(data);
    }
    drov_fs_file_unref(file);
    return found;
}

// TRUE when the local content, indexed with the library's key, gives a different id than file_id
// although the file's time still matches its index entry. A file that can't be indexed gives
// FALSE.
gboolean check_present_file(DrovRepoManager *mgr, DrovRepo *repo, IndexEntry *ce,
                            const char *full, const char *file_id, DrovikCrypt *key)
{
    DrovFSManager *fs = mgr->session->fs_mgr;
    uint8_t sha1[20];
    char id[41];
    gint64 size = 0;
    // The id can differ with the cdc setting and the one used for file_id is not known here, so
    // both are tried. A match on either clears the file; only two mismatches go on to the time
    // check.
    for (gboolean cdc : {(gboolean)TRUE, (gboolean)FALSE}) {
        if (drov_fs_manager_index_blocks(fs, repo->id, repo->version, full, sha1, &size, key,
                                         TRUE, cdc) < 0) {
            g_warning("Failed to index file: %s\n", full);
            return FALSE;
        }
        drov_bytes_to_hex(sha1, 20, id);
        if (strcmp(id, file_id) == 0)
            return FALSE;
    }
    struct stat st;
    // A file the user changed since it was indexed is not corrupted.
    return drov_stat(full, &st) == 0 && index_entry_mtime_matches(ce, &st);
}

// The library is marked and the error saved for the user only when metadata_check_enabled is set;
// the log line and the report follow in both cases. For a file found in the worktree block_id is
// empty, as no single block was singled out.
void handle_finding(DrovRepoManager *mgr, DrovRepo *repo, const char *rel, Finding *f)
{
    DrovikSession *s = mgr->session;
    if (s->metadata_check_enabled) {
        repo->empty_enc_key = TRUE;
        save_file_sync_error(mgr, repo->id, repo->name, rel, SYNC_ERR_ENC_KEY_CORRUPTED);
        drov_repo_manager_store_repo_property(mgr, repo->id, "empty-enc-key", "true");
    }
    g_warning("%s\n", f->text);
    g_autofree char *device = drovik_session_dup_client_name(s);
    g_autofree char *domain = drov_repo_manager_get_repo_property(mgr, repo->id, "server-url");
    report_sync_error(mgr, f->block_id, f->path, repo->id, repo->username, device, domain);
}

}  // namespace

// TRUE only when the property is a whole decimal number above the cutoff. A missing, malformed or
// overflowing value, or one equal to the cutoff, gives FALSE, so in doubt the library is checked.
// For example "12x" stops with end at the "x" and is refused.
gboolean repo_created_after_cutoff(DrovRepoManager *mgr, const char *repo_id)
{
    g_autofree char *value =
        drov_repo_manager_get_repo_property(mgr, repo_id, "repo-creation-timestamp");
    if (!value || !*value)
        return FALSE;
    char *end = NULL;
    // The conversion sets errno on overflow but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    gint64 created = g_ascii_strtoll(value, &end, 10);
    if (errno != 0 || *end != '\0' || created <= REPO_ENC_CHECK_CUTOFF)
        return FALSE;
    g_message("Skip decrypt block check for repo %s, repo creation timestamp: %lli\n", repo_id,
              (long long)created);
    return TRUE;
}

// Returns -1 only when the index or the head commit can't be loaded. 0 means the walk ended, with
// or without a finding.
int check_repo_enc_blocks(DrovRepoManager *mgr, DrovRepo *repo)
{
    DrovikSession *s = mgr->session;
    g_autofree char *index_path = drov_repo_manager_index_path(mgr, repo->id);
    WorktreeIndex *index = index_new();
    if (index_read_file(index, index_path, repo->version) < 0) {
        g_warning("Failed to load repo index: %s.\n", index_path);
        index_free(index);
        return -1;
    }
    DrovCommit *head = repo->head ? drov_commit_manager_get_commit(
                                        s->commit_mgr, repo->id, repo->version,
                                        repo->head->commit_id)
                                  : NULL;
    if (!head) {
        g_warning("Failed to get head for repo %s.\n", repo->id);
        index_free(index);
        return -1;
    }
    unsigned char zero_key[32] = {0}, zero_iv[16] = {0};
    DrovikCrypt *key = drovik_crypt_new(repo->enc_version, repo->enc_key, repo->enc_iv);
    DrovikCrypt *zero = drovik_crypt_new(repo->enc_version, zero_key, zero_iv);
    Finding f = {};
    g_autofree char *rel = NULL;
    // The first finding ends the loop, so a library yields at most one report per check.
    for (unsigned int i = 0; i < index->cache_nr && !f.text; i++) {
        IndexEntry *ce = index->entries[i];
        if (index_entry_is_dir(ce))
            continue;
        g_autofree char *full = g_strconcat(repo->worktree, "/", ce->name, NULL);
        struct stat st;
        int rc = drov_stat(full, &st);
        // An empty file has no content whose encryption could be checked.
        if (rc == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            continue;
        GError *error = NULL;
        g_autofree char *file_id = drov_fs_manager_path_to_file_id(
            s->fs_mgr, repo->id, repo->version, head->root_id, ce->name, &error);
        // Only the missing id matters below; the error is freed here because each round starts
        // with a fresh pointer.
        g_clear_error(&error);
        if (!file_id) {
            g_warning("Failed to get drovik id by path: %s\n", ce->name);
            continue;
        }
        if (rc == 0 || errno != ENOENT) {
            if (check_present_file(mgr, repo, ce, full, file_id, key)) {
                g_warning("Failed to compare file id for path %s, blocks are corrupted.\n",
                          ce->name);
                f.text = "Decrypt block failed - 2";
            }
        } else if (ce->ce_ctime == 0 && index_entry_stage(ce) == 0) {
            check_missing_file(mgr, repo, file_id, key, zero, &f);
        }
        if (f.text) {
            // Both strings are copied because full is freed at the end of this round, while the
            // finding is handled after the loop.
            f.path = g_strdup(full);
            rel = g_strdup(ce->name);
        }
    }
    if (f.text)
        handle_finding(mgr, repo, rel, &f);
    g_free(f.path);
    drovik_crypt_free(key);
    drovik_crypt_free(zero);
    drov_commit_unref(head);
    index_free(index);
    return 0;
}

void repo_check_enc_repos(DrovRepoManager *mgr)
{
    GList *repos = drov_repo_manager_get_repo_list(mgr, -1, -1);
    for (GList *l = repos; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        g_autofree char *checked = drov_repo_manager_get_repo_property(mgr, repo->id,
                                                                       "check-blocks");
        if (g_strcmp0(checked, "true") == 0)
            continue;
        // A key of all zero bytes was never set; a real key may well start
        // with a zero byte.
        if (!repo->encrypted || drov_repo_enc_key_is_empty(repo) || !repo->effective_host)
            continue;
        // Marked as checked right away, so the timestamp is not looked at again on later runs.
        if (repo_created_after_cutoff(mgr, repo->id)) {
            drov_repo_manager_store_repo_property(mgr, repo->id, "check-blocks", "true");
            continue;
        }
        g_message("Start to check enc repo blocks for repo %s.\n", repo->id);
        // The property stays unset here, so the next run tries this library again.
        if (check_repo_enc_blocks(mgr, repo) < 0)
            continue;
        g_message("Finish to check enc repo blocks for repo %s.\n", repo->id);
        // Set after a finding too, which keeps the same library from being reported on every run.
        drov_repo_manager_store_repo_property(mgr, repo->id, "check-blocks", "true");
    }
    // Frees the list cells only; the libraries they point to are left alone.
    g_list_free(repos);
}
