// Folder permissions, file sync errors, locked files and the removal of
// deleted stores.
#include "repo-fixture.h"

#include <jansson.h>

#include <atomic>
#include <utility>

#include "http-tx-mgr.h"
#include "mq-mgr.h"
#include "notif-mgr.h"
#include "repo-db.h"
#include "repo-locked-files.h"
#include "repo-perms.h"
#include "repo-sync-errors.h"
#include "repo-threads.h"
#include "lib/repo.h"

namespace {

// These tests write state through the repository manager and read it back by another way: its
// getters, a row count in SQL, the session's message queue, or the same getters after restart(),
// when only what reached the tables is left. Many of them use a library id that was never added,
// since permissions, sync errors, locked files and properties are kept by id alone. The last two
// tests enter through the hook tables that the notification and transfer managers hold, and check
// the effect on the repository manager. Inside a test the steps build on each other, so their
// order matters.
const char *kBookkeepingRepo = "1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e";

// The path is relative to the library and has no leading slash, while the folders of the
// permissions start with one; the lookup has to bring the two forms together.
struct PermCase {
    const char *path;
    bool writable;
};

struct PermTest : RepoFixture, ::testing::WithParamInterface<PermCase> {};

// Both lists are in place before any lookup, so each path is judged against user and group
// permissions together. The lookup runs twice, first on what the update calls left in memory and
// then on what restart() loads.
TEST_P(PermTest, LongestFolderDecidesUserBeforeGroup)
{
    write_tree_file(dir.sub("src/a"), "a");
    add_repo(kBookkeepingRepo, make_commit(kBookkeepingRepo, index_tree(kBookkeepingRepo, "src")), wt_parent + "/lib");
    GList *user = NULL, *group = NULL;
    user = g_list_prepend(user, folder_perm_new("/docs", "rw"));
    user = g_list_prepend(user, folder_perm_new("/docs/private", "r"));
    user = g_list_prepend(user, folder_perm_new("/shared", "r"));
    group = g_list_prepend(group, folder_perm_new("/shared/team", "rw"));
    group = g_list_prepend(group, folder_perm_new("/", "r"));
    ASSERT_EQ(drov_repo_manager_update_folder_perms(mgr(), kBookkeepingRepo, FOLDER_PERM_TYPE_USER, user), 0);
    ASSERT_EQ(drov_repo_manager_update_folder_perms(mgr(), kBookkeepingRepo, FOLDER_PERM_TYPE_GROUP, group),
              0);
    // Both lists are still the caller's after the updates and are freed here, before the first
    // lookup, so that lookup cannot lean on them.
    folder_perm_list_free(user);
    folder_perm_list_free(group);
    EXPECT_EQ((bool)is_path_writable(mgr(), kBookkeepingRepo, FALSE, GetParam().path), GetParam().writable)
        << GetParam().path;
    // The same after a restart, from the tables.
    restart();
    EXPECT_EQ((bool)is_path_writable(mgr(), kBookkeepingRepo, FALSE, GetParam().path), GetParam().writable);
}

// docs/private/a.txt lies in both /docs (rw) and /docs/private (r), and the longer one makes it
// read-only. docs/privateer.txt only shares letters with /docs/private, so /docs decides: folders
// match by whole names. shared/team/a.txt stays read-only because the user's /shared beats the
// group's longer /shared/team. other.txt has no user permission and falls to the group's "/".
INSTANTIATE_TEST_SUITE_P(Paths, PermTest,
                         ::testing::Values(PermCase{"docs/a.txt", true},
                                           PermCase{"docs/private/a.txt", false},
                                           PermCase{"docs/privateer.txt", true},
                                           PermCase{"shared/team/a.txt", false},
                                           PermCase{"other.txt", false}));

TEST_F(RepoFixture, PermissionsFollowSingleChangesAndTheReadOnlyFlag)
{
    // With no folder permission set, the library's read-only flag, the third argument, decides
    // alone.
    EXPECT_TRUE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "a.txt"));
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, TRUE, "a.txt"));
    // The fields point at string literals, so this struct stays on the stack and must never go to
    // folder_perm_list_free.
    FolderPerm perm = {(char *)"/d", (char *)"r"};
    ASSERT_EQ(drov_repo_manager_update_folder_perm(mgr(), kBookkeepingRepo, FOLDER_PERM_TYPE_GROUP, &perm), 0);
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "d/x"));
    perm.permission = (char *)"rw";
    drov_repo_manager_update_folder_perm(mgr(), kBookkeepingRepo, FOLDER_PERM_TYPE_GROUP, &perm);
    // The second update for /d replaces the first, and a folder's "rw" outranks even a read-only
    // library.
    EXPECT_TRUE(is_path_writable(mgr(), kBookkeepingRepo, TRUE, "d/x"));
    // A NULL list means an empty set, not "no change": it drops the group permissions, and the
    // answer falls back to the read-only flag. The count that follows shows that the row went too,
    // not just the entry in memory.
    drov_repo_manager_update_folder_perms(mgr(), kBookkeepingRepo, FOLDER_PERM_TYPE_GROUP, NULL);
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, TRUE, "d/x"));
    EXPECT_EQ(repo_db_get_int64(mgr(), "SELECT COUNT(*) FROM FolderGroupPerms", {}), 0);
    EXPECT_EQ(drov_repo_manager_update_folder_perm(mgr(), kBookkeepingRepo, 2, &perm), -1);

    // -1 stands for a timestamp never stored, which keeps it apart from a stored 0.
    EXPECT_EQ(drov_repo_manager_get_folder_perm_timestamp(mgr(), kBookkeepingRepo), -1);
    drov_repo_manager_update_folder_perm_timestamp(mgr(), kBookkeepingRepo, 1234);
    EXPECT_EQ(drov_repo_manager_get_folder_perm_timestamp(mgr(), kBookkeepingRepo), 1234);
}

// Empties the whole queue, dropping messages of other types as well, so each call counts only what
// was sent since the call before. A second count for another type would find nothing.
int notifications(DrovikSession *s, const char *type)
{
    int n = 0;
    while (json_t *m = drovik_mq_manager_pop(s->mq_mgr)) {
        if (g_strcmp0(json_string_value(json_object_get(m, "type")), type) == 0)
            n++;
        json_decref(m);
    }
    return n;
}

// The five accepted calls give three notifications and two rows. a.txt with 9 is announced once
// for two calls, then a.txt with 4 is a new error and is announced again, but takes over the row
// of the same path. The error without a path is announced once and has a row of its own.
TEST_F(RepoFixture, FileSyncErrorsKeepOneRowAndNotifyOncePerError)
{
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", "a.txt", 9);
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", "a.txt", 9);
    EXPECT_EQ(notifications(s, "sync.error"), 1);
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", "a.txt", 4);
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", NULL, 13);
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", NULL, 13);
    EXPECT_EQ(notifications(s, "sync.error"), 2);
    // Unknown library without a name: dropped.
    send_file_sync_error(mgr(), "2b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e", NULL, "b", 9);
    EXPECT_EQ(notifications(s, "sync.error"), 0);

    GList *errors = drov_repo_manager_get_file_sync_errors(mgr(), 0, 10);
    ASSERT_EQ(g_list_length(errors), 2u);
    // The list comes newest first, so its head is the error sent last, the one without a path. The
    // id is copied out before the list is freed, as the deletion needs it afterwards.
    DrovikFileSyncError *newest = (DrovikFileSyncError *)errors->data;
    g_autofree char *path = NULL;
    int err_id = 0, id = 0;
    g_object_get(newest, "path", &path, "err-id", &err_id, "id", &id, NULL);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(err_id, 13);
    g_list_free_full(errors, g_object_unref);
    EXPECT_EQ(drov_repo_manager_del_file_sync_error_by_id(mgr(), id), 0);
    errors = drov_repo_manager_get_file_sync_errors(mgr(), 0, 10);
    EXPECT_EQ(g_list_length(errors), 1u);
    g_list_free_full(errors, g_object_unref);

    // The announced-errors list stays bounded.
    for (int i = 0; i < REPO_NOTIFIED_ERRORS_MAX + 50; i++)
        send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", ("f" + std::to_string(i)).c_str(), 4);
    // Every path in the loop is new, so each call brings an error not announced before, 50 more
    // than the limit; without a bound the queue would end above it.
    EXPECT_LE(g_queue_get_length(mgr()->sync_errors), (guint)REPO_NOTIFIED_ERRORS_MAX);
}

TEST_F(RepoFixture, LibraryFileSyncErrorsAreClearedByIdOrAll)
{
    const char *other = "3b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e";
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", "a", 39);
    send_file_sync_error(mgr(), kBookkeepingRepo, "Lib", "b", 9);
    send_file_sync_error(mgr(), other, "Other", "c", 39);
    // Asks for at most 10 rows, so the count is right only while a test stores no more than that.
    auto count = [this] {
        GList *errors = drov_repo_manager_get_file_sync_errors(mgr(), 0, 10);
        const guint n = g_list_length(errors);
        g_list_free_full(errors, g_object_unref);
        return n;
    };
    ASSERT_EQ(count(), 3u);
    // An error number removes only this library's rows with that number: "a" goes, while "b" (9)
    // and the other library's 39 stay. -1 below matches every number, yet still only within this
    // library.
    EXPECT_EQ(drov_repo_manager_del_repo_file_sync_errors(mgr(), kBookkeepingRepo, 39), 0);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(drov_repo_manager_del_repo_file_sync_errors(mgr(), kBookkeepingRepo, -1), 0);
    EXPECT_EQ(count(), 1u);  // the other library's error stays
}

TEST_F(RepoFixture, ErrorReportBodyIsJsonAndOffByDefault)
{
    // Quote, backslash and newline must come back unchanged from a real JSON parser, which a body
    // built without escaping would fail. The missing user name is sent as an empty string, not
    // left out.
    g_autofree char *body = sync_error_report_body("https://s/", "b\"lock", "C:\\x\n\"y",
                                                   kBookkeepingRepo, NULL, "dev");
    json_error_t jerr;
    json_t *obj = json_loads(body, 0, &jerr);
    ASSERT_NE(obj, nullptr) << body;
    EXPECT_STREQ(json_string_value(json_object_get(obj, "file_path")), "C:\\x\n\"y");
    EXPECT_STREQ(json_string_value(json_object_get(obj, "user_name")), "");
    json_decref(obj);
    // No endpoint configured: nothing is sent (and nothing blocks).
    gint64 start = g_get_monotonic_time();
    report_sync_error(mgr(), "b", "p", kBookkeepingRepo, "u", "d", "https://192.0.2.1/");
    // The clock counts microseconds, so the limit is one second.
    EXPECT_LT(g_get_monotonic_time() - start, 1000000);
}

TEST_F(RepoFixture, LockedFilesKeepTheirFirstTime)
{
    LockedFileSet *set = drov_repo_manager_load_locked_files(mgr(), kBookkeepingRepo);
    EXPECT_EQ(locked_file_set_add(set, "a.doc", LOCKED_OP_DELETE, 100, NULL), 0);
    // A second add for the same path takes the new operation and file id but keeps the first time,
    // so a.doc ends as an update with time 100, not 200.
    EXPECT_EQ(locked_file_set_add(set, "a.doc", LOCKED_OP_UPDATE, 200, std::string(40, 'a').c_str()),
              0);
    locked_file_set_add(set, "b.doc", LOCKED_OP_DELETE, 5, NULL);
    locked_file_set_free(set);

    // The first set is gone, so this one can hold only what the adds wrote to the database.
    set = drov_repo_manager_load_locked_files(mgr(), kBookkeepingRepo);
    LockedFile *a = locked_file_set_lookup(set, "a.doc");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->operation, LOCKED_OP_UPDATE);
    EXPECT_EQ(a->old_mtime, 100);
    EXPECT_EQ(std::string(a->file_id), std::string(40, 'a'));
    // TRUE removes the row but leaves the entry in this set; the set loaded at the end shows the
    // row is gone. Removing a path that is not there also returns 0.
    EXPECT_EQ(locked_file_set_remove(set, "b.doc", TRUE), 0);
    EXPECT_NE(locked_file_set_lookup(set, "b.doc"), nullptr) << "kept in memory";
    EXPECT_EQ(locked_file_set_remove(set, "nope", FALSE), 0);
    locked_file_set_free(set);
    set = drov_repo_manager_load_locked_files(mgr(), kBookkeepingRepo);
    EXPECT_EQ(locked_file_set_lookup(set, "b.doc"), nullptr);
    locked_file_set_free(set);
}

// The pause hook is a plain function pointer and cannot capture anything, so the pauses are
// collected in a global. A test has to clear it before use.
std::vector<unsigned> g_pauses;
void record_pause(DrovRepoManager *, unsigned int seconds)
{
    g_pauses.push_back(seconds);
}

TEST_F(RepoFixture, CleanupPausesEveryThousandFiles)
{
    std::string store = data + "/deleted_store/blocks/" + kBookkeepingRepo;
    // The 5000 files spread over 256 folders, "00" to "ff", with 19 or 20 in each, so no single
    // folder comes near a thousand and the count has to carry on from folder to folder.
    for (int i = 0; i < 5000; i++) {
        char prefix[3];
        g_snprintf(prefix, sizeof(prefix), "%02x", i % 256);
        write_tree_file(store + "/" + prefix + "/" + std::to_string(i), "");
    }
    // A store's folder may carry a suffix after the library id; it has to go like one named by the
    // id alone.
    write_tree_file(data + "/deleted_store/fs/" + kBookkeepingRepo + "(1)/00/x", "");
    g_pauses.clear();
    // Set before the cleanup runs, or the test would really sleep through the pauses.
    mgr()->sleep_func = record_pause;
    repo_cleanup_deleted_stores(mgr());
    // Four pauses of 5 seconds each: the first number is the length of the vector, the second the
    // value of its elements.
    EXPECT_EQ(g_pauses, std::vector<unsigned>(4, 5));
    EXPECT_FALSE(g_file_test(store.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test((data + "/deleted_store/fs/" + kBookkeepingRepo + "(1)").c_str(),
                             G_FILE_TEST_EXISTS));
    // Only the stores inside are removed; the folder for their type stays.
    EXPECT_TRUE(g_file_test((data + "/deleted_store/blocks").c_str(), G_FILE_TEST_IS_DIR));
}

TEST_F(RepoFixture, EncryptionCheckCutOff)
{
    write_tree_file(dir.sub("src/a"), "a");
    std::string commit = make_commit(kBookkeepingRepo, index_tree(kBookkeepingRepo, "src"));
    add_repo(kBookkeepingRepo, commit, wt_parent + "/lib");
    // The cut-off itself does not count as after it, one second more does, and text that is not
    // wholly a number counts as not after.
    for (auto [value, after] : std::vector<std::pair<const char *, bool>>{
             {"1767225600", false}, {"1767225601", true}, {"17672256x", false}, {"", false}}) {
        drov_repo_manager_store_repo_property(mgr(), kBookkeepingRepo, "repo-creation-timestamp", value);
        EXPECT_EQ((bool)repo_created_after_cutoff(mgr(), kBookkeepingRepo), after) << value;
    }
    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), kBookkeepingRepo);
    repo->encrypted = TRUE;
    repo->enc_version = 2;
    EXPECT_TRUE(drov_repo_enc_key_is_empty(repo));
    // Only the last of the 32 bytes is set, so a check that stopped early would still call the key
    // empty.
    repo->enc_key[31] = 1;  // a real key may start with zero bytes
    EXPECT_FALSE(drov_repo_enc_key_is_empty(repo));
}

// Writes between repo_db_begin and repo_db_end go through the usual helpers
// on the same thread, reach the disk together or not at all, and keep other
// threads' statements out until the end.
TEST_F(RepoFixture, TransactionKeepsOrDropsItsRowsTogether)
{
    write_tree_file(dir.sub("src/a"), "a");
    add_repo(kBookkeepingRepo, make_commit(kBookkeepingRepo, index_tree(kBookkeepingRepo, "src")), wt_parent + "/lib");
    // A missing property comes back as NULL, from which a std::string must not be built.
    auto prop = [&](const char *key) {
        g_autofree char *v = drov_repo_manager_get_repo_property(mgr(), kBookkeepingRepo, key);
        return std::string(v ? v : "<none>");
    };
    ASSERT_EQ(repo_db_begin(mgr()), 0);
    // The refused begin leaves the first transaction open, so the writes that follow still belong
    // to it.
    EXPECT_EQ(repo_db_begin(mgr()), -1);  // no nesting
    drov_repo_manager_set_repo_property(mgr(), kBookkeepingRepo, "username", "a");
    drov_repo_manager_set_repo_property(mgr(), kBookkeepingRepo, "remote-head", "b");
    EXPECT_EQ(prop("username"), "a");  // read inside the transaction
    // FALSE rolls back, and -1 is the answer expected for it, not a sign that the rollback failed.
    EXPECT_EQ(repo_db_end(mgr(), FALSE), -1);
    EXPECT_EQ(prop("username"), "<none>");
    EXPECT_EQ(prop("remote-head"), "<none>");

    ASSERT_EQ(repo_db_begin(mgr()), 0);
    drov_repo_manager_set_repo_property(mgr(), kBookkeepingRepo, "username", "c");
    // Another thread's write waits for the end.
    std::atomic<bool> written{false};
    // The thread gets pointers to locals of this test, which is why it must be joined before they
    // go out of scope.
    std::pair<RepoFixture *, std::atomic<bool> *> arg(this, &written);
    GThread *other = g_thread_new("other", [](gpointer data) -> gpointer {
        auto *f = static_cast<std::pair<RepoFixture *, std::atomic<bool> *> *>(data);
        drov_repo_manager_set_repo_property(f->first->mgr(), kBookkeepingRepo, "local-head", "d");
        *f->second = true;
        return NULL;
    }, &arg);
    g_usleep(50000);  // time for a write that does not wait to happen
    EXPECT_FALSE(written);
    // The end has to come before the join: the other thread waits for the transaction, so joining
    // first would hang both.
    EXPECT_EQ(repo_db_end(mgr(), TRUE), 0);
    g_thread_join(other);
    EXPECT_TRUE(written);
    // After a restart both values come from the disk, the transaction's own and the one that
    // waited for it.
    restart();
    EXPECT_EQ(prop("username"), "c");
    EXPECT_EQ(prop("local-head"), "d");
}

}  // namespace

// The notification client reaches the library through the session's hooks.
TEST_F(RepoFixture, NotificationHooksActOnTheLibrary)
{
    write_tree_file(dir.sub("src/a"), "a");
    DrovRepo *repo = add_repo(kBookkeepingRepo, make_commit(kBookkeepingRepo, index_tree(kBookkeepingRepo, "src")), wt_parent + "/lib");
    NotifHooks *h = &s->notif_mgr->hooks;
    // A hook that was not set stops the test here, instead of crashing it at the first call
    // through a null pointer.
    ASSERT_TRUE(h->repo_exists && h->server_is_pro && h->repo_email && h->set_folder_perm &&
                h->remove_folder_perm && h->reset_jwt_token_time);
    EXPECT_TRUE(h->repo_exists(h->data, kBookkeepingRepo));
    EXPECT_FALSE(h->repo_exists(h->data, "2b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e"));

    // The library's URL ends in a slash and the server property is stored without one; the hook
    // has to find the property all the same.
    drov_repo_manager_set_repo_property(mgr(), kBookkeepingRepo, "server-url", "https://srv.example/");
    EXPECT_FALSE(h->server_is_pro(h->data, kBookkeepingRepo));
    drov_repo_manager_set_server_property(mgr(), "https://srv.example", "is_pro", "True");
    EXPECT_TRUE(h->server_is_pro(h->data, kBookkeepingRepo));

    drov_repo_manager_set_repo_email(mgr(), repo, "me@example.org");
    g_autofree char *email = h->repo_email(h->data, kBookkeepingRepo);
    EXPECT_STREQ(email, "me@example.org");

    // The hook gets only the id, yet must change the very object that add_repo returned, since the
    // test reads the field through that pointer.
    repo->jwt_token_time = 99;
    h->reset_jwt_token_time(h->data, kBookkeepingRepo);
    EXPECT_EQ(repo->jwt_token_time, 0);

    // An event removing a folder with an empty path removes nothing.
    h->set_folder_perm(h->data, kBookkeepingRepo, "/d", "r", FALSE);
    // /e is set with the other value of the last argument and is never removed, so it shows at the
    // end that removing /d took nothing else.
    h->set_folder_perm(h->data, kBookkeepingRepo, "/e", "r", TRUE);
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "d/x"));
    h->remove_folder_perm(h->data, kBookkeepingRepo, "", "r", FALSE);
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "d/x"));
    h->remove_folder_perm(h->data, kBookkeepingRepo, "/d", "r", FALSE);
    EXPECT_TRUE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "d/x"));
    EXPECT_FALSE(is_path_writable(mgr(), kBookkeepingRepo, FALSE, "e/x"));
}

// A transfer's questions about libraries reach the repository manager.
TEST_F(RepoFixture, TransferHooksActOnTheLibrary)
{
    HttpTxHooks *h = &s->http_tx_mgr->hooks;
    ASSERT_TRUE(h->repo_exists && h->set_repo_property && h->add_file_sync_error);
    // The library is not added here: the hook says so, and a property can still be stored for its
    // id.
    EXPECT_FALSE(h->repo_exists(h->data, kBookkeepingRepo));
    h->set_repo_property(h->data, kBookkeepingRepo, "download-head", "c1");
    g_autofree char *head =
        drov_repo_manager_get_repo_property(mgr(), kBookkeepingRepo, "download-head");
    EXPECT_STREQ(head, "c1");
}
