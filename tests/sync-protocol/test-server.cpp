#include "test-server.h"

#include <curl/curl.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/build-paths.h"

// Must equal the part before the colon of the --user word in start(), since add_library() names
// this user as the owner.
const char *const kTestUser = "me@example.org";

namespace {

size_t collect(char *ptr, size_t size, size_t n, void *data)
{
    ((std::string *)data)->append(ptr, size * n);
    // libcurl aborts the transfer when the count returned differs from the bytes it passed.
    return size * n;
}

bool read_line(FILE *f, std::string *line)
{
    char buf[512];
    if (!fgets(buf, sizeof(buf), f))
        return false;
    *line = g_strchomp(buf);
    return true;
}

// The server ends with the test process, even one that crashed.
void die_with_parent(gpointer)
{
    // Runs in the child between fork and exec; the setting survives the exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

bool TestServer::start(const std::string &dir, const char *extra)
{
    data_dir = dir;
    std::string script = std::string(zelvora_test_source_dir()) + "/testserver/zelvora-testserver";
    // Ten words, plus extra at index 10; the zeroed rest of the array gives the NULL that ends
    // argv.
    const char *argv[16] = {"/usr/bin/python3", script.c_str(), "--data", dir.c_str(),
                            "--port", "0", "--user", "me@example.org:secret",
                            "--admin-token", "test-admin-token"};
    int argc = 10;
    if (extra)
        argv[argc++] = extra;
    int out_fd = -1;
    GPid child = 0;
    GError *error = NULL;
    // Without DO_NOT_REAP_CHILD, GLib would fork through a short-lived middle process: stop()
    // could not wait for the server, and the parent-death signal would follow that process instead
    // of the test.
    if (!g_spawn_async_with_pipes(NULL, (char **)argv, NULL, G_SPAWN_DO_NOT_REAP_CHILD,
                                  die_with_parent, NULL, &child, NULL, &out_fd, NULL, &error)) {
        g_printerr("cannot start the test server: %s\n", error->message);
        g_clear_error(&error);
        return false;
    }
    // Set before the output is read, so that stop() also ends a server whose start() returns
    // false.
    pid = child;
    FILE *out = fdopen(out_fd, "r");
    std::string token_line;
    // Blocks until the server has printed two lines; one that exits earlier gives end of file, and
    // so false.
    bool ok = read_line(out, &url) && read_line(out, &token_line);
    fclose(out);
    admin_token = "test-admin-token";
    return ok && url.rfind("http", 0) == 0;
}

void TestServer::stop()
{
    // Makes a second stop(), such as the destructor's, do nothing; kill() with 0 or -1 would
    // signal a whole group of processes.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Takes over body, releasing it on failure too. Any status but 200 counts as a failure, even
// another 2xx.
json_t *TestServer::admin(const char *method, const std::string &path, json_t *body) const
{
    CURL *curl = curl_easy_init();
    std::string target = url + path, reply;
    char *text = body ? json_dumps(body, JSON_COMPACT) : NULL;
    std::string header = "X-Admin-Token: " + admin_token;
    curl_slist *headers = curl_slist_append(NULL, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);  // the server's own test certificate
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    // libcurl doesn't copy POSTFIELDS, so text is freed only after the transfer. The option
    // implies POST, but CUSTOMREQUEST still sets the verb.
    if (text)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    free(text);
    json_decref(body);
    if (rc != CURLE_OK || status != 200) {
        g_printerr("admin %s %s failed: %ld %s\n", method, path.c_str(), status, reply.c_str());
        return NULL;
    }
    return json_loads(reply.c_str(), 0, NULL);
}

bool TestServer::add_library(const char *name, std::string *repo_id, std::string *token,
                             std::string *head) const
{
    json_t *r = admin("POST", "/_admin/libraries",
                      json_pack("{s:s, s:s}", "owner", kTestUser, "name", name));
    if (!r)
        return false;
    *repo_id = json_string_value(json_object_get(r, "repo_id"));
    *token = json_string_value(json_object_get(r, "token"));
    if (head)
        *head = json_string_value(json_object_get(r, "head"));
    json_decref(r);
    return true;
}

namespace {

std::string head_of_reply(json_t *r)
{
    // A NULL reply passes through the jansson calls as NULL and ends as "". The string belongs to
    // r, so it is copied before the release.
    const char *head = json_string_value(json_object_get(r, "head"));
    std::string ret = head ? head : "";
    json_decref(r);
    return ret;
}

}  // namespace

std::string TestServer::seed(const std::string &repo_id, const std::string &folder,
                             json_t *extra) const
{
    json_t *body = json_pack("{s:s}", "folder", folder.c_str());
    if (extra) {
        // Fields of extra replace those of the same name in body, folder included.
        json_object_update(body, extra);
        json_decref(extra);
    }
    return head_of_reply(admin("POST", "/_admin/libraries/" + repo_id + "/seed", body));
}

std::string TestServer::head(const std::string &repo_id) const
{
    return head_of_reply(admin("GET", "/_admin/libraries/" + repo_id));
}

void TestServer::add_fault(json_t *spec) const
{
    json_decref(admin("POST", "/_admin/faults", spec));
}

json_t *TestServer::requests() const
{
    json_t *r = admin("GET", "/_admin/requests");
    // The lookup only borrows the array; without its own reference it would go with r. A failed
    // call gives an empty array, which callers can loop over and release as usual.
    json_t *list = json_incref(json_object_get(r, "requests"));
    json_decref(r);
    return list ? list : json_array();
}

void TestServer::clear_requests() const
{
    json_decref(admin("DELETE", "/_admin/requests"));
}

bool TestServer::sent_header(json_t *request, const char *name)
{
    // The lookup is case-sensitive: name must be spelled as in the server's log.
    return json_object_get(json_object_get(request, "headers"), name) != NULL;
}

void TestServer::clear_faults() const
{
    json_decref(admin("DELETE", "/_admin/faults"));
}

std::string TestServer::object_path(const std::string &repo_id, const char *kind,
                                    const std::string &id) const
{
    // An id "abcdef" of kind "fs" gives ".../fs/ab/cdef". The id needs at least two characters, as
    // substr(2) throws on a shorter one.
    return data_dir + "/objects/" + repo_id + "/" + kind + "/" + id.substr(0, 2) + "/" +
           id.substr(2);
}
