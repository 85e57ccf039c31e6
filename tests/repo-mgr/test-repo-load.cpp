// Libraries as they are found in repo.db at start, and which stores the
// start job moves aside.
#include "repo-fixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/store/branch.h"
#include "repo-db.h"
#include "repo-patch-journal.h"
#include "session-config.h"
#include "session-managers.h"

namespace {

// Puts libraries into a chosen state on disk and in repo.db, then checks what the session loads,
// keeps or moves aside. In the parameterised test the order matters: the state is damaged first,
// then the session restarts, then the stores are tidied, and only then are the cache, the Repo row
// and the store folders compared with the row. The other tests take one behaviour each: a failing
// preparation, an unusable clone database, stored properties, names for moved stores and recovery
// of a half-written file. They share the fixture's session, data folder and worktree parent.
const char *kLoadRepo = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
const char *kStranger = "0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a50";

enum Setup { NORMAL, MASTER_ONLY, UNKNOWN_BRANCH, DELETED, NO_WORKTREE, NO_WORKTREE_ALLOWED };

// Loading and keeping are separate outcomes: unknown_branch stays out of the cache, yet its row
// and store must survive, whereas deleted loses all of them.
struct LoadCase {
    const char *name;
    Setup setup;
    bool loaded;      // in the cache after a restart
    bool has_head;
    bool row_kept;    // Repo row still there
    bool store_kept;  // storage/commits/<id> after the start job
};

struct LoadTest : RepoFixture, ::testing::WithParamInterface<LoadCase> {
    bool store_exists(const char *id)
    {
        return g_file_test((data + "/storage/commits/" + id).c_str(), G_FILE_TEST_IS_DIR);
    }
};

TEST_P(LoadTest, LoadsKeepsOrRemoves)
{
    const LoadCase &c = GetParam();
    write_tree_file(dir.sub("src/a.txt"), "alpha");
    std::string root = index_tree(kLoadRepo, "src");
    std::string commit = make_commit(kLoadRepo, root, "", "Photos");
    std::string wt = wt_parent + "/Photos";
    add_repo(kLoadRepo, commit, wt);
    // A store of a library this daemon never knew.
    make_commit(kStranger, root);

    switch (c.setup) {
    case NORMAL:
        break;
    case MASTER_ONLY:
        repo_db_exec(mgr(), "DELETE FROM RepoBranch WHERE repo_id=?", {kLoadRepo});
        break;
    case UNKNOWN_BRANCH:
        repo_db_exec(mgr(), "UPDATE RepoBranch SET branch_name='gone' WHERE repo_id=?", {kLoadRepo});
        break;
    case DELETED:
        repo_db_exec(mgr(), "INSERT INTO DeletedRepo VALUES (?)", {kLoadRepo});
        break;
    case NO_WORKTREE_ALLOWED:
        // The setting is made before the restart and has to be in force during the load that
        // follows, or the library would be dropped as in NO_WORKTREE.
        drovik_session_config_set_allow_invalid_worktree(s, TRUE);
        [[fallthrough]];
    case NO_WORKTREE:
        // g_rmdir removes only an empty folder, so the setup must not put files into the worktree.
        g_rmdir(wt.c_str());
        break;
    }
    restart();
    // Called directly, so the store checks below need not wait for a background job.
    drovik_session_tidy_stores(s);

    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), kLoadRepo);
    EXPECT_EQ(repo != nullptr, c.loaded);
    if (repo) {
        EXPECT_STREQ(repo->name, "Photos");
        EXPECT_EQ(repo->head != nullptr, c.has_head);
        EXPECT_EQ(repo->worktree_invalid, c.setup == NO_WORKTREE_ALLOWED);
        // This holds for master_only too: without a head the library must still know its root.
        EXPECT_STREQ(repo->root_id, root.c_str());
    }
    EXPECT_EQ(drov_repo_manager_repo_row_exists(mgr(), kLoadRepo), c.row_kept);
    EXPECT_EQ(store_exists(kLoadRepo), c.store_kept);
    // The stranger's store is checked in every row. It has to leave storage and turn up under
    // deleted_store, so it is moved and not erased.
    EXPECT_FALSE(store_exists(kStranger));
    EXPECT_TRUE(g_file_test((data + "/deleted_store/commits/" + kStranger).c_str(),
                            G_FILE_TEST_IS_DIR));
}

INSTANTIATE_TEST_SUITE_P(
    Start, LoadTest,
    ::testing::Values(LoadCase{"normal", NORMAL, true, true, true, true},
                      LoadCase{"master_only", MASTER_ONLY, true, false, true, true},
                      LoadCase{"unknown_branch", UNKNOWN_BRANCH, false, false, true, true},
                      LoadCase{"deleted", DELETED, false, false, false, false},
                      LoadCase{"no_worktree", NO_WORKTREE, false, false, false, false},
                      LoadCase{"no_worktree_allowed", NO_WORKTREE_ALLOWED, true, true, true,
                               true}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return info.param.name; });

TEST_F(RepoFixture, UnreadableRepoDbStopsThePreparation)
{
    drovik_session_close(s);
    g_object_unref(s);
    s = nullptr;
    // A folder where the database should be cannot be opened.
    std::string db = data + "/repo.db";
    // The file has to go first, because g_mkdir fails when the name is already taken.
    g_unlink(db.c_str());
    g_mkdir(db.c_str(), 0700);
    DrovikSession *session = drovik_session_new(data.c_str(), wt_parent.c_str(), config.c_str());
    ASSERT_NE(session, nullptr);
    drovik = session;
    EXPECT_EQ(drovik_session_prepare(session), -1);
    // A session whose preparation failed is still closed and released by its owner, and the global
    // is cleared afterwards so that it does not dangle.
    drovik_session_close(session);
    g_object_unref(session);
    drovik = nullptr;
}

TEST_F(RepoFixture, BusyCloneDatabaseMovesNoStore)
{
    make_commit(kStranger, std::string(40, '0'));
    std::string clone_db = data + "/clone.db";
    // With clone.db unusable, even a store that has no Repo row must stay where it is, although
    // LoadsKeepsOrRemoves sees the same kind of store moved.
    write_tree_file(clone_db, "this is not a database");
    drovik_session_tidy_stores(s);
    EXPECT_TRUE(g_file_test((data + "/storage/commits/" + kStranger).c_str(), G_FILE_TEST_IS_DIR));
}

TEST_F(RepoFixture, PropertiesTokensAndServerAddresses)
{
    write_tree_file(dir.sub("src/a.txt"), "alpha");
    std::string commit = make_commit(kLoadRepo, index_tree(kLoadRepo, "src"));
    DrovRepo *repo = add_repo(kLoadRepo, commit, wt_parent + "/lib");

    // Keys are values too: quotes and SQL stay text.
    const char *key = "k'); DROP TABLE Repo; --";
    EXPECT_EQ(drov_repo_manager_set_repo_property(mgr(), kLoadRepo, key, "v1"), 0);
    EXPECT_EQ(drov_repo_manager_set_repo_property(mgr(), kLoadRepo, key, "v2"), 0);
    g_autofree char *v = drov_repo_manager_get_repo_property(mgr(), kLoadRepo, key);
    EXPECT_STREQ(v, "v2");
    // The second set replaces the first, so one row remains for the key.
    EXPECT_EQ(repo_db_get_int64(mgr(), "SELECT COUNT(*) FROM RepoProperty WHERE key=?", {key}),
              1);

    drov_repo_manager_set_repo_property(mgr(), kLoadRepo, "server-url", "https://a.example//");
    // However many slashes end the address, here two, the library keeps one.
    EXPECT_STREQ(repo->server_url, "https://a.example/");
    drov_repo_manager_set_server_property(mgr(), "https://a.example/", "is_pro", "TRUE");
    EXPECT_TRUE(drov_repo_manager_server_is_pro(mgr(), "https://a.example"));
    g_autofree char *slash =
        drov_repo_manager_get_server_property(mgr(), "https://a.example/", "is_pro");
    // The value was set with the trailing slash and is found without it, so reading back with the
    // very string used for the set yields nothing.
    EXPECT_EQ(slash, nullptr);

    // Before the start job has run, auto-sync changes nothing.
    EXPECT_EQ(drov_repo_manager_set_repo_property(mgr(), kLoadRepo, "auto-sync", "false"), 0);
    EXPECT_TRUE(repo->auto_sync);
    g_atomic_int_set(&s->started, 1);
    // Once started is set, the value takes effect at once, and "yes" does not count as on.
    EXPECT_EQ(drov_repo_manager_set_repo_property(mgr(), kLoadRepo, "auto-sync", "yes"), 0);
    EXPECT_FALSE(repo->auto_sync);

    drov_repo_manager_set_repo_token(mgr(), repo, "tok");
    drov_repo_manager_remove_repo_token(mgr(), repo);
    g_autofree char *token = drov_repo_manager_get_repo_property(mgr(), kLoadRepo, "token");
    EXPECT_EQ(token, nullptr);
    EXPECT_EQ(repo->token, nullptr);

    // Ids that are not UUIDs are refused before any lookup or store.
    const char *bad = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5'";
    EXPECT_EQ(drov_repo_manager_get_repo(mgr(), bad), nullptr);
    EXPECT_EQ(drov_repo_manager_store_repo_property(mgr(), bad, "k", "v"), -1);
}

TEST_F(RepoFixture, MovingAStoreAsideTakesTheFirstFreeName)
{
    make_commit(kStranger, std::string(40, '0'));
    std::string deleted = data + "/deleted_store/commits/";
    g_mkdir_with_parents((deleted + kStranger).c_str(), 0700);
    for (int n = 1; n <= 8; n++)
        g_mkdir((deleted + kStranger + "(" + std::to_string(n) + ")").c_str(), 0700);
    // The plain name and (1) to (8) are taken, which leaves (9) as the first free one.
    drov_repo_manager_move_repo_store(mgr(), "commits", kStranger);
    EXPECT_TRUE(g_file_test((deleted + kStranger + "(9)").c_str(), G_FILE_TEST_IS_DIR));
    make_commit(kStranger, std::string(40, '1'));
    // Now (9) is taken as well. With no name left the store stays in storage, and nothing already
    // set aside is overwritten.
    drov_repo_manager_move_repo_store(mgr(), "commits", kStranger);
    EXPECT_TRUE(g_file_test((data + "/storage/commits/" + kStranger).c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace

// A file a stopped daemon left half updated in place is the old version
// again before the restarted daemon reads any worktree.
TEST_F(RepoFixture, AFileLeftHalfUpdatedIsTheOldVersionAfterARestart)
{
    std::string path = wt_parent + "/big.bin";
    std::string old(1 << 20, 'o'), fresh = old;
    // Bytes 4096 to 12287 become 'n' and the size stays the same, so one range describes the whole
    // change.
    fresh.replace(4096, 8192, std::string(8192, 'n'));
    write_tree_file(path, old);
    int stage = memfd_create("stage", 0), fd = open(path.c_str(), O_RDWR);
    ASSERT_EQ(pwrite(stage, fresh.data(), fresh.size(), 0), (ssize_t)fresh.size());
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    RepoPatchRange range = {4096, 8192};
    g_autofree char *dir = drov_repo_manager_patch_journal_dir(mgr());
    // The journal must be written while the file still holds its old bytes, since the restart has
    // to bring them back.
    g_autofree char *journal = repo_patch_journal_write(dir, path.c_str(), fd, &st, &range, 1, stage);
    ASSERT_NE(journal, nullptr);
    // Writes 3000 of the 8192 bytes, so the file is new up to byte 7095 and old after it, like an
    // update cut short.
    ASSERT_EQ(pwrite(fd, fresh.data() + 4096, 3000, 4096), 3000);
    close(fd);
    close(stage);

    restart();
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 1 MiB.
    EXPECT_TRUE(read_file(path) == old);
    // A journal left behind could be applied again at a later start and undo newer content.
    EXPECT_FALSE(g_file_test(journal, G_FILE_TEST_EXISTS));
}
