#pragma once
// A daemon session with its transfer manager started, a stand-in server,
// and stand-ins of the repository and sync managers that record what the
// transfer code asks of them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "http-download.h"
#include "http-tx-mgr.h"
#include "session.h"
#include "test-server.h"
#include "tmp-dir.h"

struct TaskEnd {
    int state;
    int error;
};

// What the stand-in managers were told.
struct HookLog {
    std::map<std::string, std::string> properties;  // "repo/key" -> value
    std::vector<std::pair<std::string, int>> file_errors;
    std::map<std::string, int> path_status;
    int checkouts = 0;
};

// The local step of the fixture's downloads, a stand-in of the managers':
// the blocks of the tree (fetch_tree_blocks) instead of a checkout into a
// worktree, then the branches moved to the head once the objects' flush
// ended well. checkouts (an int, may be NULL) counts the steps run.
void fetch_blocks_step(HttpTxTask *task, void *checkouts);

struct SyncFixture : ::testing::Test {
    TmpDir dir;
    DrovikSession *s = nullptr;
    TestServer server;
    HookLog log;
    std::vector<TaskEnd> ends;

    void SetUp() override;
    void TearDown() override;
    // Extra words for the server's command line ("--tls").
    virtual const char *server_options() { return nullptr; }

    HttpTxManager *mgr() { return s->http_tx_mgr; }
    // A download of the library's head by the test user; the texts stay
    // the caller's.
    HttpTxDownloadArgs download_args(const std::string &repo, const std::string &token,
                                     const std::string &head)
    {
        HttpTxDownloadArgs a = {};
        a.repo_id = repo.c_str();
        a.repo_version = 1;
        a.host = server.url.c_str();
        a.token = token.c_str();
        a.server_head_id = head.c_str();
        a.email = kTestUser;
        a.local_step = fetch_blocks_step;
        a.local_step_data = &log.checkouts;
        return a;
    }
    // A new library on the server, its first commit cloned here so that
    // "master" and "local" both name the server's head; whether the clone
    // finished.
    bool clone_new_library(std::string *repo, std::string *token, std::string *head)
    {
        if (!server.add_library("lib", repo, token, head))
            return false;
        HttpTxDownloadArgs a = download_args(*repo, *token, *head);
        a.is_clone = TRUE;
        if (http_tx_manager_start_download(mgr(), &a, NULL) != 0 || !wait_ends(1))
            return false;
        bool finished = ends[0].state == TX_STATE_FINISHED;
        ends.clear();
        return finished;
    }
    // Runs the main loop until done() or the time runs out; done()'s value.
    template <typename F> bool run_until(F done, int max_ms = 20000)
    {
        gint64 end = g_get_monotonic_time() + (gint64)max_ms * 1000;
        while (!done() && g_get_monotonic_time() < end)
            loop_once();
        return done();
    }
    void loop_once();
    // Until n task ends were reported.
    bool wait_ends(size_t n, int max_ms = 30000)
    {
        return run_until([&] { return ends.size() >= n; }, max_ms);
    }
};

// Stores a folder as a commit on top of parent (NULL: a first commit) and
// points the library's "local" branch at it; the commit id.
std::string commit_folder(const std::string &repo_id, const std::string &folder,
                          const char *parent, const char *desc = "test commit");
// Sets a branch of a library (added when missing).
void set_branch(const std::string &repo_id, const char *name, const std::string &commit);
std::string branch_head(const std::string &repo_id, const char *name);
// Fetches every block of the commit's tree the block store lacks, three at a
// time, as the checkout does: 0, or 3 after a failed block (task error set).
int fetch_tree_blocks(HttpTxTask *task, const char *commit_id);
// Writes n files of size bytes (random content) under folder/sub-k.
void make_tree(const std::string &folder, int n_files, int n_dirs, size_t size, guint32 seed);
