#pragma once
// Reusable libcurl handles per server host, so that TCP and TLS state is
// kept between requests. A handle that failed at the transport level is
// dropped; three such drops in a row empty the host's pool.
#include <curl/curl.h>
#include <glib.h>

struct HttpTxManager;

struct Connection {
    CURL *curl;
    // The transfers of curl run here, made on first use (see http-request.cpp);
    // it keeps the handle's connection between requests.
    CURLM *multi;
    gboolean release;  // set by the user after a transport failure
    HttpTxManager *manager;  // whose settings (proxy, certificates) requests follow
};

struct ConnectionPool {
    HttpTxManager *manager;
    char *host;
    GQueue *idle_connections;
    GMutex lock;
    int error_count;
};

// The host's pool, made on first use and kept for the whole run.
ConnectionPool *connection_pool_get(HttpTxManager *mgr, const char *host);
// An idle connection, or a new one; NULL when libcurl cannot make a handle.
Connection *connection_pool_take(ConnectionPool *pool);
void connection_pool_give_back(ConnectionPool *pool, Connection *conn);
void connection_pool_free(ConnectionPool *pool);

// Both steps with the messages every caller logs; NULL on failure.
Connection *connection_pool_take_for(HttpTxManager *mgr, const char *host,
                                     ConnectionPool **pool);
