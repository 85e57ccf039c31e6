// The sync error report: a small JSON message posted when blocks turn out
// to be encrypted with a wrong key. Off unless an endpoint is configured.
#include "repo-sync-errors.h"

#include <curl/curl.h>
#include <jansson.h>
#include <stdio.h>

#include "session-config.h"
#include "session.h"

// Builds a JSON message about a block and posts it to the configured endpoint. report_sync_error
// logs the values first, so they are in the local log even when nothing is sent, then checks the
// endpoint and posts the text from sync_error_report_body. The request runs on the calling thread,
// and a failure is only printed, so callers never learn of it.
#define SYNC_ERROR_REPORT_KEY "sync_error_report_url"
#define SYNC_ERROR_REPORT_PATH "/custom/sync-errors"

// keys and values are matched by position and must stay in the same order. A NULL value becomes an
// empty string, since json_string would return NULL for it and the key would be left out.
char *sync_error_report_body(const char *domain, const char *block_id, const char *file_path,
                             const char *repo_id, const char *user_name,
                             const char *device_name)
{
    json_t *obj = json_object();
    const char *keys[] = {"domain", "block_id", "file_path", "repo_id", "user_name",
                          "device_name"};
    const char *values[] = {domain, block_id, file_path, repo_id, user_name, device_name};
    for (size_t i = 0; i < G_N_ELEMENTS(keys); i++)
        json_object_set_new(obj, keys[i], json_string(values[i] ? values[i] : ""));
    char *text = json_dumps(obj, JSON_PRESERVE_ORDER);
    json_decref(obj);
    // Jansson's text comes from malloc by default; the copy lets callers release the result with
    // g_free.
    char *copy = g_strdup(text);
    free(text);
    return copy;
}

void report_sync_error(DrovRepoManager *mgr, const char *block_id, const char *file_path,
                       const char *repo_id, const char *user_name, const char *device_name,
                       const char *domain)
{
    g_message("report sync error domain=%s block_id=%s file_path=%s repo_id=%s user_name=%s "
              "device_name=%s\n",
              domain, block_id, file_path, repo_id, user_name, device_name);
    if (!mgr->session)
        return;
    g_autofree char *endpoint =
        drovik_session_config_get_string(mgr->session, SYNC_ERROR_REPORT_KEY);
    if (!endpoint || !*endpoint)
        return;
    // The comparison is case-sensitive, so the scheme must be written in lower case.
    if (!g_str_has_prefix(endpoint, "https://")) {
        g_warning("Sync error report endpoint must be an https address.\n");
        return;
    }
    g_autofree char *body =
        sync_error_report_body(domain, block_id, file_path, repo_id, user_name, device_name);
    g_autofree char *base = g_strdup(endpoint);
    // One trailing slash is cut because the path starts with its own: "a/" becomes
    // "a/custom/sync-errors".
    if (g_str_has_suffix(base, "/"))
        base[strlen(base) - 1] = '\0';
    g_autofree char *url = g_strconcat(base, SYNC_ERROR_REPORT_PATH, NULL);
    CURL *curl = curl_easy_init();
    if (!curl)
        return;
    struct curl_slist *headers = curl_slist_append(NULL, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying the text, so body must live until the transfer is
    // over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
    // The caller is blocked for at most ten seconds.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK)
        fprintf(stderr, "Failed to report sync error: %s\n", curl_easy_strerror(rc));
    // The handle refers to this list during the transfer, so it is freed only afterwards.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
