#pragma once
// Runs one connection's requests through a libcurl multi handle of its own,
// told by epoll which socket is ready. The easy interface polls every
// socket once more before each read and write to learn what it may do, and
// polls its wake-up pipe on each pass: two to three system calls a request
// that the readiness epoll reports makes unneeded. The multi handle keeps
// the connection (and its TCP and TLS state) between requests, and the
// socket stays registered with epoll between them.
#include <curl/curl.h>
#include <glib.h>

struct ConnLoop;

// NULL when the multi handle or the epoll descriptor cannot be made (the
// error logged).
ConnLoop *conn_loop_new(void);
// Closes the connections it keeps.
void conn_loop_free(ConnLoop *loop);

// Runs curl's transfer to its end, as curl_easy_perform would: asks stop
// (when given) at least once a second and ends the transfer with
// CURLE_ABORTED_BY_CALLBACK when it says so. curl's options must be set;
// this sets its socket open and close callbacks.
CURLcode conn_loop_perform(ConnLoop *loop, CURL *curl, gboolean (*stop)(void *data),
                           void *stop_data);
