#pragma once
// A daemon session on temporary folders with the repository manager, and
// helpers that make libraries and commits the way the storage core does.
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../daemon/tmp-dir.h"
#include "repo-mgr.h"
#include "session.h"

struct DrovCommit;
struct DrovikCrypt;

// Blocks served from the local block store, as the server would send
// them (from several threads at once); counts what it sends and can be
// told to misbehave.
struct LocalBlockSource {
    std::atomic<int> fetched{0};
    std::string corrupt_block;     // this block's bytes arrive altered
    int map_shift = -1;            // the block map moves a byte from block n+1 to block n
    // The daemon killed in the middle of a download: asked for stop_at, the
    // process ends (_exit(0)) as soon as every block of sent_first is out;
    // no other block is sent after that. The block hold sends its first
    // piece and then waits for the end, so that blocks after it complete
    // first.
    std::string stop_at, hold;
    std::set<std::string> sent_first;
    std::vector<std::string> locked, unlocked;  // office locks asked for
    std::function<void(const std::string &block_id)> before_send;  // set: runs first
    // Set: what the checkout's wait for durable objects answers (else 0).
    std::function<int()> objects_ready;

    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> sent;
    bool stopping = false;
};

struct RepoFixture : ::testing::Test {
    TmpDir dir;
    std::string data = dir.sub("data");
    std::string wt_parent = dir.sub("worktrees");
    std::string config = dir.sub("config");
    DrovikSession *s = nullptr;
    LocalBlockSource source;
    // Set: index_tree stores encrypted blocks and make_commit makes
    // encrypted commits.
    DrovikCrypt *crypt = nullptr;

    void SetUp() override;
    void TearDown() override;
    // Closes and opens the session again (a daemon restart).
    void restart();
    DrovRepoManager *mgr() { return s->repo_mgr; }

    // Indexes every file of folder (relative to the test folder) into the
    // store as a tree of library repo_id; the root id.
    std::string index_tree(const char *repo_id, const std::string &folder);
    // The tree root with its entry from renamed to to, as a server's
    // rename makes it: the moved entry keeps its object.
    std::string rename_in_tree(const char *repo_id, const std::string &root,
                               const char *from, const char *to);
    // A commit of root with an optional parent; its id.
    std::string make_commit(const char *repo_id, const std::string &root,
                            const std::string &parent = "", const char *name = "lib");
    // A library with its "master" branch at commit_id and its worktree.
    DrovRepo *add_repo(const char *repo_id, const std::string &commit_id,
                       const std::string &worktree);
    // Checks the library's worktree out to commit_id as a clone does and
    // moves its head there.
    void clone_to(DrovRepo *repo, const std::string &commit_id);
    int checkout(DrovRepo *repo, const std::string &commit_id, gboolean clone = FALSE);
    void set_head(DrovRepo *repo, const std::string &commit_id);

    // Files below a folder, relative path -> content.
    std::map<std::string, std::string> files_below(const std::string &folder);
    // A file's whole contents; empty when it cannot be read.
    static std::string read_file(const std::string &path);
};

void write_tree_file(const std::string &path, const std::string &content);
