// Downloads of seeded libraries, whole and against a misbehaving server.
#include <glib/gstdio.h>

#include <vector>

#include "common/store/block-mgr.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "http-arrivals.h"
#include "http-download.h"
#include "http-id-stream.h"
#include "http-pack.h"
#include "rpc-functions.h"
#include "sync-error.h"
#include "sync-fixture.h"

namespace {

struct DownloadFixture : SyncFixture {
    std::string repo, token, head;

    // A library holding the tree of make_tree(n_files, n_dirs).
    void seed(int n_files, int n_dirs)
    {
        ASSERT_TRUE(server.add_library("lib", &repo, &token));
        std::string folder = dir.sub("seed");
        make_tree(folder, n_files, n_dirs, 3000, 7);
        head = server.seed(repo, folder);
        ASSERT_FALSE(head.empty());
    }

    int start_clone()
    {
        HttpTxDownloadArgs a = download_args(repo, token, head);
        a.is_clone = TRUE;
        a.repo_name = "lib";
        GError *error = NULL;
        int ret = http_tx_manager_start_download(mgr(), &a, &error);
        g_clear_error(&error);
        return ret;
    }

    int stored_objects()
    {
        int n = 0;
        drov_obj_store_foreach_obj(
            s->fs_mgr->obj_store, repo.c_str(), 1,
            [](const char *, int, const char *, void *data) -> gboolean {
                ++*(int *)data;
                return TRUE;
            },
            &n);
        return n;
    }

    // The objects below the head's root that are stored and verify.
    int verified_tree_objects()
    {
        DrovCommit *c = drov_commit_manager_get_commit(s->commit_mgr, repo.c_str(), 1, head.c_str());
        if (!c)
            return -1;
        int n = 0;
        drov_fs_manager_traverse_tree(
            s->fs_mgr, repo.c_str(), 1, c->root_id,
            [](DrovFSManager *fs, const char *store, int version, const char *id, int, void *data,
               gboolean *) -> gboolean {
                gboolean io = FALSE;
                if (!drov_fs_manager_verify_object(fs, store, version, id, TRUE, &io))
                    return FALSE;
                ++*(int *)data;
                return TRUE;
            },
            &n, FALSE);
        drov_commit_unref(c);
        return n;
    }

    // Server files of stored file objects (not directories).
    std::vector<std::string> server_file_objects()
    {
        std::vector<std::string> out;
        std::string base = server.data_dir + "/objects/" + repo + "/fs";
        GDir *d = g_dir_open(base.c_str(), 0, NULL);
        const char *prefix;
        while (d && (prefix = g_dir_read_name(d))) {
            GDir *pd = g_dir_open((base + "/" + prefix).c_str(), 0, NULL);
            const char *rest;
            while (pd && (rest = g_dir_read_name(pd))) {
                std::string path = base + "/" + prefix + "/" + rest;
                char *data = NULL;
                gsize len = 0;
                g_file_get_contents(path.c_str(), &data, &len, NULL);
                if (drov_fs_object_type_from_data((uint8_t *)data, (int)len, 1) == 1)
                    out.push_back(path);
                g_free(data);
            }
            if (pd)
                g_dir_close(pd);
        }
        if (d)
            g_dir_close(d);
        return out;
    }

    int pack_requests()
    {
        json_t *log = server.requests();
        int n = 0;
        size_t i;
        json_t *e;
        json_array_foreach(log, i, e)
        {
            n += g_str_has_suffix(json_string_value(json_object_get(e, "path")), "/pack-fs/");
        }
        json_decref(log);
        return n;
    }
};

TEST_F(DownloadFixture, CloneStoresEveryObjectVerified)
{
    seed(250, 50);
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    EXPECT_EQ(ends[0].error, SYNC_ERR_NONE);
    HttpTxTask *task = http_tx_manager_find_task(mgr(), repo.c_str());
    ASSERT_NE(task, nullptr);
    EXPECT_GT(task->fs_objects_total, 250);
    EXPECT_EQ(task->fs_objects_done, task->fs_objects_total);
    EXPECT_EQ(verified_tree_objects(), task->fs_objects_total);
    http_tx_task_unref(task);
    GObject *record = G_OBJECT(drovik_rpc_find_transfer_task(repo.c_str(), NULL));
    ASSERT_NE(record, nullptr);
    char *ttype = NULL, *state = NULL, *rt_state = NULL;
    g_object_get(record, "ttype", &ttype, "state", &state, "rt-state", &rt_state, NULL);
    EXPECT_STREQ(ttype, "download");
    EXPECT_STREQ(state, "finished");
    EXPECT_STREQ(rt_state, "finished");
    g_free(ttype);
    g_free(state);
    g_free(rt_state);
    g_object_unref(record);
    EXPECT_EQ(log.checkouts, 1);
    EXPECT_EQ(drov_block_manager_get_block_number(s->block_mgr, repo.c_str(), 1), 250);
    EXPECT_EQ(branch_head(repo, "local"), head);
    EXPECT_EQ(branch_head(repo, "master"), head);
    EXPECT_EQ(log.properties[repo + "/download-head"], DROV_EMPTY_OBJECT_ID);
}

// A synced library names its master head, and only what changed since
// then is fetched.
TEST_F(DownloadFixture, SyncedLibraryFetchesOnlyWhatChanged)
{
    seed(40, 4);
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    ASSERT_EQ(ends[0].state, TX_STATE_FINISHED);
    int before = stored_objects();

    // One file changed and two added, all in sub-0.
    std::string folder = dir.sub("seed");
    make_tree(folder, 3, 1, 3000, 8);
    head = server.seed(repo, folder);
    ASSERT_FALSE(head.empty());

    HttpTxDownloadArgs a = download_args(repo, token, head);
    ASSERT_EQ(http_tx_manager_start_download(mgr(), &a, NULL), 0);
    ASSERT_TRUE(wait_ends(2));
    EXPECT_EQ(ends[1].state, TX_STATE_FINISHED);
    EXPECT_EQ(ends[1].error, SYNC_ERR_NONE);
    EXPECT_EQ(branch_head(repo, "master"), head);
    // The new root, sub-0 and three files; the rest of the tree was here.
    HttpTxTask *task = http_tx_manager_find_task(mgr(), repo.c_str());
    EXPECT_EQ(task->fs_objects_total, 5);
    http_tx_task_unref(task);
    EXPECT_EQ(stored_objects() - before, 5);
    EXPECT_EQ(verified_tree_objects(), 40 + 2 + 4 + 1);
}

TEST_F(DownloadFixture, CutPackageKeepsEarlierObjectsAndFails)
{
    seed(120, 20);
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "pack-fs", "truncate", 10, "times", 1));
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_ERROR);
    EXPECT_EQ(ends[0].error, SYNC_ERR_SERVER);
    // The records in front of the cut are kept (99 of the batch of 100), and
    // so is the other batch of 41, stored at the same time;
    EXPECT_EQ(stored_objects(), 140);
    // the next download asks only for what is missing.
    server.clear_requests();
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(2));
    EXPECT_EQ(ends[1].state, TX_STATE_FINISHED);
    EXPECT_EQ(pack_requests(), 1);  // the one object left of 141
}

// Batches are stored while the next ones are fetched: a failed fetch ends
// the task only once every batch before it is wholly stored, and no
// checkout runs.
TEST_F(DownloadFixture, FailedFetchEndsTheTaskAfterTheBatchesBeingStored)
{
    seed(250, 50);
    int n = 0;
    for (int stored_batches : {1, 2}) {
        SCOPED_TRACE(stored_batches);
        server.clear_requests();
        server.add_fault(json_pack("{s:s, s:i, s:i, s:i}", "path", "pack-fs", "status", 500,
                                   "skip", stored_batches, "times", 1));
        ASSERT_EQ(start_clone(), 0);
        ASSERT_TRUE(wait_ends(++n));
        EXPECT_EQ(ends[n - 1].state, TX_STATE_ERROR);
        EXPECT_NE(ends[n - 1].error, SYNC_ERR_NONE);
        EXPECT_EQ(stored_objects(), 100 * stored_batches);
        EXPECT_EQ(pack_requests(), stored_batches + 1);
        EXPECT_EQ(log.checkouts, 0);
        ASSERT_EQ(drov_fs_manager_remove_store(s->fs_mgr, repo.c_str()), 0);
    }
}

TEST_F(DownloadFixture, ObjectTheServerNeverSendsFailsAfterBoundedRetries)
{
    seed(120, 20);
    std::vector<std::string> files = server_file_objects();
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(g_unlink(files[0].c_str()), 0);
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_ERROR);
    EXPECT_EQ(ends[0].error, SYNC_ERR_SERVER);
    int requests = pack_requests();
    EXPECT_GE(requests, 3);  // asked again...
    EXPECT_LE(requests, 5);  // ...a bounded number of times
    EXPECT_EQ(log.checkouts, 0);
}

TEST_F(DownloadFixture, ObjectNotMatchingItsIdIsRefused)
{
    seed(5, 1);
    // One file object's file holds another one's bytes: a valid object,
    // but not the one asked for.
    std::vector<std::string> files = server_file_objects();
    ASSERT_GE(files.size(), 2u);
    char *bytes = NULL;
    gsize len = 0;
    ASSERT_TRUE(g_file_get_contents(files[1].c_str(), &bytes, &len, NULL));
    ASSERT_TRUE(g_file_set_contents(files[0].c_str(), bytes, len, NULL));
    g_free(bytes);

    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_ERROR);
    EXPECT_EQ(ends[0].error, SYNC_ERR_SERVER);
    EXPECT_EQ(stored_objects(), 0);  // the whole batch is refused
}

// A cancel ends the task once, as canceled without an error, whether it
// comes while objects arrive or before the job ran.
TEST_F(DownloadFixture, CancelEndsTheTaskOnce)
{
    seed(120, 20);
    server.add_fault(json_pack("{s:s, s:f}", "path", "pack-fs", "delay", 0.3));
    ASSERT_EQ(start_clone(), 0);
    ASSERT_TRUE(run_until([&] {
        HttpTxTask *t = http_tx_manager_find_task(mgr(), repo.c_str());
        int rt = t ? http_tx_task_get_runtime_state(t) : -1;
        http_tx_task_unref(t);
        return rt == TX_RT_FS;
    }));
    http_tx_manager_cancel_task(mgr(), repo.c_str(), TX_TASK_DOWNLOAD);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_CANCELED);
    EXPECT_EQ(ends[0].error, SYNC_ERR_NONE);
    EXPECT_EQ(log.checkouts, 0);

    ASSERT_EQ(start_clone(), 0);
    http_tx_manager_cancel_task(mgr(), repo.c_str(), TX_TASK_DOWNLOAD);
    ASSERT_TRUE(wait_ends(2));
    EXPECT_EQ(ends[1].state, TX_STATE_CANCELED);
    EXPECT_EQ(ends[1].error, SYNC_ERR_NONE);
    // Nothing reports the end a second time.
    run_until([] { return false; }, 500);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(DownloadFixture, BadArgumentsAreRefusedBeforeAnyTask)
{
    seed(1, 1);
    std::string bad_head = head;
    bad_head[0] = 'G';
    HttpTxDownloadArgs a = {};
    a.repo_id = repo.c_str();
    a.host = server.url.c_str();
    a.token = token.c_str();
    a.server_head_id = bad_head.c_str();
    a.is_clone = TRUE;
    a.email = kTestUser;
    GError *error = NULL;
    EXPECT_EQ(http_tx_manager_start_download(mgr(), &a, &error), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 503);
    g_clear_error(&error);
    a.server_head_id = head.c_str();
    a.email = NULL;
    EXPECT_EQ(http_tx_manager_start_download(mgr(), &a, &error), -1);
    EXPECT_STREQ(error->message, "Empty argument(email)");
    g_clear_error(&error);
    EXPECT_EQ(http_tx_manager_find_task(mgr(), repo.c_str()), nullptr);
}

TEST_F(DownloadFixture, BlockFetchHoldsTheRateLimit)
{
    const int limit = 1 << 20;
    ASSERT_TRUE(server.add_library("lib", &repo, &token));
    std::string folder = dir.sub("seed");
    make_tree(folder, 1, 1, 3 << 20, 9);
    head = server.seed(repo, folder);
    ASSERT_FALSE(head.empty());
    tx_throttle_set_limit(&mgr()->download_throttle, limit);
    ASSERT_EQ(start_clone(), 0);
    // Timed from the first block byte: the disk syncs before it are not
    // the transfer's.
    ASSERT_TRUE(run_until([&] {
        return __atomic_load_n(&mgr()->download_throttle.bytes, __ATOMIC_RELAXED) > 0;
    }));
    gint64 start = g_get_monotonic_time();
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    double rate = (3 << 20) / ((g_get_monotonic_time() - start) / 1e6);
    EXPECT_GT(rate, limit * 0.5);  // loose: a slow, loaded machine only ever lowers it
    EXPECT_LT(rate, limit * 1.15);
}

// Packages are read record by record; whatever does not form a whole record
// (a short header, a length beyond the end) ends the parse as incomplete.
TEST(ObjectPackage, CompleteRecordsOnly)
{
    GByteArray *pack = g_byte_array_new();
    std::string a(40, 'a'), b(40, 'b');
    http_pack_append(pack, a.c_str(), "xyz", 3);
    http_pack_append(pack, b.c_str(), "", 0);
    struct Row {
        const char *name;
        gsize len;
        guint records;
        gboolean complete;
    } rows[] = {
        {"whole", pack->len, 2, TRUE},
        {"empty", 0, 0, TRUE},
        {"header cut", 44 + 3 + 20, 1, FALSE},
        {"data cut", 44 + 2, 0, FALSE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        gboolean complete = FALSE;
        GArray *records = http_pack_parse(pack->data, r.len, &complete);
        EXPECT_EQ(records->len, r.records);
        EXPECT_EQ(complete, r.complete);
        if (r.records > 0) {
            EXPECT_STREQ(g_array_index(records, HttpPackRecord, 0).id, a.c_str());
            EXPECT_EQ(g_array_index(records, HttpPackRecord, 0).len, 3u);
        }
        g_array_free(records, TRUE);
    }
    // A length field far beyond the data.
    guint8 huge[44];
    memset(huge, 'c', 40);
    memset(huge + 40, 0xff, 4);
    gboolean complete = TRUE;
    GArray *records = http_pack_parse(huge, sizeof(huge), &complete);
    EXPECT_EQ(records->len, 0u);
    EXPECT_FALSE(complete);
    g_array_free(records, TRUE);
    g_byte_array_free(pack, TRUE);
}

// The fs-id list is read as it arrives: the ids it yields do not depend on
// where the reply is cut into pieces, and anything but a list of ids fails.
TEST(FsIdList, SameIdsWhereverTheReplyIsCut)
{
    std::string a(40, 'a'), b = std::string(39, '0') + "f";
    struct Row {
        const char *name;
        std::string reply;
        bool done;
        std::vector<std::string> ids;  // taken before it ended or failed
    } rows[] = {
        {"two ids", "[\"" + a + "\", \"" + b + "\"]", true, {a, b}},
        {"white space around", " \n[ \"" + a + "\"\t,\r\n\"" + b + "\" ] \n", true, {a, b}},
        {"empty", "[]", true, {}},
        {"not yet closed", "[\"" + a + "\",", false, {a}},
        {"nothing", "", false, {}},
        {"upper case", "[\"" + std::string(40, 'A') + "\"]", false, {}},
        {"an id one short", "[\"" + a.substr(1) + "\"]", false, {}},
        {"an id one long", "[\"" + a + "a\"]", false, {}},
        {"an escape", "[\"\\u0061" + a.substr(1) + "\"]", false, {}},
        {"a trailing comma", "[\"" + a + "\",]", false, {a}},
        {"no comma", "[\"" + a + "\" \"" + b + "\"]", false, {a}},
        {"a number", "[1]", false, {}},
        {"a list in the list", "[[\"" + a + "\"]]", false, {}},
        {"more after the end", "[\"" + a + "\"] x", false, {a}},
        {"an object", "{\"" + a + "\": 1}", false, {}},
    };
    auto take = [](const char *id, void *data) -> gboolean {
        ((std::vector<std::string> *)data)->push_back(id);
        return TRUE;
    };
    for (const Row &r : rows) {
        for (size_t piece : {r.reply.size() + 1, (size_t)1, (size_t)7}) {
            SCOPED_TRACE(std::string(r.name) + ", pieces of " + std::to_string(piece));
            std::vector<std::string> taken;
            HttpIdStream s;
            http_id_stream_init(&s, take, &taken);
            bool fed = true;
            for (size_t at = 0; at < r.reply.size() && fed; at += piece)
                fed = http_id_stream_feed(&s, r.reply.data() + at,
                                          std::min(piece, r.reply.size() - at));
            EXPECT_EQ((bool)http_id_stream_done(&s), r.done);
            EXPECT_EQ(taken, r.ids);
        }
    }
}

// A refused id ends the stream: nothing after it is read.
TEST(FsIdList, RefusedIdStopsTheList)
{
    std::string a(40, 'a'), b(40, 'b');
    std::string reply = "[\"" + a + "\", \"" + b + "\", \"" + a + "\"]";
    int calls = 0;
    HttpIdStream s;
    http_id_stream_init(
        &s, [](const char *, void *data) -> gboolean { return ++*(int *)data < 2; }, &calls);
    EXPECT_FALSE(http_id_stream_feed(&s, reply.data(), reply.size()));
    EXPECT_FALSE(http_id_stream_feed(&s, "]", 1));
    EXPECT_FALSE(http_id_stream_done(&s));
    EXPECT_EQ(calls, 2);
}

// What a checkout beside the objects' arrival is told: an object it waits
// for is let go once stored, or with a failure once the fetching ended
// without it; an object never awaited needs no wait; a file object or a
// folder held as parsed goes to one reader only.
TEST(Arrivals, WaitersLearnWhatCameAndWhatWillNot)
{
    const char *stored = "1111111111111111111111111111111111111111";
    const char *lost = "2222222222222222222222222222222222222222";
    const char *known = "3333333333333333333333333333333333333333";
    const char *folder = "4444444444444444444444444444444444444444";
    HttpArrivals *a = http_arrivals_new();
    for (const char *id : {stored, lost, folder})
        http_arrivals_expect(a, id);
    struct Waiter {
        HttpArrivals *a;
        const char *id;
        int result = 1;
        DrovFsParsed got = {};
        GThread *thread = nullptr;
    } waiters[] = {{a, stored}, {a, lost}};
    for (Waiter &w : waiters)
        w.thread = g_thread_new("waiter", +[](gpointer data) -> gpointer {
            auto *w = (Waiter *)data;
            w->result = http_arrivals_wait(w->a, w->id, &w->got);
            return NULL;
        }, &w);
    g_usleep(50000);
    EXPECT_EQ(g_atomic_int_get(&waiters[0].result), 1) << "nothing stored yet";
    DrovFsFile *file = drov_fs_file_new_empty(1);
    drov_fs_file_ref(file);  // the test's own
    DrovFsDir *dir = drov_fs_dir_new(NULL, NULL, 1);
    DrovFsParsed parsed[] = {{file, NULL}, {NULL, dir}};
    const char *ids[] = {stored, folder};
    http_arrivals_stored(a, ids, parsed, 2);
    EXPECT_TRUE(parsed[0].file == nullptr && parsed[1].dir == nullptr) << "taken";
    g_thread_join(waiters[0].thread);
    EXPECT_EQ(waiters[0].result, 0);
    EXPECT_EQ(waiters[0].got.file, file);
    EXPECT_EQ(waiters[0].got.dir, nullptr);
    EXPECT_EQ(g_atomic_int_get(&waiters[1].result), 1) << "still awaited";
    http_arrivals_end(a);
    g_thread_join(waiters[1].thread);
    EXPECT_EQ(waiters[1].result, -1);
    EXPECT_TRUE(waiters[1].got.file == nullptr && waiters[1].got.dir == nullptr);

    DrovFsParsed again;
    EXPECT_EQ(http_arrivals_wait(a, folder, &again), 0);
    EXPECT_EQ(again.dir, dir) << "the folder as parsed";
    EXPECT_EQ(again.file, nullptr);
    drov_fs_parsed_clear(&again);
    for (const char *id : {stored, folder}) {
        EXPECT_EQ(http_arrivals_wait(a, id, &again), 0);
        EXPECT_TRUE(again.file == nullptr && again.dir == nullptr) << "held for one reader only";
    }
    EXPECT_EQ(http_arrivals_wait(a, known, NULL), 0);
    EXPECT_EQ(http_arrivals_wait(a, lost, NULL), -1);
    drov_fs_parsed_clear(&waiters[0].got);
    drov_fs_file_unref(file);
    http_arrivals_free(a);
}

}  // namespace
