// Uploads of commits made with the storage core, and the headers every
// request carries.
#include <glib/gstdio.h>
#include <openssl/evp.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/store/block-mgr.h"
#include "common/store/fresh-objects.h"
#include "common/store/fs-mgr.h"
#include "http-download.h"
#include "http-pack.h"
#include "http-queries.h"
#include "http-upload-early.h"
#include "http-upload-fs.h"
#include "http-upload-lists.h"
#include "http-upload.h"
#include "sync-error.h"
#include "sync-fixture.h"
#include "tests/support/random-bytes.h"

namespace {

gboolean collect_block(const char *, int, const char *block_id, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(block_id);
    return TRUE;
}

struct UploadFixture : SyncFixture {
    std::string repo, token, head, folder;

    // A library on the server and its first commit cloned here, so that
    // "master" and "local" both name the server's head.
    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_TRUE(clone_new_library(&repo, &token, &head));
        folder = dir.sub("wt");
        g_mkdir_with_parents(folder.c_str(), 0700);
    }

    // The library's upload, with the fixture's token or another.
    HttpTxUploadArgs upload_args(const char *use = nullptr)
    {
        HttpTxUploadArgs a = {};
        a.repo_id = repo.c_str();
        a.repo_version = 1;
        a.host = server.url.c_str();
        a.token = use ? use : token.c_str();
        a.repo_name = "lib";
        return a;
    }

    // The ids of the blocks the library's store holds.
    std::vector<std::string> stored_blocks()
    {
        std::vector<std::string> blocks;
        drov_block_manager_foreach_block(s->block_mgr, repo.c_str(), 1, collect_block, &blocks);
        return blocks;
    }

    TaskEnd upload()
    {
        HttpTxUploadArgs a = upload_args();
        size_t before = ends.size();
        EXPECT_EQ(http_tx_manager_start_upload(mgr(), &a, NULL), 0);
        EXPECT_TRUE(wait_ends(before + 1));
        return ends.size() > before ? ends.back() : TaskEnd{-1, -1};
    }

    std::string server_head()
    {
        json_t *r = server.admin("GET", "/_admin/libraries/" + repo);
        std::string h = r ? json_string_value(json_object_get(r, "head")) : "";
        json_decref(r);
        return h;
    }

    // Requests of the log that match method and a path part.
    int requests(const char *method, const char *path_part)
    {
        json_t *log = server.requests();
        int n = 0;
        size_t i;
        json_t *e;
        json_array_foreach(log, i, e)
        {
            n += g_strcmp0(json_string_value(json_object_get(e, "method")), method) == 0 &&
                 strstr(json_string_value(json_object_get(e, "path")), path_part) != NULL;
        }
        json_decref(log);
        return n;
    }
};

TEST_F(UploadFixture, CommitsReachTheServerAndRepeatNoBlocks)
{
    make_tree(folder, 30, 4, 20000, 11);
    std::string first = commit_folder(repo, folder, head.c_str());
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(end.error, SYNC_ERR_NONE);
    // The server moved its head, which it does only when it holds every
    // object and block the commit names.
    EXPECT_EQ(server_head(), first);
    EXPECT_EQ(branch_head(repo, "master"), first);
    EXPECT_EQ(requests("PUT", "/block/"), 30);
    EXPECT_EQ(log.path_status["sub-1/file-1"], TX_PATH_STATUS_SYNCED);
    // Bodies sent whole with the head are still plain PUTs, without the
    // form type libcurl gives a POST.
    json_t *sent = server.requests();
    size_t i;
    json_t *e;
    json_array_foreach(sent, i, e)
    {
        if (g_strcmp0(json_string_value(json_object_get(e, "method")), "PUT") == 0) {
            EXPECT_FALSE(TestServer::sent_header(e, "Content-Type"));
        }
    }
    json_decref(sent);

    // A rename: new directory objects, the same blocks.
    server.clear_requests();
    ASSERT_EQ(g_rename((folder + "/sub-0/file-0").c_str(), (folder + "/sub-0/moved").c_str()), 0);
    std::string second = commit_folder(repo, folder, first.c_str());
    end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(server_head(), second);
    EXPECT_EQ(requests("PUT", "/block/"), 0);
    EXPECT_GE(requests("POST", "/recv-fs/"), 1);
}

TEST_F(UploadFixture, CommitWithoutTreeChangeIsUploaded)
{
    make_tree(folder, 3, 1, 1000, 12);
    std::string first = commit_folder(repo, folder, head.c_str());
    ASSERT_EQ(upload().state, TX_STATE_FINISHED);
    server.clear_requests();
    std::string same = commit_folder(repo, folder, first.c_str(), "no change");
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(end.error, SYNC_ERR_NONE);
    EXPECT_EQ(server_head(), same);
    EXPECT_EQ(branch_head(repo, "master"), same);
    EXPECT_EQ(requests("PUT", "/commit/"), 2);  // the commit and the branch
    EXPECT_EQ(requests("POST", "/recv-fs/") + requests("PUT", "/block/"), 0);
}

TEST_F(UploadFixture, QuotaRefusalStopsBeforeAnythingIsSent)
{
    json_decref(server.admin("POST", std::string("/_admin/users/") + kTestUser + "/quota",
                             json_pack("{s:i}", "quota", 1000)));
    make_tree(folder, 3, 1, 5000, 13);
    commit_folder(repo, folder, head.c_str());
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_ERROR);
    EXPECT_EQ(end.error, SYNC_ERR_QUOTA_FULL);
    EXPECT_EQ(requests("PUT", "/"), 0);
    EXPECT_EQ(requests("POST", "/recv-fs/"), 0);
    EXPECT_EQ(server_head(), head);
    EXPECT_EQ(branch_head(repo, "master"), head);
}

TEST_F(UploadFixture, BranchUpdateRefusalNamesTheLockedFile)
{
    make_tree(folder, 2, 1, 1000, 14);
    commit_folder(repo, folder, head.c_str());
    json_decref(server.admin("POST", "/_admin/libraries/" + repo + "/lock",
                             json_pack("{s:s, s:s}", "path", "sub-0/file-1", "email",
                                       "other@example.org")));
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_ERROR);
    EXPECT_EQ(end.error, SYNC_ERR_FILE_LOCKED_BY_USER);
    ASSERT_EQ(log.file_errors.size(), 1u);
    EXPECT_EQ(log.file_errors[0].first, "sub-0/file-1");
    EXPECT_EQ(branch_head(repo, "master"), head);
}

// A refused block ends the upload with the server's error; a cancel while
// blocks are on their way ends it canceled, without an error, before the
// rest is sent. master stays where it was in both cases.
TEST_F(UploadFixture, BlockRefusalOrCancelEndsTheUpload)
{
    make_tree(folder, 120, 3, 3000, 18);
    commit_folder(repo, folder, head.c_str());
    struct Case {
        const char *name;
        json_t *fault;
        bool cancel;
        int state, error;
    } cases[] = {
        {"refused", json_pack("{s:s, s:s, s:i, s:i, s:i}", "path", "/block/", "method", "PUT",
                              "status", 500, "skip", 10, "times", 1),
         false, TX_STATE_ERROR, SYNC_ERR_SERVER},
        {"canceled", json_pack("{s:s, s:s, s:f}", "path", "/block/", "method", "PUT", "delay",
                               0.05),
         true, TX_STATE_CANCELED, SYNC_ERR_NONE},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        server.add_fault(c.fault);
        HttpTxUploadArgs a = upload_args();
        size_t before = ends.size();
        ASSERT_EQ(http_tx_manager_start_upload(mgr(), &a, NULL), 0);
        if (c.cancel) {
            HttpTxTask *task = http_tx_manager_find_task(mgr(), repo.c_str());
            ASSERT_NE(task, nullptr);
            EXPECT_TRUE(run_until([&] { return g_atomic_int_get(&task->blocks_done) > 0; }));
            http_tx_manager_cancel_task(mgr(), repo.c_str(), TX_TASK_UPLOAD);
            http_tx_task_unref(task);
        }
        ASSERT_TRUE(wait_ends(before + 1));
        EXPECT_EQ(ends.back().state, c.state);
        EXPECT_EQ(ends.back().error, c.error);
        EXPECT_LT(requests("PUT", "/block/"), 120);
        EXPECT_EQ(branch_head(repo, "master"), head);
        EXPECT_EQ(server_head(), head);
        server.clear_faults();
    }
}

// The blocks go out while the fs objects' package is still unanswered, and
// a failure on either side stops the other: the upload ends with the
// server's error before every block is sent, and nothing moves a head.
TEST_F(UploadFixture, BlocksGoBesideTheFsObjectsAndAFailureStopsBoth)
{
    make_tree(folder, 120, 3, 3000, 22);
    commit_folder(repo, folder, head.c_str());
    struct Case {
        const char *name;
        json_t *fs_fault, *block_fault;
        bool blocks_sent;  // while the package waited
    } cases[] = {
        // 120 blocks at 0.1 s each on three connections take 4 s: the
        // package refused after 2 s leaves some sent, not all.
        {"fs refused", json_pack("{s:s, s:s, s:i, s:f}", "path", "/recv-fs/", "method", "POST",
                                 "status", 500, "delay", 2.0),
         json_pack("{s:s, s:s, s:f}", "path", "/block/", "method", "PUT", "delay", 0.1), true},
        // A refused block ends the upload while the package still waits.
        {"block refused", json_pack("{s:s, s:s, s:f}", "path", "/recv-fs/", "method", "POST",
                                    "delay", 2.0),
         json_pack("{s:s, s:s, s:i, s:i}", "path", "/block/", "method", "PUT", "status", 500,
                   "times", 1),
         false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        server.add_fault(c.fs_fault);
        server.add_fault(c.block_fault);
        TaskEnd end = upload();
        EXPECT_EQ(end.state, TX_STATE_ERROR);
        EXPECT_EQ(end.error, SYNC_ERR_SERVER);
        int puts = requests("PUT", "/block/");
        if (c.blocks_sent) {
            EXPECT_GT(puts, 0);
        }
        EXPECT_LT(puts, 120);
        EXPECT_EQ(requests("PUT", "/commit/HEAD/"), 0);
        EXPECT_EQ(branch_head(repo, "master"), head);
        EXPECT_EQ(server_head(), head);
        server.clear_faults();
    }
}

// Requests for a library carry both token headers; the others carry none.
TEST_F(UploadFixture, TokenHeadersOnlyWhereTheyBelong)
{
    make_tree(folder, 2, 1, 1000, 15);
    commit_folder(repo, folder, head.c_str());
    ASSERT_EQ(upload().state, TX_STATE_FINISHED);
    GList *ids = g_list_append(NULL, (gpointer)repo.c_str());
    int status = 0;
    GHashTable *map = http_tx_manager_get_head_commits_multi(mgr(), server.url.c_str(), FALSE,
                                                             ids, &status);
    g_list_free(ids);
    ASSERT_NE(map, nullptr);
    g_hash_table_destroy(map);

    json_t *log = server.requests();
    size_t i;
    json_t *e;
    int with_token = 0, anonymous = 0;
    json_array_foreach(log, i, e)
    {
        std::string path = json_string_value(json_object_get(e, "path"));
        bool repo_token = TestServer::sent_header(e, "Drovik-Repo-Token");
        bool auth = TestServer::sent_header(e, "Authorization");
        SCOPED_TRACE(path);
        if (path.find("/repo/" + repo + "/") != std::string::npos) {
            EXPECT_TRUE(repo_token && auth);
            with_token++;
        } else {
            EXPECT_FALSE(repo_token || auth);
            anonymous++;
        }
    }
    json_decref(log);
    EXPECT_GE(with_token, 8);
    EXPECT_EQ(anonymous, 1);
}

// A redirect keeps the token on the same server and drops it for another.
TEST_F(UploadFixture, RedirectToAnotherPortDropsTheToken)
{
    TestServer other;
    ASSERT_TRUE(other.start(dir.sub("other")));
    std::string path = "/drovhttp/repo/" + repo + "/commit/HEAD";
    auto head_commit = [&]() {
        bool done = false;
        HttpHeadCommit got = {};
        auto cb = [](void *result, void *data) {
            auto *p = (std::pair<HttpHeadCommit *, bool *> *)data;
            *p->first = *(HttpHeadCommit *)result;
            *p->second = true;
        };
        std::pair<HttpHeadCommit *, bool *> ctx{&got, &done};
        http_tx_manager_check_head_commit(mgr(), repo.c_str(), 1, server.url.c_str(),
                                          token.c_str(), FALSE, cb, &ctx);
        run_until([&] { return done; });
        return got;
    };
    // Same server, other path: followed with the token.
    std::string same = server.url + "/repo/" + repo + "/commit/HEAD";
    server.add_fault(json_pack("{s:s, s:i, s:s, s:i}", "path", "^/drovhttp/.*/commit/HEAD$",
                               "status", 307, "location", same.c_str(), "times", 1));
    HttpHeadCommit got = head_commit();
    EXPECT_TRUE(got.check_success);
    EXPECT_EQ(got.head_commit, head);

    std::string away = other.url + path;
    server.add_fault(json_pack("{s:s, s:i, s:s, s:i}", "path", "commit/HEAD$", "status", 302,
                               "location", away.c_str(), "times", 1));
    got = head_commit();
    EXPECT_FALSE(got.check_success);
    json_t *log = other.requests();
    ASSERT_EQ(json_array_size(log), 1u);
    json_t *e = json_array_get(log, 0);
    EXPECT_STREQ(json_string_value(json_object_get(e, "path")), path.c_str());
    EXPECT_FALSE(TestServer::sent_header(e, "Drovik-Repo-Token"));
    EXPECT_FALSE(TestServer::sent_header(e, "Authorization"));
    json_decref(log);
}

TEST_F(UploadFixture, UploadHoldsTheRateLimit)
{
    const int limit = 1 << 20;
    make_tree(folder, 1, 1, 3 << 20, 16);
    commit_folder(repo, folder, head.c_str());
    tx_throttle_set_limit(&mgr()->upload_throttle, limit);
    HttpTxUploadArgs a = upload_args();
    ASSERT_EQ(http_tx_manager_start_upload(mgr(), &a, NULL), 0);
    // Timed from the first block byte.
    ASSERT_TRUE(run_until([&] {
        return __atomic_load_n(&mgr()->upload_throttle.bytes, __ATOMIC_RELAXED) > 0;
    }));
    gint64 start = g_get_monotonic_time();
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    double rate = (3 << 20) / ((g_get_monotonic_time() - start) / 1e6);
    EXPECT_GT(rate, limit * 0.5);  // loose: a slow, loaded machine only ever lowers it
    EXPECT_LT(rate, limit * 1.15);
}

// What a stand-in for the recv-fs request was given.
struct SentPackages {
    std::vector<std::vector<std::string>> packages;  // ids of each package
    std::vector<guint> lengths;
    std::vector<guint> last_record;  // length of each package's last record
    int fail_at = -1;                // this call fails (0-based)
    bool bytes_as_stored = true;
};

int record_package(HttpTxTask *task, const guint8 *pack, guint len, int count, void *data)
{
    SentPackages *sent = (SentPackages *)data;
    gboolean complete = FALSE;
    GArray *records = http_pack_parse(pack, len, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ((int)records->len, count);
    std::vector<std::string> ids;
    for (guint i = 0; i < records->len; i++) {
        HttpPackRecord *r = &g_array_index(records, HttpPackRecord, i);
        ids.push_back(r->id);
        void *stored = NULL;
        int stored_len = 0;
        if (drov_obj_store_read_obj(drovik->fs_mgr->obj_store, task->repo_id, 1, r->id, &stored,
                                    &stored_len) < 0 ||
            stored_len != (int)r->len || memcmp(stored, r->data, r->len) != 0)
            sent->bytes_as_stored = false;
        g_free(stored);
    }
    sent->last_record.push_back(records->len ? HTTP_PACK_HEADER_LEN +
                                                   g_array_index(records, HttpPackRecord,
                                                                 records->len - 1).len
                                             : 0);
    g_array_free(records, TRUE);
    sent->packages.push_back(ids);
    sent->lengths.push_back(len);
    return (int)sent->packages.size() - 1 == sent->fail_at ? -1 : 0;
}

// The fs objects of a commit go out in packages: each id once and in list
// order, with its stored bytes whether the walk kept them or they are read
// again; a failed request or an unreadable object ends the sending.
TEST_F(UploadFixture, FsPackagesCarryEveryObjectOnceAndStopAtAFailure)
{
    make_tree(folder, 60, 4, 300, 17);
    std::string local = commit_folder(repo, folder, head.c_str());
    const guint pack_size = 1500;
    struct Case {
        const char *name;
        int fail_at;      // the stand-in refuses this package
        int unreadable;   // index in the fs list of an object removed from disk
    } cases[] = {{"all sent", -1, -1}, {"second request fails", 1, -1},
                 {"object missing", -1, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTxTask *task = http_tx_task_new(mgr(), TX_TASK_UPLOAD, repo.c_str(), 1,
                                            server.url.c_str(), token.c_str());
        UploadLists lists;
        upload_lists_init(&lists);
        ASSERT_EQ(upload_lists_compute(task, local.c_str(), &lists), 0);
        // Root, 4 directories and 60 files; the walk kept the file objects.
        ASSERT_EQ(g_queue_get_length(&lists.fs_ids), 65u);
        EXPECT_EQ(g_hash_table_size(lists.fs_data), 60u);
        std::vector<std::string> order;
        for (GList *l = lists.fs_ids.head; l; l = l->next)
            order.push_back((const char *)l->data);
        std::string missing;
        void *saved = NULL;
        int saved_len = 0;
        if (c.unreadable >= 0) {
            missing = order[c.unreadable];
            ASSERT_EQ(drov_obj_store_read_obj(drovik->fs_mgr->obj_store, repo.c_str(), 1,
                                              missing.c_str(), &saved, &saved_len),
                      0);
            g_hash_table_remove(lists.fs_data, missing.c_str());
            drov_fs_manager_delete_object(drovik->fs_mgr, repo.c_str(), 1, missing.c_str());
        }

        SentPackages sent;
        sent.fail_at = c.fail_at;
        UploadFsPackages p = {task, &lists.fs_ids, lists.fs_data, pack_size, record_package,
                              &sent};
        int ret = upload_fs_packages(&p);

        std::vector<std::string> got;
        for (auto &ids : sent.packages)
            got.insert(got.end(), ids.begin(), ids.end());
        EXPECT_TRUE(sent.bytes_as_stored);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), order.begin()))
            << "ids not sent in list order";
        for (size_t i = 0; i + 1 < sent.packages.size(); i++) {
            EXPECT_GE(sent.lengths[i], pack_size);
            EXPECT_LT(sent.lengths[i] - sent.last_record[i], pack_size);
        }
        if (c.fail_at < 0 && c.unreadable < 0) {
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(got.size(), order.size());
            EXPECT_GT(sent.packages.size(), 3u);
        } else if (c.fail_at >= 0) {
            EXPECT_EQ(ret, -1);
            EXPECT_EQ(sent.packages.size(), (size_t)c.fail_at + 1);
        } else {
            // The packages before the one that holds the missing object.
            EXPECT_EQ(ret, -1);
            EXPECT_EQ(http_tx_task_get_error(task), SYNC_ERR_LOCAL_DATA_CORRUPT);
            EXPECT_LT(got.size(), (size_t)c.unreadable);
            EXPECT_GT(got.size() + 20, (size_t)c.unreadable);
        }
        upload_lists_clear(&lists);
        http_tx_task_unref(task);
        if (saved) {  // back for the next case
            EXPECT_EQ(drov_obj_store_write_obj(drovik->fs_mgr->obj_store, repo.c_str(), 1,
                                               missing.c_str(), saved, saved_len, FALSE),
                      0);
            g_free(saved);
        }
    }
}

// The walk reads the changed file objects in chunks on several threads;
// what it lists is the same as one file after another: a block shared by
// files in different chunks once, every new file object once.
TEST_F(UploadFixture, ListsSpanningSeveralChunksNameEachBlockOnce)
{
    make_tree(folder, 1100, 2, 64, 19);
    // A copy of the first file, walked after the first chunk.
    gchar *data = NULL;
    gsize len = 0;
    ASSERT_TRUE(g_file_get_contents((folder + "/sub-0/file-0").c_str(), &data, &len, NULL));
    ASSERT_TRUE(g_file_set_contents((folder + "/sub-1/zz-copy").c_str(), data, (gssize)len, NULL));
    g_free(data);
    std::string local = commit_folder(repo, folder, head.c_str());
    HttpTxTask *task = http_tx_task_new(mgr(), TX_TASK_UPLOAD, repo.c_str(), 1,
                                        server.url.c_str(), token.c_str());
    UploadLists lists;
    upload_lists_init(&lists);
    ASSERT_EQ(upload_lists_compute(task, local.c_str(), &lists), 0);
    std::set<std::string> blocks;
    for (GList *l = lists.block_ids.head; l; l = l->next)
        blocks.insert((const char *)l->data);
    EXPECT_EQ(g_queue_get_length(&lists.block_ids), 1100u);
    EXPECT_EQ(blocks.size(), 1100u);
    // Root, 2 directories and 1100 distinct file objects.
    EXPECT_EQ(g_queue_get_length(&lists.fs_ids), 1103u);
    EXPECT_EQ(g_hash_table_size(lists.fs_data), 1100u);
    EXPECT_EQ(lists.delta, 1101 * 64);
    EXPECT_EQ(g_hash_table_size(lists.paths), 1101u);
    upload_lists_clear(&lists);
    http_tx_task_unref(task);
}

// The lists of one walk of the local head against master: its blocks and
// the stored bytes it kept of each file object; -1 when the walk failed.
struct Walked {
    int ret;
    std::vector<std::string> blocks;
    std::map<std::string, std::string> objects;
};

Walked walk_lists(HttpTxTask *task, const std::string &local)
{
    UploadLists lists;
    upload_lists_init(&lists);
    Walked w;
    w.ret = upload_lists_compute(task, local.c_str(), &lists);
    for (GList *l = lists.block_ids.head; l; l = l->next)
        w.blocks.push_back((const char *)l->data);
    GHashTableIter it;
    gpointer id, bytes;
    g_hash_table_iter_init(&it, lists.fs_data);
    while (g_hash_table_iter_next(&it, &id, &bytes)) {
        gsize n = 0;
        const char *data = (const char *)g_bytes_get_data((GBytes *)bytes, &n);
        w.objects[(const char *)id] = std::string(data, n);
    }
    upload_lists_clear(&lists);
    return w;
}

// The file objects the commit kept in memory are not read back: the walk
// takes them (each once) and lists the same blocks and bytes as it does
// from disk; one not kept is read from disk, as before.
TEST_F(UploadFixture, TheWalkTakesTheFileObjectsTheCommitKept)
{
    make_tree(folder, 40, 3, 300, 23);
    std::string local = commit_folder(repo, folder, head.c_str());
    HttpTxTask *task = http_tx_task_new(mgr(), TX_TASK_UPLOAD, repo.c_str(), 1,
                                        server.url.c_str(), token.c_str());
    Walked from_disk = walk_lists(task, local);
    ASSERT_EQ(from_disk.ret, 0);
    ASSERT_EQ(from_disk.objects.size(), 40u);
    // As the commit keeps them, but with the copies on disk gone: only the
    // kept bytes can give the lists.
    for (auto &[id, bytes] : from_disk.objects) {
        drov_fresh_objects_add(drovik->fs_mgr->fresh, repo.c_str(), 1, id.c_str(), bytes.data(),
                               (int)bytes.size());
        drov_fs_manager_delete_object(drovik->fs_mgr, repo.c_str(), 1, id.c_str());
    }
    Walked kept = walk_lists(task, local);
    EXPECT_EQ(kept.ret, 0);
    EXPECT_EQ(kept.blocks, from_disk.blocks);
    EXPECT_EQ(kept.objects, from_disk.objects);
    // Taken once: a second walk reads the disk, where they are gone.
    EXPECT_EQ(walk_lists(task, local).ret, -1);
    http_tx_task_unref(task);
}


// Blocks handed over while a commit is still indexed reach the server at
// once, and the upload that follows sends only the others; a server that
// refuses them leaves it all to the upload.
TEST_F(UploadFixture, BlocksSentEarlyAreNotSentAgain)
{
    make_tree(folder, 12, 2, 20000, 21);
    std::string first = commit_folder(repo, folder, head.c_str());
    std::vector<std::string> blocks = stored_blocks();
    ASSERT_EQ(blocks.size(), 12u);
    for (const char *use : {"bad-token", token.c_str()}) {
        HttpTxUploadArgs a = upload_args(use);
        EarlyUpload *early = early_upload_start(mgr(), &a);
        ASSERT_NE(early, nullptr);
        for (size_t i = 0; i + 2 < blocks.size(); i++)
            early_upload_add(early, blocks[i].c_str());
        gboolean refused = strcmp(use, "bad-token") == 0;
        // Ten blocks PUT and answered, or the refused check.
        const char *method = refused ? "POST" : "PUT";
        const char *path = refused ? "/check-blocks/" : "/block/";
        int want = refused ? 1 : 10;
        run_until([&] { return requests(method, path) >= want; });
        EXPECT_EQ(early_upload_finish(early), refused ? 0 : 10) << use;
    }
    server.clear_requests();
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(server_head(), first);
    EXPECT_EQ(requests("PUT", "/block/"), 2);
}

// Blocks stored one by one, as a commit of small files stores them, are
// checked in batches rather than a few at a time (a request each), and a
// lone block is still checked and sent without waiting for others.
TEST_F(UploadFixture, BlocksStoredOneByOneAreCheckedInBatches)
{
    make_tree(folder, 97, 2, 100, 29);
    commit_folder(repo, folder, head.c_str());
    std::vector<std::string> blocks = stored_blocks();
    ASSERT_EQ(blocks.size(), 97u);
    server.clear_requests();
    HttpTxUploadArgs a = upload_args(token.c_str());
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    // One block a millisecond: a check answered sooner than that would
    // otherwise go out for every block or two.
    for (size_t i = 0; i < 96; i++) {
        early_upload_add(early, blocks[i].c_str());
        g_usleep(1000);
    }
    run_until([&] { return requests("PUT", "/block/") >= 96; });
    int checks = requests("POST", "/check-blocks/");
    EXPECT_GE(checks, 2);
    EXPECT_LE(checks, 24);
    early_upload_add(early, blocks[96].c_str());
    run_until([&] { return requests("PUT", "/block/") >= 97; });
    EXPECT_EQ(requests("PUT", "/block/"), 97);
    EXPECT_EQ(early_upload_finish(early), 97);
}

// The PUTs of the request log that came before the last request whose path
// holds path_part.
int puts_before_last(json_t *log, const char *path_part)
{
    int puts = 0, before = -1;
    size_t i;
    json_t *e;
    json_array_foreach(log, i, e)
    {
        const char *path = json_string_value(json_object_get(e, "path"));
        if (strstr(path, path_part))
            before = puts;
        else if (g_strcmp0(json_string_value(json_object_get(e, "method")), "PUT") == 0 &&
                 strstr(path, "/block/"))
            puts++;
    }
    return before;
}

// The blocks of a checked batch go out while the next batches are checked,
// both early and in the upload. Early: the first check waits, so that the
// 2,100 blocks stored meanwhile make batches of 1,000 after it; a sender
// that sent each batch before checking the next would have sent 1,000 or
// more before its last check.
TEST_F(UploadFixture, BlocksOfABatchGoOutWhileTheNextIsChecked)
{
    make_tree(folder, 2100, 3, 64, 23);
    commit_folder(repo, folder, head.c_str());
    std::vector<std::string> blocks = stored_blocks();
    ASSERT_EQ(blocks.size(), 2100u);
    server.add_fault(json_pack("{s:s, s:s, s:f, s:i}", "path", "/check-blocks/", "method",
                               "POST", "delay", 0.3, "times", 1));
    HttpTxUploadArgs a = upload_args();
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    for (const std::string &b : blocks)
        early_upload_add(early, b.c_str());
    EXPECT_TRUE(run_until([&] { return requests("PUT", "/block/") >= 2100; }));
    EXPECT_EQ(early_upload_finish(early), 2100);
    json_t *log = server.requests();
    EXPECT_LT(puts_before_last(log, "/check-blocks/"), 1000);
    json_decref(log);
}

// The upload checks its blocks 1,000 at a time: those of the first batch
// are sent while the second is checked, so a second check refused after a
// while leaves some sent (and none of the unchecked ones).
TEST_F(UploadFixture, UploadSendsCheckedBlocksWhileItChecksTheNext)
{
    make_tree(folder, 1100, 2, 64, 24);
    commit_folder(repo, folder, head.c_str());
    server.add_fault(json_pack("{s:s, s:s, s:i, s:i, s:i, s:f}", "path", "/check-blocks/",
                               "method", "POST", "status", 500, "skip", 1, "times", 1,
                               "delay", 1.0));
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_ERROR);
    EXPECT_EQ(end.error, SYNC_ERR_SERVER);
    int puts = requests("PUT", "/block/");
    EXPECT_GT(puts, 0);
    EXPECT_LE(puts, 1000);
    EXPECT_EQ(server_head(), head);
    EXPECT_EQ(branch_head(repo, "master"), head);
}

// Large blocks are streamed from the block store a buffer at a time, and
// leave the page cache once sent. The server checks each block's bytes
// against its id, so a piece read wrong, or a body sent again after a
// redirect from where the first send stopped rather than from its start,
// fails the upload.
TEST_F(UploadFixture, LargeBlocksReachTheServerWholeAlsoWhenSentAgain)
{
    make_tree(folder, 2, 1, (5 << 20) + 333, 31);  // a block each, ending mid-page
    std::string first = commit_folder(repo, folder, head.c_str());
    std::vector<std::string> blocks = stored_blocks();
    ASSERT_EQ(blocks.size(), 2u);
    for (const std::string &id : blocks) {
        BlockMetadata *md = drov_block_manager_stat_block(s->block_mgr, repo.c_str(), 1, id.c_str());
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->size, (5u << 20) + 333);
        g_free(md);
    }
    std::string again = server.url + "/repo/" + repo + "/block/" + blocks[0];
    std::string rule = "/block/" + blocks[0] + "$";
    server.add_fault(json_pack("{s:s, s:s, s:i, s:s, s:i}", "path", rule.c_str(), "method", "PUT",
                               "status", 307, "location", again.c_str(), "times", 1));
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(end.error, SYNC_ERR_NONE);
    EXPECT_EQ(server_head(), first);
    EXPECT_EQ(requests("PUT", ("/block/" + blocks[0]).c_str()), 2);
    EXPECT_EQ(requests("PUT", ("/block/" + blocks[1]).c_str()), 1);
    // A large block sent leaves the page cache, not the store: each still
    // holds its bytes, for a later upload or a checkout.
    for (const std::string &id : blocks) {
        gboolean io_error = TRUE;
        EXPECT_TRUE(drov_block_manager_verify_block(s->block_mgr, repo.c_str(), 1, id.c_str(),
                                                    &io_error));
        EXPECT_FALSE(io_error);
    }
}

// When the commit ends, the early sends under way go on to their end (the
// upload would otherwise send those blocks again, whole) and the queued
// ones are left to the upload; a send slower than the bound is cut off
// then, so that a slow link never holds the commit's end for long.

struct EarlyFinishCase {
    const char *name;
    int limit;       // bytes per second for every send at once
    bool cut_off;    // the sends under way outlast the bound
};

void PrintTo(const EarlyFinishCase &c, std::ostream *os)
{
    *os << c.name;
}

struct EarlyFinishTest : UploadFixture, ::testing::WithParamInterface<EarlyFinishCase> {};

TEST_P(EarlyFinishTest, SendsUnderWayEndWholeWithinTheBound)
{
    const EarlyFinishCase &c = GetParam();
    make_tree(folder, 8, 1, 1 << 20, 23);
    std::string first = commit_folder(repo, folder, head.c_str());
    std::vector<std::string> blocks = stored_blocks();
    ASSERT_EQ(blocks.size(), 8u);
    tx_throttle_set_limit(&mgr()->upload_throttle, c.limit);
    HttpTxUploadArgs a = upload_args();
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    for (const std::string &id : blocks)
        early_upload_add(early, id.c_str());
    // The commit ends while the first blocks are on the wire.
    ASSERT_TRUE(run_until([&] {
        return __atomic_load_n(&mgr()->upload_throttle.bytes, __ATOMIC_RELAXED) > 0;
    }));
    gint64 start = g_get_monotonic_time();
    int whole = early_upload_finish(early);
    EXPECT_LT(g_get_monotonic_time() - start, EARLY_UPLOAD_FINISH_WAIT_USEC + G_USEC_PER_SEC);
    if (c.cut_off)
        EXPECT_EQ(whole, 0);
    else
        EXPECT_GE(whole, 1);  // those under way; the queued ones stayed
    EXPECT_LT(whole, 8);
    tx_throttle_set_limit(&mgr()->upload_throttle, 0);
    server.clear_requests();
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(server_head(), first);
    // The upload sends each block the early sends did not finish, once.
    EXPECT_EQ(requests("PUT", "/block/"), 8 - whole);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EarlyFinishTest,
    ::testing::Values(
        // Sends of 1 MiB at 12 MiB/s end in well under a second.
        EarlyFinishCase{"fast_link", 12 << 20, false},
        // At 256 KiB/s they would take four seconds and more.
        EarlyFinishCase{"slow_link", 256 << 10, true}),
    [](const ::testing::TestParamInfo<EarlyFinishCase> &info) { return info.param.name; });

// Blocks a commit takes before it stores them go to the server from their
// bytes in memory: the store is never read (it is empty here). A block is
// stored (kept) only when it does not reach the server: its PUT or its
// check refused, or its send making no progress for the settle's idle
// bound. Kept blocks are byte for byte what was taken, and the upload that
// follows sends just those.

enum class TakenEnd { kOnTheServer, kPutsRefused, kCheckRefused, kRepliesHeld };

struct TakenCase {
    const char *name;
    TakenEnd end;
    bool handed = false;  // in buffers the early sends keep, not copies
};

void PrintTo(const TakenCase &c, std::ostream *os)
{
    *os << c.name;
}

// What the commit would have stored of the taken blocks.
struct Kept {
    std::mutex lock;
    std::map<std::string, std::string> blocks;
};

int keep_in_map(const char *block_id, const void *bytes, int len, void *data)
{
    Kept *k = static_cast<Kept *>(data);
    std::lock_guard<std::mutex> guard(k->lock);
    k->blocks[block_id] = std::string((const char *)bytes, len);
    return 0;
}

// Offers bytes that are only lent for the call, as a small block's are.
gboolean take_copy(EarlyUpload *e, const std::string &id, const std::string &bytes)
{
    DrovBlockOffer offer{bytes.data(), (int)bytes.size(), NULL};
    return early_upload_take(e, id.c_str(), &offer);
}

// Offers bytes in a buffer of the early sends' pool that may change hands,
// as the chunker offers a large block; *adopted tells whether e kept that
// very buffer rather than a copy.
gboolean take_handed(EarlyUpload *e, const std::string &id, const std::string &bytes,
                     gboolean *adopted)
{
    *adopted = FALSE;
    CdcBuf *buf = cdc_buf_get(early_upload_buffers(e), bytes.size());
    if (!buf)
        return FALSE;
    memcpy(buf->data, bytes.data(), bytes.size());
    CdcChunk chunk{0, (uint32_t)bytes.size(), {0}, buf->data, buf, adopted};
    DrovBlockOffer offer{buf->data, (int)bytes.size(), &chunk};
    gboolean took = early_upload_take(e, id.c_str(), &offer);
    if (!*adopted)
        cdc_buf_release(buf);
    return took;
}

struct TakingFixture : UploadFixture {
    // The stored bytes of each block of the store, which is emptied.
    std::map<std::string, std::string> take_out_of_store()
    {
        std::map<std::string, std::string> out;
        for (const std::string &id : stored_blocks()) {
            BlockHandle *h = drov_block_manager_open_block(s->block_mgr, repo.c_str(), 1,
                                                           id.c_str(), BLOCK_READ);
            if (!h)
                return {};
            std::string bytes;
            char buf[65536];
            int n;
            while ((n = drov_block_manager_read_block(s->block_mgr, h, buf, sizeof buf)) > 0)
                bytes.append(buf, n);
            drov_block_manager_close_block(s->block_mgr, h);
            drov_block_manager_block_handle_free(s->block_mgr, h);
            out[id] = bytes;
        }
        drov_block_manager_remove_store(s->block_mgr, repo.c_str());
        return out;
    }
};

struct TakenBlocksTest : TakingFixture, ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenBlocksTest, SentFromMemoryAndStoredOnlyWhenTheyDoNotReachTheServer)
{
    const TakenCase &c = GetParam();
    make_tree(folder, 6, 1, 20000, 21);
    std::string first = commit_folder(repo, folder, head.c_str());
    std::map<std::string, std::string> taken = take_out_of_store();
    ASSERT_EQ(taken.size(), 6u);
    ASSERT_TRUE(stored_blocks().empty());
    if (c.end == TakenEnd::kPutsRefused)
        server.add_fault(json_pack("{s:s, s:s, s:i}", "path", "/block/", "method", "PUT",
                                   "status", 500));
    if (c.end == TakenEnd::kRepliesHeld)
        server.add_fault(json_pack("{s:s, s:s, s:f, s:i}", "path", "/block/", "method", "PUT",
                                   "delay", 3.5, "times", 1));
    server.clear_requests();
    HttpTxUploadArgs a = upload_args(c.end == TakenEnd::kCheckRefused ? "bad-token" : nullptr);
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    Kept kept;
    // A handed block costs its buffer, a MiB here.
    early_upload_hold(early, c.handed ? 8 << 20 : 1 << 20, keep_in_map, &kept);
    for (const auto &[id, bytes] : taken) {
        gboolean adopted = FALSE;
        EXPECT_TRUE(c.handed ? take_handed(early, id, bytes, &adopted)
                             : take_copy(early, id, bytes));
        EXPECT_EQ(adopted, c.handed) << "the buffer was copied";
    }
    if (c.end == TakenEnd::kRepliesHeld) {
        ASSERT_TRUE(run_until([&] { return requests("PUT", "/block/") >= 1; }));
    }
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(early_upload_settle(early, NULL, NULL), 0);
    gint64 waited = g_get_monotonic_time() - start;
    // Settled: nothing more is taken.
    std::string late(20000, 'x');
    EXPECT_FALSE(take_copy(early, std::string(40, 'a'), late));
    int sent = early_upload_finish(early);
    switch (c.end) {
    case TakenEnd::kOnTheServer:
        EXPECT_EQ(sent, 6);
        EXPECT_TRUE(kept.blocks.empty());
        break;
    case TakenEnd::kPutsRefused:
    case TakenEnd::kCheckRefused:
        // A failure ends the wait at once.
        EXPECT_LT(waited, EARLY_UPLOAD_SETTLE_IDLE_USEC);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(kept.blocks, taken);
        break;
    case TakenEnd::kRepliesHeld:
        // No progress since the block went out: kept after the idle bound.
        EXPECT_GE(waited, EARLY_UPLOAD_SETTLE_IDLE_USEC - 200 * 1000);
        EXPECT_LT(waited, EARLY_UPLOAD_SETTLE_IDLE_USEC + 1500 * 1000);
        EXPECT_FALSE(kept.blocks.empty());
        for (const auto &[id, bytes] : kept.blocks)
            EXPECT_EQ(bytes, taken[id]);
        break;
    }
    // The upload finds the kept blocks where the commit stores them.
    for (const auto &[id, bytes] : kept.blocks)
        ASSERT_EQ(drov_block_manager_store_block(s->block_mgr, repo.c_str(), 1, id.c_str(),
                                                 bytes.data(), (int)bytes.size()),
                  0);
    server.clear_faults();
    server.clear_requests();
    TaskEnd end = upload();
    EXPECT_EQ(end.state, TX_STATE_FINISHED);
    EXPECT_EQ(server_head(), first);
    if (c.end != TakenEnd::kRepliesHeld) {
        EXPECT_EQ(requests("PUT", "/block/"), (int)kept.blocks.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Early, TakenBlocksTest,
    ::testing::Values(TakenCase{"on_the_server", TakenEnd::kOnTheServer},
                      TakenCase{"puts_refused", TakenEnd::kPutsRefused},
                      TakenCase{"check_refused", TakenEnd::kCheckRefused},
                      TakenCase{"replies_held", TakenEnd::kRepliesHeld},
                      TakenCase{"on_the_server_handed", TakenEnd::kOnTheServer, true},
                      TakenCase{"puts_refused_handed", TakenEnd::kPutsRefused, true}),
    [](const ::testing::TestParamInfo<TakenCase> &info) { return info.param.name; });

// The bytes held for blocks not yet on the server stay within the budget:
// a block past it is declined at once (the commit stores it), one held
// already is not copied again, one whose buffer alone is past the budget
// is copied, and the room a block's answered PUT frees takes the next.
TEST_F(TakingFixture, TakesNoMoreThanItsBudget)
{
    make_tree(folder, 5, 1, 20000, 22);
    commit_folder(repo, folder, head.c_str());
    std::map<std::string, std::string> taken = take_out_of_store();
    ASSERT_EQ(taken.size(), 5u);
    std::vector<std::string> ids;
    for (const auto &[id, bytes] : taken)
        ids.push_back(id);
    // Nothing is settled while the blocks are offered.
    server.add_fault(json_pack("{s:s, s:s, s:f, s:i}", "path", "/check-blocks/", "method",
                               "POST", "delay", 1.0, "times", 1));
    server.clear_requests();
    HttpTxUploadArgs a = upload_args();
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    Kept kept;
    // Three blocks and what each costs beside its bytes.
    early_upload_hold(early, 3 * (20000 + 1000), keep_in_map, &kept);
    auto take = [&](int i) {
        const std::string &b = taken[ids[i]];
        return take_copy(early, ids[i], b);
    };
    EXPECT_TRUE(take(0));
    // A block in a buffer (a MiB) past the whole budget is taken as a copy.
    gboolean adopted = TRUE;
    EXPECT_TRUE(take_handed(early, ids[1], taken[ids[1]], &adopted));
    EXPECT_FALSE(adopted);
    EXPECT_TRUE(take(2));
    EXPECT_FALSE(take(3));
    EXPECT_FALSE(take(4));
    EXPECT_TRUE(take(0));  // held already
    ASSERT_TRUE(run_until([&] { return requests("PUT", "/block/") >= 3; }));
    EXPECT_TRUE(run_until([&] { return take(3); }));
    EXPECT_EQ(early_upload_settle(early, NULL, NULL), 0);
    EXPECT_EQ(early_upload_finish(early), 4);
    EXPECT_TRUE(kept.blocks.empty());
    EXPECT_EQ(requests("PUT", "/block/"), 4);
    EXPECT_EQ(requests("PUT", ("/block/" + ids[4]).c_str()), 0);
}

// A block whose buffer alone is past the budget is copied, and the copy
// is counted at the size of the buffer it holds (a whole number of MiB),
// not at its bytes': the memory held stays within the budget.
TEST_F(TakingFixture, ACopyCountsTheBufferItHolds)
{
    std::string bytes = seeded_random_bytes(3 << 19, 7);  // 1.5 MiB
    unsigned char hash[20];
    char id[41];
    EVP_Digest(bytes.data(), bytes.size(), hash, NULL, EVP_sha1(), NULL);
    drov_bytes_to_hex(hash, 20, id);
    HttpTxUploadArgs a = upload_args();
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    Kept kept;
    gsize budget = bytes.size() + 1000;
    early_upload_hold(early, budget, keep_in_map, &kept);
    // The chunker's buffers are larger than the budget.
    CdcBufPool *pool = early_upload_buffers(early);
    cdc_buf_release(cdc_buf_get(pool, 8 << 20));
    gboolean adopted = TRUE;
    take_handed(early, id, bytes, &adopted);
    EXPECT_FALSE(adopted);
    EXPECT_LE(cdc_buf_pool_out_bytes(pool), budget);
    EXPECT_EQ(early_upload_settle(early, NULL, NULL), 0);
    early_upload_finish(early);
}

// A large block over the budget waits a short while for room instead of
// going to the store at once. A wait that ends without room sends the
// next blocks to the store at once (a slow server does not hold the
// indexing up block after block), until a taken block settles.
TEST_F(TakingFixture, ALargeBlockWaitsBrieflyForRoom)
{
    std::vector<std::string> ids, bytes;
    for (uint32_t i = 0; i < 3; i++) {
        bytes.push_back(seeded_random_bytes(1 << 20, 40 + i));
        unsigned char hash[20];
        char hex[41];
        EVP_Digest(bytes[i].data(), bytes[i].size(), hash, NULL, EVP_sha1(), NULL);
        drov_bytes_to_hex(hash, 20, hex);
        ids.push_back(hex);
    }
    // The first block settles about a second after it is taken.
    server.add_fault(json_pack("{s:s, s:s, s:f, s:i}", "path", "/check-blocks/", "method",
                               "POST", "delay", 1.0, "times", 1));
    HttpTxUploadArgs a = upload_args();
    EarlyUpload *early = early_upload_start(mgr(), &a);
    ASSERT_NE(early, nullptr);
    Kept kept;
    early_upload_hold(early, (3 << 20) / 2, keep_in_map, &kept);
    auto timed_take = [&](int i, gint64 *usec) {
        gint64 start = g_get_monotonic_time();
        gboolean took = take_copy(early, ids[i], bytes[i]);
        *usec = g_get_monotonic_time() - start;
        return took;
    };
    gint64 waited = 0;
    EXPECT_TRUE(timed_take(0, &waited));
    EXPECT_FALSE(timed_take(1, &waited));
    EXPECT_GE(waited, EARLY_UPLOAD_ROOM_WAIT_USEC - 10 * 1000);
    EXPECT_LT(waited, 900 * 1000) << "the wait is not bounded";
    EXPECT_FALSE(timed_take(2, &waited));
    EXPECT_LT(waited, EARLY_UPLOAD_ROOM_WAIT_USEC / 2) << "a second wait without room";
    // Once the first block settles, a block waits again and finds room.
    ASSERT_TRUE(run_until([&] { return requests("PUT", "/block/") >= 1; }));
    EXPECT_TRUE(run_until([&] { return timed_take(1, &waited); }));
    EXPECT_EQ(early_upload_settle(early, NULL, NULL), 0);
    EXPECT_EQ(early_upload_finish(early), 2);
    EXPECT_TRUE(kept.blocks.empty());
}

}  // namespace
