// Block fetches, block maps and office-file locks go through the transfer
// manager's requests; downloads read and change libraries and check their
// commits out through the repository manager.
#include "repo-tx-link.h"

#include "common/store/branch.h"
#include "common/store/commit.h"
#include "http-download.h"
#include "http-queries.h"
#include "http-tx-mgr.h"
#include "repo-checkout.h"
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
                 RepoRecvFunc recv, void *recv_data, int *error)
{
    RecvAdapter a = {recv, recv_data};
    return http_tx_manager_stream_block((HttpTxManager *)data, repo_id, block_id, srv->host,
                                        srv->token, srv->use_fileserver_port, error,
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

char *get_property(void *data, const char *repo_id, const char *key)
{
    return drov_repo_manager_get_repo_property(mgr_of(data), repo_id, key);
}

void add_file_sync_error(void *data, const char *repo_id, const char *repo_name,
                         const char *path, int error_id)
{
    send_file_sync_error(mgr_of(data), repo_id, repo_name, path, error_id);
}

gboolean task_canceled(void *owner)
{
    return http_tx_task_is_canceled((HttpTxTask *)owner);
}

void task_set_error(void *owner, int error)
{
    http_tx_task_set_error_if_none((HttpTxTask *)owner, error);
}

int wait_objects(void *owner)
{
    return http_download_wait_objects((HttpTxTask *)owner);
}

int fetch_and_checkout(void *data, HttpTxTask *t, const char *commit_id)
{
    RepoCheckoutTask task;
    repo_checkout_task_init(&task);
    g_strlcpy(task.repo_id, t->repo_id, sizeof(task.repo_id));
    task.repo_version = t->repo_version;
    task.repo_name = t->repo_name;
    task.host = t->host;
    task.token = t->token;
    task.email = t->email;
    task.username = t->username;
    task.use_fileserver_port = t->use_fileserver_port;
    task.is_clone = t->is_clone;
    task.worktree = t->worktree;
    task.passwd = t->passwd;
    task.owner = t;
    task.is_canceled = task_canceled;
    task.set_error = task_set_error;
    task.wait_objects = wait_objects;
    task.abort_workers = &t->abort_workers;
    task.bytes_total = &t->download_bytes_total;
    task.bytes_done = &t->download_bytes_done;
    task.tx_bytes = &t->tx_bytes;
    return drov_repo_fetch_and_checkout(mgr_of(data), &task, commit_id);
}

int update_repo_head(void *data, const char *repo_id, DrovCommit *commit)
{
    DrovRepoManager *mgr = mgr_of(data);
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, repo_id);
    if (!repo || !repo->head)
        return -1;
    drov_branch_set_commit(repo->head, commit->commit_id);
    if (drov_branch_manager_update_branch(mgr->session->branch_mgr, repo->head) < 0)
        return -1;
    drov_repo_set_name(repo, commit->repo_name);
    return 0;
}

int add_repo_from_commit(void *data, DrovCommit *commit, gboolean empty_enc_key)
{
    DrovRepoManager *mgr = mgr_of(data);
    if (drov_repo_manager_repo_exists(mgr, commit->repo_id))
        return 1;
    DrovRepo *repo = drov_repo_new(commit->repo_id, NULL, NULL);
    repo->manager = mgr;
    drov_repo_from_commit(repo, commit);
    repo->empty_enc_key = empty_enc_key;
    if (drov_repo_manager_add_repo(mgr, repo) < 0) {
        drov_repo_free(repo);
        return -1;
    }
    return 0;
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
    hooks.get_repo_property = get_property;
    hooks.add_file_sync_error = add_file_sync_error;
    hooks.fetch_and_checkout = fetch_and_checkout;
    hooks.update_repo_head = update_repo_head;
    hooks.add_repo_from_commit = add_repo_from_commit;
    http_tx_manager_set_hooks(s->http_tx_mgr, &hooks);
}
