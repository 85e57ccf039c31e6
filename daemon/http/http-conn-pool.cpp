/*
 * Lends out curl handles from per-host queues. A caller takes a handle, runs its requests, sets
 * release if the transport failed, and gives it back to the same pool. The manager's pools_lock
 * guards the table of pools; each pool's own lock guards its idle queue and error count.
 */
#include "http-conn-pool.h"

#include "http-tx-mgr.h"

ConnectionPool *connection_pool_get(HttpTxManager *mgr, const char *host)
{
    g_mutex_lock(&mgr->pools_lock);
    ConnectionPool *pool =
        (ConnectionPool *)g_hash_table_lookup(mgr->connection_pools, host);
    if (!pool) {
        pool = g_new0(ConnectionPool, 1);
        pool->manager = mgr;
        pool->host = g_strdup(host);
        pool->idle_connections = g_queue_new();
        g_mutex_init(&pool->lock);
        // The key is a copy of its own because connection_pool_free frees pool->host.
        g_hash_table_insert(mgr->connection_pools, g_strdup(host), pool);
    }
    g_mutex_unlock(&mgr->pools_lock);
    return pool;
}

Connection *connection_pool_take(ConnectionPool *pool)
{
    g_mutex_lock(&pool->lock);
    Connection *conn = (Connection *)g_queue_pop_head(pool->idle_connections);
    g_mutex_unlock(&pool->lock);
    if (conn)
        return conn;
    // An empty queue never blocks the caller: there are as many handles as were in use at once.
    CURL *curl = curl_easy_init();
    if (!curl)
        return NULL;
    conn = g_new0(Connection, 1);
    conn->curl = curl;
    conn->manager = pool->manager;
    return conn;
}

static void connection_free(Connection *conn)
{
    curl_easy_cleanup(conn->curl);
    if (conn->multi)
        curl_multi_cleanup(conn->multi);
    g_free(conn);
}

void connection_pool_give_back(ConnectionPool *pool, Connection *conn)
{
    if (conn->release) {
        connection_free(conn);
        GList *dropped = NULL;
        g_mutex_lock(&pool->lock);
        // The count is not reset here, so after drops 1, 2 and 3 a fourth in a row empties the
        // queue again; only a healthy return sets it to 0.
        if (++pool->error_count >= 3) {
            dropped = pool->idle_connections->head;
            pool->idle_connections->head = pool->idle_connections->tail = NULL;
            pool->idle_connections->length = 0;
        }
        g_mutex_unlock(&pool->lock);
        // Handles are cleaned up outside the lock: that may close sockets.
        g_list_free_full(dropped, (GDestroyNotify)connection_free);
        return;
    }
    // Clears the last request's options but keeps live connections. It must come before the push,
    // after which another thread may take the handle.
    curl_easy_reset(conn->curl);
    g_mutex_lock(&pool->lock);
    pool->error_count = 0;
    g_queue_push_tail(pool->idle_connections, conn);
    g_mutex_unlock(&pool->lock);
}

// Frees idle handles only and takes no lock, so no other thread may still use the pool.
void connection_pool_free(ConnectionPool *pool)
{
    g_queue_free_full(pool->idle_connections, (GDestroyNotify)connection_free);
    g_mutex_clear(&pool->lock);
    g_free(pool->host);
    g_free(pool);
}

Connection *connection_pool_take_for(HttpTxManager *mgr, const char *host,
                                     ConnectionPool **pool)
{
    *pool = connection_pool_get(mgr, host);
    if (!*pool) {
        g_warning("Failed to create connection pool for host %s.\n", host);
        return NULL;
    }
    Connection *conn = connection_pool_take(*pool);
    if (!conn)
        g_warning("Failed to get connection to host %s.\n", host);
    return conn;
}
