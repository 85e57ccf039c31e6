/*
 * Runs a real daemon as a child process on folders under one root and drives it over a named pipe.
 * start() fills pid and client, on which the RPC helpers and the waits rely; stop() and kill9()
 * free the connection, reap the process and reset both, so that the daemon can start again on the
 * same folders. RPC state is polled through wait_until(), since the daemon works on its own time.
 * The other helpers compare folder trees and talk to the test server's web API for what a clone
 * needs.
 */
#include "daemon-proc.h"
#include "test-server.h"

#include <curl/curl.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/rpc-contract.h"
#include "platform/rpc-path.h"
#include "tests/support/build-paths.h"

namespace {

// Tries every 20 ms until the daemon's pipe accepts a connection. Returns NULL when the tries run
// out or the process has ended.
DrovrpcClient *connect_client(const std::string &runtime, pid_t pid)
{
    // The variable belongs to the whole test process and every start() points it at its own
    // runtime folder. With two daemons it may name the other one's, so it is set again before the
    // path is asked for.
    g_setenv("ZELVORA_RUNTIME_DIR", runtime.c_str(), TRUE);
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    DrovrpcClient *c = NULL;
    // Up to 60 s: a loaded sanitizer run starts slowly.
    for (int i = 0; i < 3000 && !c; i++) {
        // A daemon that has exited, for instance with 127 after a failed exec, ends the wait at
        // once instead of after a minute.
        if (waitpid(pid, NULL, WNOHANG) == pid)
            break;
        DrovrpcNamedPipeClient *pc = drovrpc_create_named_pipe_client(path);
        if (drovrpc_named_pipe_client_connect(pc) == 0) {
            c = drovrpc_client_with_named_pipe_transport(pc, DROVIK_RPC_SERVICE);
        } else {
            drovrpc_free_named_pipe_client(pc);
            g_usleep(20000);
        }
    }
    g_free(path);
    return c;
}

}  // namespace

// The limit is put on the test process itself, because the child inherits it through fork and
// exec; once start() returns, the test process gets its own limit and signal handling back. Until
// then its own file writes are limited too.
bool DaemonProc::start_with_file_size_limit(const std::string &root_dir, rlim_t bytes)
{
    struct rlimit roomy;
    getrlimit(RLIMIT_FSIZE, &roomy);
    // Only the soft limit shrinks. The hard one stays, so the soft limit can be raised again
    // without privileges.
    struct rlimit tight = {bytes, roomy.rlim_max};
    // Ignored, the signal stays ignored in the daemon: its writes fail with
    // an error instead of ending it.
    sighandler_t was = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    bool started = start(root_dir);
    setrlimit(RLIMIT_FSIZE, &roomy);
    signal(SIGXFSZ, was);
    return started;
}

// Copies the test process's present limit to the running daemon, so it must run after
// start_with_file_size_limit() has restored that limit.
bool DaemonProc::lift_file_size_limit()
{
    struct rlimit roomy;
    getrlimit(RLIMIT_FSIZE, &roomy);
    return prlimit(pid, RLIMIT_FSIZE, &roomy, NULL) == 0;
}

void DaemonProc::keep_peak_measurable()
{
    if (!kUnderAddressSanitizer)
        return;
    const char *inherited = g_getenv("ASAN_OPTIONS");
    std::string options = inherited ? inherited : "";
    // The child's setenv replaces the inherited value, so that value is carried along:
    // "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=16", and an empty one gets no
    // leading colon.
    env["ASAN_OPTIONS"] = options + (options.empty() ? "" : ":") + "quarantine_size_mb=16";
}

// Returns true once the daemon accepts requests that change sync state and the config keys have
// been sent. End a running daemon with stop() or kill9() first, as pid and client are overwritten
// here. After a failure pid stays set, so stop() still ends the process.
bool DaemonProc::start(const std::string &root_dir)
{
    root = root_dir;
    config = root + "/config";
    data = root + "/data";
    worktrees = root + "/worktrees";
    runtime = root + "/runtime";
    for (const std::string &d : {config + "/logs", data, worktrees, runtime})
        g_mkdir_with_parents(d.c_str(), 0700);
    g_setenv("ZELVORA_RUNTIME_DIR", runtime.c_str(), TRUE);
    const char *daemon = zelvora_test_daemon_binary();
    pid = fork();
    if (pid == 0) {
        // The setting survives the exec: a test process that crashes takes its daemon with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Set in the child alone, so that neither the test process nor another daemon sees these
        // variables.
        for (auto &kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        execl(daemon, daemon, "-c", config.c_str(), "-d",
              data.c_str(), "-w", worktrees.c_str(), (char *)NULL);
        // Reached only when the exec failed. _exit skips the exit handlers and the stdio buffers
        // copied from the test process.
        _exit(127);
    }
    client = connect_client(runtime, pid);
    if (!client)
        return false;
    // The RPC server answers before the managers have started; requests
    // that change sync state are refused until then.
    bool started = wait_until(
        [&] {
            GError *error = NULL;
            int ret = drovik_rpc::enable_auto_sync.call(client, &error);
            g_clear_error(&error);
            return ret == 0;
        },
        60);
    if (!started)
        return false;
    for (auto &kv : config_keys) {
        GError *error = NULL;
        drovik_rpc::set_config.call(client, &error, kv.first.c_str(), kv.second.c_str());
        g_clear_error(&error);
    }
    return true;
}

// Asks for a shutdown, gives the process 1000 waits of 10 ms, about 10 s, and then kills it.
// Without a client, as after a failed connection, the request is left out. A second call does
// nothing, so the destructor may follow an explicit stop.
void DaemonProc::stop()
{
    if (client) {
        GError *error = NULL;
        drovik_rpc::shutdown.call(client, &error);
        g_clear_error(&error);
        drovrpc_free_client_with_pipe_transport(client);
        client = nullptr;
    }
    if (pid > 0) {
        int status;
        for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; i++)
            g_usleep(10000);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
    }
}

// No shutdown request is sent, so the folders stay as the daemon left them and a later start() on
// the same root meets that state. The waitpid reaps the child before pid is forgotten.
void DaemonProc::kill9()
{
    if (client) {
        drovrpc_free_client_with_pipe_transport(client);
        client = nullptr;
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
        pid = -1;
    }
}

// The caller owns the returned message and releases it with json_decref.
json_t *DaemonProc::wait_notification(const char *type, const char *needle, double seconds)
{
    json_t *found = NULL;
    wait_until(
        [&] {
            // Takes queued notifications until one matches or none is left, so a long queue does
            // not cost 50 ms a message. Those after the match stay queued for the next call.
            for (;;) {
                GError *error = NULL;
                json_t *msg = drovik_rpc::get_sync_notification.call(client, &error);
                g_clear_error(&error);
                if (!msg)
                    return false;
                const char *t = json_string_value(json_object_get(msg, "type"));
                const char *c = json_string_value(json_object_get(msg, "content"));
                if (g_strcmp0(t, type) == 0 && (!needle || (c && strstr(c, needle)))) {
                    found = msg;
                    return true;
                }
                json_decref(msg);
            }
        },
        seconds);
    return found;
}

// cond runs at least once, even with 0 seconds, and is tried again after each sleep before the
// time is checked. A slow cond can overrun the limit, as it is not interrupted.
bool wait_until(const std::function<bool()> &cond, double seconds)
{
    gint64 end = g_get_monotonic_time() + (gint64)(seconds * G_USEC_PER_SEC);
    for (;;) {
        if (cond())
            return true;
        if (g_get_monotonic_time() > end)
            return false;
        g_usleep(50000);
    }
}

// Adds the files below root/rel to out, keyed by their path from root, so that trees in different
// places can be compared. A folder that cannot be opened adds nothing.
static void collect(const std::string &root, const std::string &rel,
                    std::map<std::string, std::string> *out)
{
    std::string full = rel.empty() ? root : root + "/" + rel;
    GDir *d = g_dir_open(full.c_str(), 0, NULL);
    while (const char *name = d ? g_dir_read_name(d) : NULL) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        std::string path = root + "/" + child;
        // Checked before the folder test, which follows links: a link to a parent folder would
        // otherwise recurse without end.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
            continue;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            collect(root, child, out);
        } else {
            gchar *text = NULL;
            gsize len = 0;
            // The length is kept because contents may hold zero bytes. A file that cannot be read
            // is listed as empty.
            g_file_get_contents(path.c_str(), &text, &len, NULL);
            (*out)[child] = std::string(text ? text : "", len);
            g_free(text);
        }
    }
    if (d)
        g_dir_close(d);
}

std::map<std::string, std::string> tree_files(const std::string &root)
{
    std::map<std::string, std::string> out;
    collect(root, "", &out);
    return out;
}

// With a and b in got, and b (other bytes) and c in want, the result is "extra a", "differs b"
// with both sizes, and "missing c", one to a line.
std::string tree_difference(const std::string &got, const std::string &want)
{
    std::map<std::string, std::string> a = tree_files(got), b = tree_files(want);
    std::string out;
    for (const auto &[path, bytes] : a) {
        auto it = b.find(path);
        if (it == b.end())
            out += "extra " + path + "\n";
        else if (it->second != bytes)
            out += "differs " + path + " (" + std::to_string(bytes.size()) + " bytes, want " +
                   std::to_string(it->second.size()) + ")\n";
    }
    for (const auto &[path, bytes] : b)
        if (!a.count(path))
            out += "missing " + path + "\n";
    return out;
}

DrovrpcClient *DaemonProc::connect_another() const
{
    return connect_client(runtime, pid);
}

long DaemonProc::peak_memory_kib() const
{
    g_autofree char *text = NULL;
    std::string status = "/proc/" + std::to_string(pid) + "/status";
    if (!g_file_get_contents(status.c_str(), &text, NULL, NULL))
        return -1;
    const char *line = strstr(text, "VmHWM:");
    // Skips the six characters of "VmHWM:"; strtol passes over the blanks and stops at the unit,
    // so "VmHWM:   51200 kB" gives 51200.
    return line ? strtol(line + 6, NULL, 10) : -1;
}

// Makes two calls: one for the task, one for the text of its error number. Without a task the
// defaults are returned, an empty state and error 0.
SyncTaskState sync_task_of(DaemonProc &d, const std::string &repo_id)
{
    SyncTaskState out;
    GError *error = NULL;
    DrovikSyncTask *t = drovik_rpc::get_repo_sync_task.call(d.client, &error, repo_id.c_str());
    g_clear_error(&error);
    if (!t)
        return out;
    g_autofree char *state = NULL;
    g_object_get(t, "state", &state, "error", &out.error, NULL);
    g_object_unref(t);
    out.state = state ? state : "";
    g_autofree char *text = drovik_rpc::sync_error_id_to_str.call(d.client, &error, out.error);
    g_clear_error(&error);
    out.error_text = text ? text : "";
    return out;
}

std::string sync_state(DaemonProc &d, const std::string &repo_id)
{
    return sync_task_of(d, repo_id).state;
}

std::string local_head(DaemonProc &d, const std::string &repo_id)
{
    GError *error = NULL;
    DrovikRepo *r = drovik_rpc::get_repo.call(d.client, &error, repo_id.c_str());
    g_clear_error(&error);
    std::string head;
    if (r) {
        g_autofree char *h = NULL;
        g_object_get(r, "head-cmmt-id", &h, NULL);
        head = h ? h : "";
        g_object_unref(r);
    }
    return head;
}

// Looks through all of the daemon's clone tasks for the library's; if several matched, the last
// would win.
CloneTaskState clone_task_of(DaemonProc &d, const std::string &repo_id)
{
    GError *e = NULL;
    GList *tasks = drovik_rpc::get_clone_tasks.call(d.client, &e);
    g_clear_error(&e);
    CloneTaskState t;
    for (GList *l = tasks; l; l = l->next) {
        // Declared inside the loop, so that each round frees the strings g_object_get allocated
        // for it.
        g_autofree char *rid = NULL, *st = NULL, *wt = NULL;
        int err = 0;
        g_object_get(l->data, "repo-id", &rid, "state", &st, "error", &err, "worktree", &wt,
                     NULL);
        if (repo_id == rid) {
            t.state = st ? st : "";
            t.error = err;
            t.worktree = wt ? wt : "";
        }
    }
    g_list_free_full(tasks, g_object_unref);
    return t;
}

std::string clone_more_info(const std::string &server_url)
{
    json_t *obj = json_pack("{s:s}", "server_url", server_url.c_str());
    char *text = json_dumps(obj, JSON_COMPACT);
    std::string out = text;
    free(text);
    json_decref(obj);
    return out;
}

namespace {

// curl may hand over a reply in several pieces, so each is appended. Returning any other count
// than the bytes received would make curl abort the transfer.
size_t take_reply(char *ptr, size_t size, size_t n, void *data)
{
    ((std::string *)data)->append(ptr, size * n);
    return size * n;
}

}  // namespace

// The HTTP status is not looked at: an error reply with a JSON body is returned like any other.
// NULL means the transfer failed or the body was not JSON. The caller releases the reply with
// json_decref.
json_t *web_api(const std::string &server_url, const std::string &path,
                const std::string &token, const char *form)
{
    CURL *curl = curl_easy_init();
    std::string url = server_url + path, reply, auth = "Authorization: Token " + token;
    curl_slist *headers = token.empty() ? NULL : curl_slist_append(NULL, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Setting the fields turns the request into a POST. curl does not copy them, so form must live
    // until the transfer is done.
    if (form)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? json_loads(reply.c_str(), 0, NULL) : NULL;
}

namespace {

// Jansson's getters accept NULL, so a missing reply, a missing key and a value that is no string
// all read as "". Callers can therefore check the texts alone.
std::string text_of(json_t *reply, const char *key)
{
    const char *text = json_string_value(json_object_get(reply, key));
    return text ? text : "";
}

}  // namespace

// Creates the library through the server's admin call, logs in as the test user for an API token,
// then reads the key data from the library's download info. The result vouches for the id, token
// and magic only; random_key may be empty.
bool add_encrypted_library(const TestServer &server, const char *name, const char *password,
                           EncryptedLibrary *out, const char *file_key)
{
    json_t *request = json_pack("{s:s, s:s, s:s}", "owner", kTestUser, "name", name, "password",
                                password);
    if (file_key)
        json_object_set_new(request, "file_key", json_string(file_key));
    json_t *lib = server.admin("POST", "/_admin/libraries", request);
    out->repo_id = text_of(lib, "repo_id");
    json_decref(lib);
    json_t *login = web_api(server.url, "/api2/auth-token/", "",
                            "username=me%40example.org&password=secret");
    std::string api_token = text_of(login, "token");
    json_decref(login);
    if (out->repo_id.empty() || api_token.empty())
        return false;
    json_t *info = web_api(server.url, "/api2/repos/" + out->repo_id + "/download-info/",
                           api_token);
    out->token = text_of(info, "token");
    out->magic = text_of(info, "magic");
    out->random_key = text_of(info, "random_key");
    out->enc_version = (int)json_integer_value(json_object_get(info, "enc_version"));
    json_decref(info);
    return !out->token.empty() && !out->magic.empty();
}

// The bytes count for each log file, not for the whole: with 6000, a log of 10000 bytes is shown
// from byte 4000 on, perhaps in the middle of a line. SIZE_MAX gives the logs whole, which tests
// use to count messages.
std::string DaemonProc::log_tail(size_t bytes) const
{
    std::string out;
    std::string logs = config + "/logs";
    GDir *d = g_dir_open(logs.c_str(), 0, NULL);
    while (const char *name = d ? g_dir_read_name(d) : NULL) {
        gchar *text = NULL;
        gsize len = 0;
        std::string path = logs + "/" + name;
        if (!g_file_get_contents(path.c_str(), &text, &len, NULL))
            continue;
        std::string all(text, len);
        g_free(text);
        out += "== " + std::string(name) + "\n" +
               (all.size() > bytes ? all.substr(all.size() - bytes) : all);
    }
    if (d)
        g_dir_close(d);
    return out;
}
