#pragma once
// Steps shared by the download and upload tasks (job threads only).
#include "http-conn-pool.h"
#include "http-limits.h"
#include "http-tx-mgr.h"

// GET permission-check with op "download" or "upload"; 0, or -1 with the
// task's error set.
int check_permission(HttpTxTask *task, Connection *conn);

// base with the task's stop: a cancel (a shutdown cancels every task) ends
// the request in progress at once.
HttpLimits http_tx_limits(HttpTxTask *task, HttpLimits base);

// The outcome of one request of a task: 0 for status 200; otherwise the
// task's error is set from the transfer failure or the status, the failure
// logged, and -1 returned. A transport failure marks the connection.
int http_tx_judge(HttpTxTask *task, Connection *conn, int ret, int curl_error,
                  const char *method, const char *url, int status);
