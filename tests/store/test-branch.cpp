/*
 * Runs the branch manager against an SQLite store, checking what callers see through its return
 * codes and lookups. The fixture opens one manager on the test's data directory and frees it
 * before the base teardown. Tests write through add and read through get, which release their own
 * branch references and reduce a lookup to a string that can be compared.
 */
#include "store-fixture.h"

#include "common/store/branch.h"

namespace {

const std::string kC1(40, 'a'), kC2(40, 'b');

class BranchTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        mgr = drov_branch_manager_new(data_dir.c_str());
        ASSERT_EQ(drov_branch_manager_init(mgr), 0);
    }
    void TearDown() override
    {
        drov_branch_manager_free(mgr);
        StoreTest::TearDown();
    }
    int add(const char *name, const std::string &commit, const char *repo = kRepo)
    {
        DrovBranch *b = drov_branch_new(name, repo, commit.c_str());
        int ret = drov_branch_manager_add_branch(mgr, b);
        drov_branch_unref(b);
        return ret;
    }
    std::string get(const char *name)
    {
        DrovBranch *b = drov_branch_manager_get_branch(mgr, kRepo, name);
        // Cannot be mistaken for a found branch, whose result has a colon between name and commit.
        if (!b)
            return "<none>";
        std::string s = std::string(b->name) + ":" + b->commit_id;
        drov_branch_unref(b);
        return s;
    }
    DrovBranchManager *mgr = nullptr;
};

TEST_F(BranchTest, AddTwiceKeepsOneRow)
{
    ASSERT_EQ(add("local", kC1), 0);
    ASSERT_EQ(add("local", kC2), 0);
    GList *list = drov_branch_manager_get_branch_list(mgr, kRepo);
    ASSERT_EQ(g_list_length(list), 1u);
    EXPECT_STREQ(static_cast<DrovBranch *>(list->data)->commit_id, kC2.c_str());
    drov_branch_list_free(list);
    EXPECT_EQ(drov_branch_manager_get_branch_list(mgr, kRepo2), nullptr);
}

TEST_F(BranchTest, FetchHeadPrefersLocal)
{
    EXPECT_EQ(get("fetch_head"), "<none>");
    add("master", kC1);
    // No branch called fetch_head was added: the lookup resolves to master until local exists, and
    // the result carries the resolved name.
    EXPECT_EQ(get("fetch_head"), "master:" + kC1);
    add("local", kC2);
    EXPECT_EQ(get("fetch_head"), "local:" + kC2);
    EXPECT_EQ(get("master"), "master:" + kC1);
}

TEST_F(BranchTest, UpdateDeleteAndQuotedNames)
{
    // The quote would end an SQL string literal, so this name survives the round trip only if it
    // is handled as data.
    const char *odd = "it's'; DROP TABLE Branch; --";
    add(odd, kC1);
    DrovBranch *b = drov_branch_new(odd, kRepo, kC2.c_str());
    EXPECT_EQ(drov_branch_manager_update_branch(mgr, b), 0);
    drov_branch_unref(b);
    EXPECT_EQ(get(odd), std::string(odd) + ":" + kC2);
    EXPECT_TRUE(drov_branch_manager_branch_exists(mgr, kRepo, odd));
    // Deleting an absent branch counts as success.
    EXPECT_EQ(drov_branch_manager_del_branch(mgr, kRepo, "nope"), 0);
    EXPECT_EQ(drov_branch_manager_del_branch(mgr, kRepo, odd), 0);
    EXPECT_FALSE(drov_branch_manager_branch_exists(mgr, kRepo, odd));
}

TEST_F(BranchTest, WriteFailureIsReported)
{
    add("local", kC1);
    // With the table gone, later writes fail inside SQLite and must return -1.
    sqlite3_exec(mgr->db, "DROP TABLE Branch", NULL, NULL, NULL);
    EXPECT_EQ(add("local", kC2), -1);
    DrovBranch *b = drov_branch_new("local", kRepo, kC2.c_str());
    EXPECT_EQ(drov_branch_manager_update_branch(mgr, b), -1);
    drov_branch_unref(b);
}

}  // namespace
