// Block fetches, block maps and office-file locks go through the transfer
// manager's requests; transfers ask the repository manager whether a
// library exists, keep its properties, report its file sync errors and
// take blocks the server lost back from the worktree.
#include "repo-tx-link.h"

#include "http-queries.h"
#include "http-tx-mgr.h"
#include "repo-held-blocks.h"
#include "repo-mgr.h"
#include "repo-sync-errors.h"
#include "session.h"

namespace {

struct RecvAdapter {
    RepoRecvFunc recv;
    void *data;
};

size_t recv_adapter(void *ptr, size_t size, size_t nmemb, void *data)
{
    RecvAdapter *a = (RecvAdapter *)data;
    size_t n = size * nmemb;
    return a->recv((const char *)ptr, n, a->data) == 0 ? n : 0;
}

int get_block(void *data, const RepoServer *srv, const char *repo_id, const char *block_id,
              RepoRecvFunc recv, void *recv_data, int *error)
{
    RecvAdapter a = {recv, recv_data};
    return http_tx_manager_get_block((HttpTxManager *)data, repo_id, block_id, srv->host,
                                     srv->token, srv->use_fileserver_port, error, recv_adapter,
                                     &a);
}

int stream_block(void *data, const RepoServer *srv, const char *repo_id, const char *block_id,
                 gint64 max_len, RepoRecvFunc recv, void *recv_data, int *error)
{
    RecvAdapter a = {recv, recv_data};
    return http_tx_manager_stream_block((HttpTxManager *)data, repo_id, block_id, srv->host,
                                        srv->token, srv->use_fileserver_port, max_len, error,
                                        recv_adapter, &a);
}

int get_block_map(void *data, const RepoServer *srv, const char *repo_id, const char *file_id,
                  gint64 **sizes, int *n_blocks)
{
    return http_tx_manager_get_block_map((HttpTxManager *)data, repo_id, file_id, srv->host,
                                         srv->token, srv->use_fileserver_port, sizes, n_blocks);
}

int lock_file(void *data, const RepoServer *srv, const char *repo_id, const char *path)
{
    return http_tx_manager_lock_file((HttpTxManager *)data, srv->host, srv->use_fileserver_port,
                                     srv->token, repo_id, path);
}

int unlock_file(void *data, const RepoServer *srv, const char *repo_id, const char *path)
{
    return http_tx_manager_unlock_file((HttpTxManager *)data, srv->host,
                                       srv->use_fileserver_port, srv->token, repo_id, path);
}

// The hooks' data is the session, shared with the sync manager's entries.
DrovRepoManager *mgr_of(void *data)
{
    return ((DrovikSession *)data)->repo_mgr;
}

gboolean repo_exists(void *data, const char *repo_id)
{
    return drov_repo_manager_repo_exists(mgr_of(data), repo_id);
}

// Plain stores: a clone's download keeps properties before its library
// exists.
void set_property(void *data, const char *repo_id, const char *key, const char *value)
{
    drov_repo_manager_store_repo_property(mgr_of(data), repo_id, key, value);
}

void add_file_sync_error(void *data, const char *repo_id, const char *repo_name,
                         const char *path, int error_id)
{
    send_file_sync_error(mgr_of(data), repo_id, repo_name, path, error_id);
}

int restore_blocks(void *data, const char *repo_id, const char *path, GHashTable *wanted,
                   const CdcStop *stop)
{
    return repo_restore_held_blocks(mgr_of(data), repo_id, path, wanted, stop);
}

}  // namespace

void repo_link_transfers(DrovikSession *s)
{
    if (!s->repo_mgr || !s->http_tx_mgr)
        return;
    // get_block and stream_block count the download limit themselves.
    s->repo_mgr->server = {s->http_tx_mgr, get_block, get_block_map, lock_file, unlock_file,
                           NULL, stream_block};
    HttpTxHooks hooks = s->http_tx_mgr->hooks;  // keep what other managers filled
    hooks.data = s;
    hooks.repo_exists = repo_exists;
    hooks.set_repo_property = set_property;
    hooks.add_file_sync_error = add_file_sync_error;
    hooks.restore_blocks = restore_blocks;
    http_tx_manager_set_hooks(s->http_tx_mgr, &hooks);
}
