#pragma once
// The three request functions every sync-protocol request goes through:
// fixed headers, the library-token headers, the limits of http-limits.h,
// redirects, proxy, certificate checks and socket options. They block the
// calling thread; a non-2xx status is not a failure (the caller judges it).
#include <curl/curl.h>
#include <glib.h>

#include "http-limits.h"

struct Connection;

// Receives the body of a GET as it arrives; returns the count taken (any
// other count aborts the transfer).
typedef size_t (*HttpRecvFunc)(void *ptr, size_t size, size_t nmemb, void *data);

// Each goes over conn's handle and follows the settings of conn's manager.
// rsp_content (when given) receives a new buffer, not NUL-terminated.
// limits NULL: the defaults of a zeroed HttpLimits. On a transport failure
// -1 with *curl_error set (when given); a reply over its size bound fails
// with CURLE_FILESIZE_EXCEEDED.
int http_get(Connection *conn, const char *url, const char *token, int *rsp_status,
             char **rsp_content, gint64 *rsp_size, HttpRecvFunc callback,
             void *cb_data, const HttpLimits *limits, int *curl_error);
int http_post(Connection *conn, const char *url, const char *token,
              const char *req_content, gint64 req_size, int *rsp_status,
              char **rsp_content, gint64 *rsp_size, const HttpLimits *limits,
              int *curl_error);
// A PUT body from memory shorter than this leaves in the same write as the
// request head: one packet and one wake-up of the server instead of two.
#define HTTP_ONE_WRITE_PUT (60 * 1024)

// The body is req_content, or read with the callback (req_size bytes), or
// nothing.
int http_put(Connection *conn, const char *url, const char *token,
             const char *req_content, gint64 req_size,
             curl_read_callback read_cb, void *read_data,
             curl_seek_callback seek_cb, int *rsp_status, char **rsp_content,
             gint64 *rsp_size, const HttpLimits *limits, int *curl_error);

// Sync error ids of a libcurl failure and of an HTTP status.
int http_error_from_curl(int curl_error);
int http_error_from_status(int status);

// "host/drovhttp/rest" or, on the file server's own port, "host/rest".
char *http_sync_url(const char *host, gboolean use_fileserver_port,
                    const char *format, ...) G_GNUC_PRINTF(3, 4);
// Percent-encodes everything but the unreserved characters.
char *http_escape(const char *text);
