// A clone from the stand-in server through the transfer manager's
// requests, checked out into a worktree by the repository manager.
#include <glib/gstdio.h>
#include <string.h>

#include <initializer_list>
#include <map>
#include <string>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/utils/ids.h"
#include "http-download.h"
#include "repo-checkout.h"
#include "repo-download.h"
#include "repo-mgr.h"
#include "repo-tx-link.h"
#include "sync-error.h"
#include "sync-fixture.h"

namespace {

std::map<std::string, std::string> files_below(const std::string &root, const std::string &rel = "")
{
    std::map<std::string, std::string> out;
    std::string full = rel.empty() ? root : root + "/" + rel;
    GDir *d = g_dir_open(full.c_str(), 0, NULL);
    while (const char *name = d ? g_dir_read_name(d) : NULL) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        std::string path = root + "/" + child;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            auto sub = files_below(root, child);
            out.insert(sub.begin(), sub.end());
        } else {
            gchar *text = NULL;
            gsize len = 0;
            g_file_get_contents(path.c_str(), &text, &len, NULL);
            out[child] = std::string(text ? text : "", len);
            g_free(text);
        }
    }
    if (d)
        g_dir_close(d);
    return out;
}

// A clone through the repository manager's own hooks and local step, not
// the fixture's stand-ins.
struct CloneFixture : SyncFixture {
    std::string repo, token, head, folder, wt;
    // A clone's step runs while the objects arrive, as the clone manager
    // asks.
    gboolean beside = TRUE;

    void SetUp() override
    {
        SyncFixture::SetUp();
        HttpTxHooks none = {};
        http_tx_manager_set_hooks(s->http_tx_mgr, &none);
        repo_link_transfers(s);
        ASSERT_TRUE(server.add_library("lib", &repo, &token));
        folder = dir.sub("seed");
        make_tree(folder, 30, 3, 70000, 11);
        head = server.seed(repo, folder);
        ASSERT_FALSE(head.empty());
        wt = dir.sub("worktree/lib");
        g_mkdir_with_parents(wt.c_str(), 0755);
    }

    // with_step: the managers' local step (checkout and head update);
    // without it the task only stores the objects.
    int start_download(gboolean clone, gboolean with_step = TRUE)
    {
        HttpTxDownloadArgs a = download_args(repo, token, head);
        a.is_clone = clone;
        a.worktree = clone ? wt.c_str() : NULL;
        a.repo_name = "lib";
        a.local_step = with_step ? repo_download_checkout : NULL;
        a.local_step_data = with_step ? s->repo_mgr : NULL;
        a.step_beside_objects = beside;
        return http_tx_manager_start_download(mgr(), &a, NULL);
    }
    int start_clone() { return start_download(TRUE); }

    // Runs the managers' local step for a task that has ended, on a thread
    // of its own as a job would, with the main loop running.
    void run_local_step(HttpTxTask *task)
    {
        struct Run {
            HttpTxTask *task;
            DrovRepoManager *mgr;
            gint done;
        } r = {task, s->repo_mgr, 0};
        GThread *t = g_thread_new("local-step", +[](gpointer data) -> gpointer {
            auto *r = (Run *)data;
            repo_download_checkout(r->task, r->mgr);
            g_atomic_int_set(&r->done, 1);
            return NULL;
        }, &r);
        run_until([&] { return g_atomic_int_get(&r.done) != 0; });
        g_thread_join(t);
    }

    // What the clone manager records of a finished clone that a synced
    // library's checkout reads: its worktree and head branch.
    void adopt_clone()
    {
        DrovRepo *r = drov_repo_manager_get_repo(s->repo_mgr, repo.c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(drov_repo_manager_set_repo_worktree(s->repo_mgr, r, wt.c_str()), 0);
        DrovBranch *local = drov_branch_manager_get_branch(s->branch_mgr, repo.c_str(), "local");
        ASSERT_NE(local, nullptr);
        drov_repo_set_head(r, local);
        drov_branch_unref(local);
    }

    bool commit_stored(const std::string &id)
    {
        return drov_obj_store_obj_exists(s->commit_mgr->obj_store, repo.c_str(), 1, id.c_str());
    }

    std::string index_file() { return dir.sub("data") + "/index/" + repo; }

    // Where the server's request log first and last names path (-1, -1:
    // nowhere).
    std::pair<int, int> logged_at(const char *path)
    {
        json_t *log = server.requests();
        int first = -1, last = -1;
        size_t i;
        json_t *e;
        json_array_foreach(log, i, e)
        {
            if (strstr(json_string_value(json_object_get(e, "path")), path)) {
                first = first < 0 ? (int)i : first;
                last = (int)i;
            }
        }
        json_decref(log);
        return {first, last};
    }

    // How many requests of the server's log name path.
    int logged_count(const char *path)
    {
        json_t *log = server.requests();
        int n = 0;
        size_t i;
        json_t *e;
        json_array_foreach(log, i, e)
        {
            if (strstr(json_string_value(json_object_get(e, "path")), path))
                n++;
        }
        json_decref(log);
        return n;
    }

    // Nothing of the clone is recorded: no index, library, branch or
    // "download-head".
    void expect_nothing_recorded()
    {
        EXPECT_FALSE(g_file_test(index_file().c_str(), G_FILE_TEST_EXISTS));
        EXPECT_FALSE(drov_repo_manager_repo_exists(s->repo_mgr, repo.c_str()));
        EXPECT_EQ(branch_head(repo, "master"), "");
        EXPECT_EQ(branch_head(repo, "local"), "");
        EXPECT_EQ(download_head(), "");
    }
    // The next clone (the n-th end) takes what is written and completes the
    // worktree.
    void expect_clone_completes(size_t n)
    {
        ASSERT_EQ(start_clone(), 0);
        ASSERT_TRUE(wait_ends(n));
        EXPECT_EQ(ends[n - 1].state, TX_STATE_FINISHED);
        EXPECT_TRUE(files_below(wt) == files_below(folder));
        EXPECT_EQ(branch_head(repo, "master"), head);
    }
    std::string download_head()
    {
        g_autofree char *v = drov_repo_manager_get_repo_property(s->repo_mgr, repo.c_str(),
                                                                 "download-head");
        return v ? v : "";
    }
};

TEST_F(CloneFixture, CloneChecksTheServerTreeOut)
{
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    EXPECT_EQ(ends[0].error, SYNC_ERR_NONE);
    auto want = files_below(folder);
    ASSERT_EQ(want.size(), 30u);
    EXPECT_TRUE(files_below(wt) == want) << "worktree equals the seeded folder";
    EXPECT_TRUE(g_file_test(index_file().c_str(), G_FILE_TEST_IS_REGULAR));
}

// The block GET leaves the hashing to the checkout, which hashes each block
// as it writes it: a block whose bytes do not match its id is still
// refused, as the server's error, and its file never takes its name.
TEST_F(CloneFixture, BlockNotMatchingItsIdIsRefused)
{
    auto want = files_below(folder);
    ASSERT_FALSE(want.empty());
    auto [name, content] = *want.begin();
    g_autofree char *id = g_compute_checksum_for_data(
        G_CHECKSUM_SHA1, (const guchar *)content.data(), content.size());
    std::string stored = server.object_path(repo, "blocks", id);
    ASSERT_TRUE(g_file_test(stored.c_str(), G_FILE_TEST_IS_REGULAR)) << "one block per file";
    content[content.size() / 2] ^= 0x55;  // same size, other bytes
    ASSERT_TRUE(g_file_set_contents(stored.c_str(), content.data(), content.size(), NULL));

    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_ERROR);
    EXPECT_EQ(ends[0].error, SYNC_ERR_SERVER);
    EXPECT_FALSE(g_file_test((wt + "/" + name).c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(index_file().c_str(), G_FILE_TEST_EXISTS));
}

// The flush of the received objects, held until the checkout has written
// a file of the tree, with what had been recorded by then.
struct HeldFlush {
    CloneFixture *f;
    std::map<std::string, std::string> want;
    int result;
    bool saw_file = false;
    bool recorded_early = false;
};
HeldFlush *held_flush;

int hold_flush(HttpTxTask *)
{
    HeldFlush *h = held_flush;
    gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!h->saw_file && g_get_monotonic_time() < end) {
        for (const auto &f : files_below(h->f->wt))
            h->saw_file = h->saw_file || (h->want.count(f.first) && h->want[f.first] == f.second);
        g_usleep(2000);
    }
    h->recorded_early = !h->f->download_head().empty() ||
                        g_file_test(h->f->index_file().c_str(), G_FILE_TEST_EXISTS) ||
                        drov_repo_manager_repo_exists(h->f->s->repo_mgr, h->f->repo.c_str());
    return h->result;
}

// The checkout writes files while the objects are flushed, but records
// nothing ("download-head", the index, the library) until the flush has
// ended well; a failed flush ends the clone with error 23 and nothing
// recorded.
TEST_F(CloneFixture, CheckoutRecordsNothingBeforeTheFlushEnds)
{
    struct Row {
        int flush;
        int state, error;
    } rows[] = {{-1, TX_STATE_ERROR, SYNC_ERR_LOCAL_WRITE_FAILED},
                {0, TX_STATE_FINISHED, SYNC_ERR_NONE}};
    size_t n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.flush);
        wt = dir.sub("worktree/lib-") + std::to_string(n);  // a new one: every file is written
        g_mkdir_with_parents(wt.c_str(), 0755);
        HeldFlush h = {this, files_below(folder), row.flush};
        held_flush = &h;
        http_download_set_flush_for_tests(hold_flush);
        ASSERT_EQ(start_clone(), 0);
        bool ended = wait_ends(++n);
        http_download_set_flush_for_tests(NULL);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(h.saw_file);
        EXPECT_FALSE(h.recorded_early);
        EXPECT_EQ(ends[n - 1].state, row.state);
        EXPECT_EQ(ends[n - 1].error, row.error);
        bool done = row.flush == 0;
        EXPECT_EQ(g_file_test(index_file().c_str(), G_FILE_TEST_EXISTS), done);
        EXPECT_EQ(drov_repo_manager_repo_exists(s->repo_mgr, repo.c_str()), done);
        EXPECT_EQ(download_head(), done ? DROV_EMPTY_OBJECT_ID : "");
        DrovBranch *master = drov_branch_manager_get_branch(s->branch_mgr, repo.c_str(),
                                                            "master");
        EXPECT_EQ(master != NULL, done);
        if (master)
            drov_branch_unref(master);
    }
    EXPECT_TRUE(files_below(wt) == files_below(folder));
}

// A new library whose files have the given sizes (random bytes, one
// folder); the repo, token, head, folder and a new worktree become the
// fixture's.
void seed_sizes(CloneFixture *f, const char *name, std::initializer_list<size_t> sizes)
{
    ASSERT_TRUE(f->server.add_library(name, &f->repo, &f->token));
    f->folder = f->dir.sub((std::string("seed-") + name).c_str());
    guint32 seed = 40;
    for (size_t size : sizes)
        make_tree(f->folder + "/" + std::to_string(size), 1, 1, size, seed++);
    f->head = f->server.seed(f->repo, f->folder);
    ASSERT_FALSE(f->head.empty());
    f->wt = f->dir.sub((std::string("worktree/") + name).c_str());
    g_mkdir_with_parents(f->wt.c_str(), 0755);
}

// The receive buffer of a block request follows the most bytes the block
// may have: curl's own for a block that fits it, a larger one up to half a
// megabyte. Blocks on either side of both sizes arrive whole; a reply
// longer than its file allows is still refused as the server's error,
// however the buffer cut it into pieces, and its file never takes its name.
TEST_F(CloneFixture, BlocksArriveWholeWhateverTheReceiveBufferAndLongerOnesAreRefused)
{
    seed_sizes(this, "sizes", {1, 16383, 16384, 16385, 300000, 524288, 524289, 700000});
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    auto want = files_below(folder);
    ASSERT_EQ(want.size(), 8u);
    EXPECT_TRUE(files_below(wt) == want) << "every block arrived whole";

    size_t n = 1;
    for (size_t size : {(size_t)16000, (size_t)16384, (size_t)600000}) {
        SCOPED_TRACE(size);
        seed_sizes(this, ("longer-" + std::to_string(size)).c_str(), {size});
        auto [name, content] = *files_below(folder).begin();
        g_autofree char *id = g_compute_checksum_for_data(
            G_CHECKSUM_SHA1, (const guchar *)content.data(), content.size());
        std::string stored = server.object_path(repo, "blocks", id);
        ASSERT_TRUE(g_file_test(stored.c_str(), G_FILE_TEST_IS_REGULAR)) << "one block";
        std::string longer = content + std::string(5000, 'x');
        ASSERT_TRUE(g_file_set_contents(stored.c_str(), longer.data(), longer.size(), NULL));
        ASSERT_EQ(start_clone(), 0);
        ASSERT_TRUE(wait_ends(++n));
        EXPECT_EQ(ends[n - 1].state, TX_STATE_ERROR);
        EXPECT_EQ(ends[n - 1].error, SYNC_ERR_SERVER);
        EXPECT_FALSE(g_file_test((wt + "/" + name).c_str(), G_FILE_TEST_EXISTS));
        EXPECT_FALSE(g_file_test(index_file().c_str(), G_FILE_TEST_EXISTS));
        EXPECT_FALSE(drov_repo_manager_repo_exists(s->repo_mgr, repo.c_str()));
    }
}

// A library of n files (2 KB each) in n_dirs folders; the repo, token,
// head and folder become the fixture's.
void seed_small_files(CloneFixture *f, const char *name, int n, int n_dirs)
{
    ASSERT_TRUE(f->server.add_library(name, &f->repo, &f->token));
    f->folder = f->dir.sub((std::string("seed-") + name).c_str());
    make_tree(f->folder, n, n_dirs, 2000, 17);
    f->head = f->server.seed(f->repo, f->folder);
    ASSERT_FALSE(f->head.empty());
    f->wt = f->dir.sub((std::string("worktree/") + name).c_str());
    g_mkdir_with_parents(f->wt.c_str(), 0755);
}

// A clone's checkout lists the tree, fetches blocks and writes files while
// later packages of objects still arrive: here every package after the
// first is held by the server for a while, and blocks are asked for before
// the last package is. A step that waits for every object asks for none
// before it; both end with the same worktree and index.
TEST_F(CloneFixture, CloneFetchesBlocksBeforeTheLastPackageArrives)
{
    size_t n = 0;
    for (gboolean b : {(gboolean)FALSE, (gboolean)TRUE}) {
        SCOPED_TRACE(b ? "beside the objects" : "after the objects");
        beside = b;
        seed_small_files(this, b ? "beside" : "after", 250, 5);  // 256 objects: 3 packages
        server.clear_requests();
        // Long enough for the first package's files to reach their block
        // requests on a loaded machine under the sanitizers (0.4 s was not).
        server.add_fault(json_pack("{s:s, s:f, s:i}", "path", "pack-fs", "delay", 1.5,
                                   "skip", 1));
        ASSERT_EQ(start_clone(), 0);
        bool ended = wait_ends(++n);
        server.clear_faults();
        ASSERT_TRUE(ended);
        EXPECT_EQ(ends[n - 1].state, TX_STATE_FINISHED);
        EXPECT_EQ(ends[n - 1].error, SYNC_ERR_NONE);
        auto packs = logged_at("/pack-fs/");
        auto blocks = logged_at("/block/");
        ASSERT_GE(packs.second, 2);
        ASSERT_GE(blocks.first, 0);
        EXPECT_EQ(blocks.first < packs.second, (bool)b)
            << "first block request " << blocks.first << ", last package " << packs.second;
        EXPECT_TRUE(files_below(wt) == files_below(folder));
        EXPECT_TRUE(g_file_test(index_file().c_str(), G_FILE_TEST_IS_REGULAR));
        EXPECT_EQ(branch_head(repo, "master"), head);
    }
}

// Objects that stop coming midway end a clone whose checkout runs beside
// them as they ended one whose checkout waited for them all: with the
// fetch's error (or canceled, without one) and nothing recorded, whatever
// files the checkout wrote meanwhile. The next clone into the same folder
// takes the files already written and completes the worktree.
TEST_F(CloneFixture, ObjectsFailingMidwayEndTheCloneAsBeforeAndRecordNothing)
{
    struct Row {
        const char *what;
        json_t *(*fault)();  // on the second package
        int state, error;
    } rows[] = {
        {"refused", [] { return json_pack("{s:s, s:i, s:i, s:i}", "path", "pack-fs", "status",
                                          500, "skip", 1, "times", 1); },
         TX_STATE_ERROR, SYNC_ERR_SERVER},
        {"cut short", [] { return json_pack("{s:s, s:i, s:i, s:i}", "path", "pack-fs",
                                            "truncate", 10, "skip", 1, "times", 1); },
         TX_STATE_ERROR, SYNC_ERR_SERVER},
        {"canceled", [] { return json_pack("{s:s, s:f, s:i, s:i}", "path", "pack-fs", "delay",
                                           1.0, "skip", 1, "times", 1); },
         TX_STATE_CANCELED, SYNC_ERR_NONE},
    };
    size_t n = 0;
    int lib = 0;
    for (const Row &row : rows) {
        for (gboolean b : {(gboolean)FALSE, (gboolean)TRUE}) {
            SCOPED_TRACE(testing::Message() << row.what << (b ? ", beside" : ", after"));
            beside = b;
            seed_small_files(this, ("lib-" + std::to_string(lib++)).c_str(), 150, 3);
            server.add_fault(row.fault());
            ASSERT_EQ(start_clone(), 0);
            if (row.state == TX_STATE_CANCELED) {
                ASSERT_TRUE(run_until([&] {
                    HttpTxTask *t = http_tx_manager_find_task(mgr(), repo.c_str());
                    int done = t ? g_atomic_int_get(&t->fs_objects_done) : 0;
                    http_tx_task_unref(t);
                    return done >= 100;
                }));
                http_tx_manager_cancel_task(mgr(), repo.c_str(), TX_TASK_DOWNLOAD);
            }
            bool ended = wait_ends(++n);
            server.clear_faults();
            ASSERT_TRUE(ended);
            EXPECT_EQ(ends[n - 1].state, row.state);
            EXPECT_EQ(ends[n - 1].error, row.error);
            expect_nothing_recorded();
            expect_clone_completes(++n);
        }
    }
}

// A checkout that fails while the objects still arrive stops their
// fetching at once, not after the last package: the packages after it are
// held by the server here, and a block that fails ends the clone with its
// own error after at most the package that was on the wire, with nothing
// recorded. The next clone into the same folder completes the worktree,
// byte for byte the server's.
TEST_F(CloneFixture, CheckoutFailingMidwayStopsTheObjectsAndRecordsNothing)
{
    struct Row {
        const char *what;
        json_t *(*fault)();  // on the first block
        int error;
    } rows[] = {
        {"block refused", [] { return json_pack("{s:s, s:i, s:i}", "path", "/block/", "status",
                                                500, "times", 1); },
         SYNC_ERR_SERVER},
        {"block cut short", [] { return json_pack("{s:s, s:i, s:i}", "path", "/block/",
                                                  "truncate", 10, "times", 1); },
         SYNC_ERR_SERVER},
    };
    size_t n = 0;
    int lib = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // 456 objects: 5 packages, each after the first held 2 s, so that
        // the failure comes while the second is on the wire: under the
        // sanitizers on a loaded machine the first block's failure came
        // 0.8 s after the first package.
        seed_small_files(this, ("failing-" + std::to_string(lib++)).c_str(), 450, 5);
        server.clear_requests();
        server.add_fault(json_pack("{s:s, s:f, s:i}", "path", "pack-fs", "delay", 2.0,
                                   "skip", 1));
        server.add_fault(row.fault());
        ASSERT_EQ(start_clone(), 0);
        bool ended = wait_ends(++n);
        server.clear_faults();
        ASSERT_TRUE(ended);
        EXPECT_EQ(ends[n - 1].state, TX_STATE_ERROR);
        EXPECT_EQ(ends[n - 1].error, row.error);
        EXPECT_LE(logged_count("/pack-fs/"), 2) << "the fetching went on after the failure";
        expect_nothing_recorded();
        expect_clone_completes(++n);
    }
}

// The download task only stores the objects; the step its starter hands it
// checks them out and moves the head. Without the step a download ends
// with the commit and its objects stored and nothing else changed: no
// library, branch or file for a clone, the head and the worktree as they
// were for a synced library. The step run afterwards completes each.
TEST_F(CloneFixture, DownloadAloneStoresObjectsAndTheStepChecksThemOut)
{
    ASSERT_EQ(start_download(TRUE, FALSE), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    EXPECT_EQ(ends[0].error, SYNC_ERR_NONE);
    EXPECT_TRUE(commit_stored(head));
    EXPECT_FALSE(drov_repo_manager_repo_exists(s->repo_mgr, repo.c_str()));
    EXPECT_EQ(branch_head(repo, "master"), "");
    EXPECT_TRUE(files_below(wt).empty());
    HttpTxTask *task = http_tx_manager_find_task(mgr(), repo.c_str());
    ASSERT_NE(task, nullptr);
    EXPECT_GT(task->fs_objects_done, 30);
    run_local_step(task);
    EXPECT_EQ(http_tx_task_get_error(task), SYNC_ERR_NONE);
    http_tx_task_unref(task);
    EXPECT_TRUE(files_below(wt) == files_below(folder));
    EXPECT_TRUE(drov_repo_manager_repo_exists(s->repo_mgr, repo.c_str()));
    EXPECT_EQ(branch_head(repo, "master"), head);
    EXPECT_EQ(branch_head(repo, "local"), head);

    adopt_clone();
    auto before = files_below(wt);
    std::string old_head = head;
    make_tree(folder, 4, 1, 70000, 12);  // sub-0 changes
    head = server.seed(repo, folder);
    ASSERT_FALSE(head.empty());
    ASSERT_EQ(start_download(FALSE, FALSE), 0);
    ASSERT_TRUE(wait_ends(2));
    EXPECT_EQ(ends[1].state, TX_STATE_FINISHED);
    EXPECT_TRUE(commit_stored(head));
    EXPECT_EQ(branch_head(repo, "master"), old_head);
    EXPECT_EQ(branch_head(repo, "local"), old_head);
    EXPECT_TRUE(files_below(wt) == before);
    task = http_tx_manager_find_task(mgr(), repo.c_str());
    ASSERT_NE(task, nullptr);
    run_local_step(task);
    EXPECT_EQ(http_tx_task_get_error(task), SYNC_ERR_NONE);
    http_tx_task_unref(task);
    EXPECT_TRUE(files_below(wt) == files_below(folder));
    EXPECT_EQ(branch_head(repo, "master"), head);
    EXPECT_EQ(branch_head(repo, "local"), head);
}

// What users are shown for each way a checkout can end: its result's sync
// error, kept when the checkout had set one (a failed block's, a refused
// tree's), and the head moves only after a checkout that was done.
TEST_F(CloneFixture, CheckoutResultsBecomeTheTasksError)
{
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    ASSERT_EQ(ends[0].state, TX_STATE_FINISHED);
    adopt_clone();
    std::string old_head = head;
    make_tree(folder, 2, 1, 70000, 13);
    head = server.seed(repo, folder);
    ASSERT_FALSE(head.empty());
    ASSERT_EQ(start_download(FALSE, FALSE), 0);  // stores the new commit
    ASSERT_TRUE(wait_ends(2));
    ASSERT_EQ(ends[1].state, TX_STATE_FINISHED);

    struct Row {
        int result;
        int error_before;
        int error;
    } rows[] = {
        {REPO_CHECKOUT_CANCELED, SYNC_ERR_NONE, SYNC_ERR_NONE},
        {REPO_CHECKOUT_FAILED, SYNC_ERR_NONE, SYNC_ERR_LOCAL_WRITE_FAILED},
        {REPO_CHECKOUT_TRANSFER_FAILED, SYNC_ERR_NONE, SYNC_ERR_NETWORK},
        {REPO_CHECKOUT_TRANSFER_FAILED, SYNC_ERR_TRANSFER_TIMEOUT, SYNC_ERR_TRANSFER_TIMEOUT},
        {REPO_CHECKOUT_FILES_LOCKED, SYNC_ERR_NONE, SYNC_ERR_FILE_IN_USE},
        {REPO_CHECKOUT_PLACE_GONE, SYNC_ERR_NONE, SYNC_ERR_CHECKOUT_FAILED},
        {REPO_CHECKOUT_WRITE_FAILED, SYNC_ERR_NONE, SYNC_ERR_LOCAL_WRITE_FAILED},
        {REPO_CHECKOUT_REFUSED, SYNC_ERR_NONE, SYNC_ERR_SERVER},
        {REPO_CHECKOUT_REFUSED, SYNC_ERR_TOO_MANY_FILES_TO_SYNC, SYNC_ERR_TOO_MANY_FILES_TO_SYNC},
        {REPO_CHECKOUT_DONE, SYNC_ERR_NONE, SYNC_ERR_NONE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.result << " after " << row.error_before);
        HttpTxTask *task = http_tx_task_new(mgr(), TX_TASK_DOWNLOAD, repo.c_str(), 1,
                                            server.url.c_str(), token.c_str());
        g_strlcpy(task->head, head.c_str(), sizeof(task->head));
        if (row.error_before != SYNC_ERR_NONE)
            http_tx_task_set_error(task, row.error_before);
        repo_download_finish(s->repo_mgr, task, row.result);
        EXPECT_EQ(http_tx_task_get_error(task), row.error);
        bool done = row.result == REPO_CHECKOUT_DONE;
        EXPECT_EQ(branch_head(repo, "master"), done ? head : old_head);
        EXPECT_EQ(branch_head(repo, "local"), done ? head : old_head);
        http_tx_task_unref(task);
    }
}

}  // namespace
