#pragma once
// The small questions the sync engine asks the server beside the transfer
// tasks. Jobs run the request on a job thread and call back on the main
// loop with a result record that is freed after the callback returns; the
// blocking calls run on their caller's thread. A result's error is a sync
// error id; it starts as a failure (28) and is 29 only on success.
#include <glib.h>

#include "http-request.h"
#include "http-tx-mgr.h"

struct HttpProtocolVersion {
    gboolean check_success;  // the server answered with a status
    gboolean not_supported;
    int version;
    int error;
};

struct HttpHeadCommit {
    gboolean check_success;
    gboolean is_corrupted;
    gboolean is_deleted;
    char head_commit[41];
    int error;
};

struct HttpNotifPing {
    gboolean alive;
};

struct HttpApiGetResult {
    gboolean success;
    char *rsp_content;  // the body whatever the status
    gint64 rsp_size;
    int error;
    int http_status;  // when not 200, else 0
};

// One element of a folder-permission or locked-files request.
struct HttpPollRequest {
    char *repo_id;
    char *token;  // travels in the body, not in headers
    gint64 timestamp;
};

struct HttpFolderPerm {
    char *path;  // "/" first, no trailing "/"
    char *permission;
};

struct HttpFolderPermRes {
    char repo_id[37];
    gint64 timestamp;
    GList *user_perms;   // of HttpFolderPerm
    GList *group_perms;
};

struct HttpLockedFilesRes {
    char repo_id[37];
    gint64 timestamp;
    GHashTable *locked_files;  // path -> GINT_TO_POINTER(locked by me)
};

struct HttpPollResult {
    gboolean success;
    GList *results;  // of HttpFolderPermRes or HttpLockedFilesRes, reply order
};

typedef void (*HttpQueryCallback)(void *result, void *user_data);

// Jobs: 0 when scheduled, -1 when not (the callback never runs).
int http_tx_manager_check_protocol_version(HttpTxManager *mgr, const char *host,
                                           gboolean use_fileserver_port,
                                           HttpQueryCallback callback, void *user_data);
int http_tx_manager_check_head_commit(HttpTxManager *mgr, const char *repo_id,
                                      int repo_version, const char *host, const char *token,
                                      gboolean use_fileserver_port,
                                      HttpQueryCallback callback, void *user_data);
int http_tx_manager_ping_notification_server(HttpTxManager *mgr, const char *url,
                                             gboolean direct, HttpQueryCallback callback,
                                             void *user_data);
int http_tx_manager_api_get(HttpTxManager *mgr, const char *host, const char *url,
                            const char *token, HttpQueryCallback callback, void *user_data);
// Both take over requests (a list of HttpPollRequest).
int http_tx_manager_get_folder_perms(HttpTxManager *mgr, const char *host,
                                     gboolean use_fileserver_port, GList *requests,
                                     HttpQueryCallback callback, void *user_data);
int http_tx_manager_get_locked_files(HttpTxManager *mgr, const char *host,
                                     gboolean use_fileserver_port, GList *requests,
                                     HttpQueryCallback callback, void *user_data);

// Blocking calls.
// Table library id -> head commit id, or NULL (see *http_status).
GHashTable *http_tx_manager_get_head_commits_multi(HttpTxManager *mgr, const char *host,
                                                   gboolean use_fileserver_port,
                                                   GList *repo_ids, int *http_status);
// The block's bytes go to callback as they arrive, each only once the reply
// is known to be the block. -1 with *error set when it fails or when the
// bytes do not hash to the block id (then the caller must not keep them).
int http_tx_manager_get_block(HttpTxManager *mgr, const char *repo_id, const char *block_id,
                              const char *host, const char *token,
                              gboolean use_fileserver_port, int *error,
                              HttpRecvFunc callback, void *cb_data);
// As http_tx_manager_get_block, for a caller that hashes the bytes as it
// takes them and refuses a block whose bytes do not match its id (the
// checkout's block fetch): they are not hashed here too. max_len: the
// most bytes the block may have (-1: unknown); it sizes the receive
// buffer, not the bound of the reply, which the callback keeps.
int http_tx_manager_stream_block(HttpTxManager *mgr, const char *repo_id, const char *block_id,
                                 const char *host, const char *token,
                                 gboolean use_fileserver_port, gint64 max_len, int *error,
                                 HttpRecvFunc callback, void *cb_data);
int http_tx_manager_get_block_map(HttpTxManager *mgr, const char *repo_id,
                                  const char *file_id, const char *host, const char *token,
                                  gboolean use_fileserver_port, gint64 **block_map,
                                  int *n_blocks);
int http_tx_manager_lock_file(HttpTxManager *mgr, const char *host,
                              gboolean use_fileserver_port, const char *token,
                              const char *repo_id, const char *path);
int http_tx_manager_unlock_file(HttpTxManager *mgr, const char *host,
                                gboolean use_fileserver_port, const char *token,
                                const char *repo_id, const char *path);

void http_poll_request_free(HttpPollRequest *req);

// Reply parsers (outside bytes): the per-library results, or -1 when any
// element breaks the format (then no result is kept).
int http_parse_folder_perms(const char *body, gsize len, GList **results);
int http_parse_locked_files(const char *body, gsize len, GList **results);
void http_folder_perm_res_free(HttpFolderPermRes *res);
void http_locked_files_res_free(HttpLockedFilesRes *res);
