// Block and object writes, through unnamed files and through the named
// temporary files used where the file system has none: a file appears under
// its name only whole, a stale copy is replaced, and an abandoned write
// leaves nothing anywhere.
#include "store-fixture.h"

#include "common/store/block-mgr.h"
#include "common/store/obj-store.h"
#include "common/store/store-unnamed.h"

namespace {

// Runs the same block and object write tests twice, with the unnamed-file switch on and then off,
// against real files below one data folder. The fixture sets the switch before it creates the
// block manager and the object store, and each test then writes through their API. Results are
// judged from the disk: the bytes at the expected path, and the full set of regular files left
// behind.
const char *kId = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";

class StoreWriteForm : public StoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store_unnamed_set_enabled(GetParam());
        blocks = drov_block_manager_new(data_dir.c_str(), path("tmpfiles").c_str());
        objs = drov_obj_store_new(data_dir.c_str(), "fs");
        ASSERT_NE(blocks, nullptr);
        ASSERT_NE(objs, nullptr);
    }
    void TearDown() override
    {
        drov_block_manager_free(blocks);
        drov_obj_store_free(objs);
        // The switch is set through a free function, outside both managers, so a run with false
        // would otherwise carry over into later tests of the same process.
        store_unnamed_set_enabled(TRUE);
        StoreTest::TearDown();
    }
    std::string block_file() const
    {
        // The id's first two characters name the folder and the rest the file: "aaf4c6..." lies at
        // "aa/f4c6...".
        return path(std::string("storage/blocks/") + kRepo + "/aa/" + (kId + 2));
    }
    std::string obj_file() const
    {
        return path(std::string("storage/fs/") + kRepo + "/aa/" + (kId + 2));
    }
    // Every file below the data folder, stores and temporary folder alike.
    std::set<std::string> files() const
    {
        // Only regular files count, so folders a write created do not disturb the comparisons.
        std::set<std::string> out;
        for (const std::string &p : listing())
            if (g_file_test(p.c_str(), G_FILE_TEST_IS_REGULAR))
                out.insert(p);
        return out;
    }
    // Null until set: TearDown also runs when an assertion in SetUp fails.
    DrovBlockManager *blocks = nullptr;
    DrovObjStore *objs = nullptr;
};

TEST_P(StoreWriteForm, BlockAppearsOnlyWholeAndReplacesAStaleCopy)
{
    BlockHandle *h = drov_block_manager_open_block(blocks, kRepo, 1, kId, BLOCK_WRITE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(drov_block_manager_write_block(blocks, h, "hel", 3), 3);
    EXPECT_FALSE(drov_block_manager_block_exists(blocks, kRepo, 1, kId));
    ASSERT_EQ(drov_block_manager_write_block(blocks, h, "lo", 2), 2);
    ASSERT_EQ(drov_block_manager_close_block(blocks, h), 0);
    // Closing is not enough; the block gets its name only at the commit.
    EXPECT_FALSE(drov_block_manager_block_exists(blocks, kRepo, 1, kId));
    ASSERT_EQ(drov_block_manager_commit_block(blocks, h), 0);
    drov_block_manager_block_handle_free(blocks, h);
    EXPECT_EQ(read_file(block_file()), "hello");

    // What a crash before the data reached the disk can leave: written again.
    write_file(block_file(), "he");
    // The two stale bytes make the file non-empty, so this passes only if the store replaces it
    // instead of accepting what is there.
    ASSERT_EQ(drov_block_manager_store_block(blocks, kRepo, 1, kId, "hello", 5), 0);
    EXPECT_EQ(read_file(block_file()), "hello");
    EXPECT_EQ(files(), std::set<std::string>{block_file()});
}

TEST_P(StoreWriteForm, AbandonedBlockWriteLeavesNothing)
{
    BlockHandle *h = drov_block_manager_open_block(blocks, kRepo, 1, kId, BLOCK_WRITE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(drov_block_manager_write_block(blocks, h, "hello", 5), 5);
    // Closed and freed without a commit, which is what abandons the write.
    drov_block_manager_close_block(blocks, h);
    drov_block_manager_block_handle_free(blocks, h);
    EXPECT_FALSE(drov_block_manager_block_exists(blocks, kRepo, 1, kId));
    EXPECT_TRUE(files().empty());
}

TEST_P(StoreWriteForm, ObjectReplacesAStaleCopyAndLeavesOneFile)
{
    ASSERT_EQ(drov_obj_store_write_obj(objs, kRepo, 1, kId, "abc", 3, FALSE), 0);
    EXPECT_EQ(read_file(obj_file()), "abc");
    write_file(obj_file(), "a");
    ASSERT_EQ(drov_obj_store_write_obj(objs, kRepo, 1, kId, "abc", 3, FALSE), 0);
    EXPECT_EQ(read_file(obj_file()), "abc");
    EXPECT_EQ(files(), std::set<std::string>{obj_file()});
}

// Bool() yields false and true, giving the test names the suffixes "Named" and "Unnamed".
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, StoreWriteForm, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
