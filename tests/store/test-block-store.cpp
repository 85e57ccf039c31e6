#include "store-fixture.h"

#include "common/store/block-mgr.h"

#include <string.h>
#include <vector>

namespace {

const char *kHelloId = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";  // sha1("hello")

class BlockStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        mgr = drov_block_manager_new(data_dir.c_str(), path("tmpfiles").c_str());
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override
    {
        drov_block_manager_free(mgr);
        StoreTest::TearDown();
    }
    std::string block_file(const char *store, const char *id) const
    {
        return path(std::string("storage/blocks/") + store + "/" +
                    std::string(id, 2) + "/" + (id + 2));
    }
    std::string read_block(const char *id)
    {
        BlockHandle *h = drov_block_manager_open_block(mgr, kRepo, 1, id, BLOCK_READ);
        if (!h)
            return "<none>";
        std::string out;
        char buf[3];
        int n;
        while ((n = drov_block_manager_read_block(mgr, h, buf, sizeof(buf))) > 0)
            out.append(buf, n);
        drov_block_manager_close_block(mgr, h);
        drov_block_manager_block_handle_free(mgr, h);
        return out;
    }
    DrovBlockManager *mgr = nullptr;
};

TEST_F(BlockStoreTest, WriteCommitReadBack)
{
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5), 0);
    EXPECT_EQ(read_file(block_file(kRepo, kHelloId)), "hello");
    EXPECT_EQ(read_block(kHelloId), "hello");
    EXPECT_TRUE(drov_block_manager_block_exists(mgr, kRepo, 1, kHelloId));
    BlockMetadata *md = drov_block_manager_stat_block(mgr, kRepo, 1, kHelloId);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->size, 5u);
    EXPECT_STREQ(md->id, kHelloId);
    g_free(md);
    // Committing the same block again replaces it and it stays readable.
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5), 0);
    EXPECT_EQ(read_block(kHelloId), "hello");
    // No temporary file is left behind.
    GDir *tmp = g_dir_open(path("tmpfiles").c_str(), 0, NULL);
    EXPECT_EQ(g_dir_read_name(tmp), nullptr);
    g_dir_close(tmp);
}

TEST_F(BlockStoreTest, ReadHandleCannotCommitAndUnfinishedWriteLeavesNothing)
{
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5), 0);
    BlockHandle *h = drov_block_manager_open_block(mgr, kRepo, 1, kHelloId, BLOCK_READ);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drov_block_manager_commit_block(mgr, h), -1);
    char buf[8];
    EXPECT_EQ(drov_block_manager_read_block(mgr, h, buf, sizeof(buf)), 5);
    EXPECT_EQ(drov_block_manager_rewind_block(mgr, h), 0);
    EXPECT_EQ(drov_block_manager_read_block(mgr, h, buf, 2), 2);
    drov_block_manager_close_block(mgr, h);
    drov_block_manager_block_handle_free(mgr, h);

    const char *other = "1111111111111111111111111111111111111111";
    h = drov_block_manager_open_block(mgr, kRepo, 1, other, BLOCK_WRITE);
    ASSERT_NE(h, nullptr);
    drov_block_manager_write_block(mgr, h, "xx", 2);
    drov_block_manager_close_block(mgr, h);
    drov_block_manager_block_handle_free(mgr, h);
    EXPECT_FALSE(drov_block_manager_block_exists(mgr, kRepo, 1, other));
    GDir *tmp = g_dir_open(path("tmpfiles").c_str(), 0, NULL);
    EXPECT_EQ(g_dir_read_name(tmp), nullptr);
    g_dir_close(tmp);
}

TEST_F(BlockStoreTest, InvalidIdsAreRefusedWithoutTouchingTheDisk)
{
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5), 0);
    auto before = listing();
    struct Case {
        const char *store;
        const char *id;
    } cases[] = {
        {kRepo, "AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D"},
        {kRepo, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434"},
        {kRepo, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434da"},
        {kRepo, kEscapeId},
        {kRepo, NULL},
        {kEscapeStore, kHelloId},
        {"not-a-uuid", kHelloId},
        {NULL, kHelloId},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.store ? c.store : "NULL") + " " + (c.id ? c.id : "NULL"));
        EXPECT_EQ(drov_block_manager_open_block(mgr, c.store, 1, c.id, BLOCK_READ), nullptr);
        EXPECT_EQ(drov_block_manager_open_block(mgr, c.store, 1, c.id, BLOCK_WRITE), nullptr);
        EXPECT_FALSE(drov_block_manager_block_exists(mgr, c.store, 1, c.id));
        EXPECT_EQ(drov_block_manager_stat_block(mgr, c.store, 1, c.id), nullptr);
        EXPECT_EQ(drov_block_manager_remove_block(mgr, c.store, 1, c.id), -1);
        gboolean io_error = FALSE;
        EXPECT_FALSE(drov_block_manager_verify_block(mgr, c.store, 1, c.id, &io_error));
        EXPECT_TRUE(io_error);
        EXPECT_EQ(drov_block_manager_copy_block(mgr, c.store, 1, kRepo2, 1, c.id), -1);
    }
    EXPECT_EQ(drov_block_manager_remove_store(mgr, kEscapeStore), -1);
    EXPECT_EQ(drov_block_manager_remove_store(mgr, ".."), -1);
    EXPECT_EQ(drov_block_manager_foreach_block(mgr, "..", 1, nullptr, nullptr), -1);
    EXPECT_EQ(before, listing());
    EXPECT_TRUE(outside_untouched());
    EXPECT_TRUE(drov_block_manager_block_exists(mgr, kRepo, 1, kHelloId));
}

gboolean collect(const char *, int, const char *id, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(id);
    return TRUE;
}

gboolean stop_at_first(const char *, int, const char *, void *data)
{
    ++*static_cast<int *>(data);
    return FALSE;
}

TEST_F(BlockStoreTest, ForeachCountCopyAndRemoveStore)
{
    std::vector<std::string> ids;
    EXPECT_EQ(drov_block_manager_foreach_block(mgr, kRepo, 1, collect, &ids), 0);
    EXPECT_TRUE(ids.empty());

    const char *second = "f572d396fae9206628714fb2ce00f72e94f2258f";  // sha1("hello\n")
    drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5);
    drov_block_manager_store_block(mgr, kRepo, 1, second, "hello\n", 6);
    EXPECT_EQ(drov_block_manager_get_block_number(mgr, kRepo, 1), 2);
    int calls = 0;
    drov_block_manager_foreach_block(mgr, kRepo, 1, stop_at_first, &calls);
    EXPECT_EQ(calls, 1);

    auto before = listing();
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1,
                                            "0000000000000000000000000000000000000000"), 0);
    EXPECT_EQ(before, listing());
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1, kHelloId), 0);
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1, kHelloId), 0);
    EXPECT_EQ(read_file(block_file(kRepo2, kHelloId)), "hello");

    EXPECT_EQ(drov_block_manager_remove_store(mgr, kRepo), 0);
    EXPECT_FALSE(g_file_test(path(std::string("storage/blocks/") + kRepo).c_str(),
                             G_FILE_TEST_EXISTS));
    EXPECT_EQ(read_file(block_file(kRepo2, kHelloId)), "hello");
}

TEST_F(BlockStoreTest, VerifyFindsAlteredAndMissingBlocks)
{
    drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5);
    gboolean io_error = TRUE;
    EXPECT_TRUE(drov_block_manager_verify_block(mgr, kRepo, 1, kHelloId, &io_error));
    EXPECT_FALSE(io_error);
    write_file(block_file(kRepo, kHelloId), "hellp");
    EXPECT_FALSE(drov_block_manager_verify_block(mgr, kRepo, 1, kHelloId, &io_error));
    EXPECT_FALSE(io_error);
    drov_block_manager_remove_block(mgr, kRepo, 1, kHelloId);
    EXPECT_FALSE(drov_block_manager_verify_block(mgr, kRepo, 1, kHelloId, &io_error));
    EXPECT_TRUE(io_error);
}

TEST_F(BlockStoreTest, EmptyBlockFileCountsAsMissing)
{
    drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5);
    write_file(block_file(kRepo, kHelloId), "");
    EXPECT_FALSE(drov_block_manager_block_exists(mgr, kRepo, 1, kHelloId));
}

}  // namespace
