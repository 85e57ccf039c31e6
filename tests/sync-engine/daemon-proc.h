#pragma once
// A real zelvora-daemon with its own folders under a root, driven over RPC
// as the applet drives it, and the helpers the end-to-end tests share.
#include <jansson.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

#include "drovrpc/drovrpc.h"
#include "tests/support/sanitizer-build.h"

// How long a step of a real daemon may take on a busy machine (seconds).
inline constexpr double kLong = 90;
// An absent text argument of an RPC call.
inline constexpr const char *kNone = nullptr;

struct DaemonProc {
    std::string root, config, data, worktrees, runtime;
    pid_t pid = -1;
    DrovrpcClient *client = nullptr;
    std::map<std::string, std::string> config_keys;  // set before the first sync
    std::map<std::string, std::string> env;          // the daemon's extra environment

    // Starts (or restarts) the daemon on the folders under root.
    bool start(const std::string &root_dir);
    // The same with a limit on the size of the files the daemon writes,
    // which fails its writes as a full disk does (SIGXFSZ stays ignored in
    // it); lift_file_size_limit() gives it room again while it runs.
    bool start_with_file_size_limit(const std::string &root_dir, rlim_t bytes);
    bool lift_file_size_limit();
    // drovik_shutdown, then waits for the process.
    void stop();
    // SIGKILL at once, as a crash does.
    void kill9();
    ~DaemonProc() { stop(); }

    // A further RPC connection of its own (free with
    // drovrpc_free_client_with_pipe_transport), for
    // calls made while another one waits for an answer.
    DrovrpcClient *connect_another() const;
    // The daemon's peak resident memory (VmHWM) in KiB, -1 when unknown.
    long peak_memory_kib() const;
    // Call before start() where a test checks the peak: under
    // AddressSanitizer the daemon then keeps a small quarantine, since freed
    // memory held back for use-after-free checks counts towards the peak
    // and grows with every retry of a failing sync.
    void keep_peak_measurable();

    // The last lines of the daemon's logs, for failure messages.
    std::string log_tail(size_t bytes = 6000) const;

    // The next notification of the type whose content contains `needle`,
    // within seconds (other notifications are dropped); NULL on time-out.
    json_t *wait_notification(const char *type, const char *needle, double seconds);
};

// A ceiling of a daemon's peak memory for this build: four times a plain
// build's under AddressSanitizer.
constexpr long memory_ceiling(long plain)
{
    return kUnderAddressSanitizer ? plain * 4 : plain;
}

// A library's sync task as the RPC reports it.
struct SyncTaskState {
    std::string state;  // "" when the library has no task
    int error = 0;
    std::string error_text;  // the daemon's text for error
};
SyncTaskState sync_task_of(DaemonProc &d, const std::string &repo_id);
// Its state alone.
std::string sync_state(DaemonProc &d, const std::string &repo_id);
// The library's head commit on that daemon; "" when it has none or no such library.
std::string local_head(DaemonProc &d, const std::string &repo_id);
// A library's clone task as the RPC reports it.
struct CloneTaskState {
    std::string state;  // "" when the library has no clone task
    int error = 0;
    std::string worktree;
};
CloneTaskState clone_task_of(DaemonProc &d, const std::string &repo_id);

// Polls cond every 50 ms for up to seconds.
bool wait_until(const std::function<bool()> &cond, double seconds);

// Relative path -> content of every file below root (folders implied).
std::map<std::string, std::string> tree_files(const std::string &root);
// What differs between two trees' files (empty when nothing does): the
// paths only one has and those whose contents differ, with their sizes.
std::string tree_difference(const std::string &got, const std::string &want);

// The more-info JSON of a clone from the server at url.
std::string clone_more_info(const std::string &server_url);

// One call of the server's web API as the applet makes it (a POST when form
// is given); the JSON reply or NULL.
json_t *web_api(const std::string &server_url, const std::string &path,
                const std::string &token, const char *form = nullptr);

struct TestServer;

// What a clone of an encrypted library needs besides its id, as the web
// API gives it to the applet.
struct EncryptedLibrary {
    std::string repo_id, token, magic, random_key;
    int enc_version = 0;
};
// A new encrypted library of the test user, with the given key bytes (64
// hex digits; NULL: random ones); false when the server refused.
bool add_encrypted_library(const TestServer &server, const char *name, const char *password,
                           EncryptedLibrary *out, const char *file_key = nullptr);
