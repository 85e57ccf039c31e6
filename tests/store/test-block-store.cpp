/*
 * Tests the block manager on a real folder: single and batched writes, handle and small reads,
 * listing, copying, verifying and removing. The fixture creates the manager once the data folder
 * exists and frees it before the folder is deleted. block_file() works out where a block has to
 * lie, so tests can inspect, spoil or replace the file behind the manager's back, while
 * read_block() goes through the manager's own handles. Tests of refused calls compare the folder's
 * listing before and after, since a right return value does not prove that the disk was left
 * alone.
 */
#include "store-fixture.h"

#include "common/store/block-mgr.h"
#include "common/store/obj-batch.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <vector>

namespace {

// Has to be the true hash for the verify test, which compares it with the stored bytes. Plain
// writes do not check this: other tests store "x" under made-up ids.
const char *kHelloId = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";  // sha1("hello")

class BlockStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The temporary folder lies inside the data folder, so listing() also shows temporary
        // files left behind.
        mgr = drov_block_manager_new(data_dir.c_str(), path("tmpfiles").c_str());
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override
    {
        drov_block_manager_free(mgr);
        StoreTest::TearDown();
    }
    // The id's first two characters name a fan-out folder and the rest the file: "aaf4c6..." lies
    // at storage/blocks/<store>/aa/f4c6.... The id needs at least two characters.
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
        // Smaller than the test blocks on purpose, so reading takes several calls: "hello" arrives
        // as 3 bytes, then 2, then 0 ends the loop. A read error ends it too and shows as a text
        // that does not match.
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
    // g_dir_read_name leaves out "." and "..", so NULL on the first call means the folder is
    // empty.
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
    // The refused commit must not spoil the handle: all 5 bytes can still be read.
    EXPECT_EQ(drov_block_manager_read_block(mgr, h, buf, sizeof(buf)), 5);
    // The read before went to the end of the block, so without the rewind the next one would give
    // 0 and not 2.
    EXPECT_EQ(drov_block_manager_rewind_block(mgr, h), 0);
    EXPECT_EQ(drov_block_manager_read_block(mgr, h, buf, 2), 2);
    drov_block_manager_close_block(mgr, h);
    drov_block_manager_block_handle_free(mgr, h);

    const char *other = "1111111111111111111111111111111111111111";
    h = drov_block_manager_open_block(mgr, kRepo, 1, other, BLOCK_WRITE);
    ASSERT_NE(h, nullptr);
    drov_block_manager_write_block(mgr, h, "xx", 2);
    // Closed and freed without a commit: the block must not appear under its name, and its
    // temporary file must be gone.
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
    // Ids in upper case, with 39 and with 41 digits, one that climbs out, and NULL; then bad store
    // ids with a good block id. kEscapeId is exactly 40 characters long (12 + 8 + 20), so its
    // length does not give it away.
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
        // NULL is replaced by a word because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.store ? c.store : "NULL") + " " + (c.id ? c.id : "NULL"));
        EXPECT_EQ(drov_block_manager_open_block(mgr, c.store, 1, c.id, BLOCK_READ), nullptr);
        EXPECT_EQ(drov_block_manager_open_block(mgr, c.store, 1, c.id, BLOCK_WRITE), nullptr);
        EXPECT_FALSE(drov_block_manager_block_exists(mgr, c.store, 1, c.id));
        EXPECT_EQ(drov_block_manager_stat_block(mgr, c.store, 1, c.id), nullptr);
        EXPECT_EQ(drov_block_manager_remove_block(mgr, c.store, 1, c.id), -1);
        // Reset for each case, so that TRUE afterwards comes from this call. It marks a block that
        // could not be checked, as opposed to one whose bytes are wrong.
        gboolean io_error = FALSE;
        EXPECT_FALSE(drov_block_manager_verify_block(mgr, c.store, 1, c.id, &io_error));
        EXPECT_TRUE(io_error);
        EXPECT_EQ(drov_block_manager_copy_block(mgr, c.store, 1, kRepo2, 1, c.id), -1);
    }
    // Joined unchecked, storage/blocks/../../../outside is the folder beside the data folder, and
    // ".." is storage itself, so a removal would take far more than one store.
    EXPECT_EQ(drov_block_manager_remove_store(mgr, kEscapeStore), -1);
    EXPECT_EQ(drov_block_manager_remove_store(mgr, ".."), -1);
    EXPECT_EQ(drov_block_manager_foreach_block(mgr, "..", 1, nullptr, nullptr), -1);
    EXPECT_EQ(before, listing());
    EXPECT_TRUE(outside_untouched());
    EXPECT_TRUE(drov_block_manager_block_exists(mgr, kRepo, 1, kHelloId));
}

// A small block is read whole by its name in the store's folder, or not at
// all: one of the read's size or more, an empty leftover of a crash, a
// name that is not a block's and a link give -1, and the caller reads it
// the usual way (which tells them apart). Only a library's own folder opens.
TEST_F(BlockStoreTest, SmallBlocksAreReadWholeOrNotAtAll)
{
    // kRepo2 is a valid id, but nothing is stored under it yet: opening a store's folder does not
    // create it.
    for (const char *store : {kEscapeStore, "not-a-uuid", (const char *)NULL, kRepo2})
        EXPECT_EQ(drov_block_manager_open_store_dir(mgr, store), -1) << (store ? store : "NULL");
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5), 0);
    const char *empty = "0000000000000000000000000000000000000001";
    const char *link = "0000000000000000000000000000000000000002";
    // Stored normally first so that the fan-out folder exists, then emptied in place; the link
    // below is prepared the same way.
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, empty, "x", 1), 0);
    write_file(block_file(kRepo, empty), "");
    ASSERT_EQ(drov_block_manager_store_block(mgr, kRepo, 1, link, "x", 1), 0);
    ASSERT_EQ(g_unlink(block_file(kRepo, link).c_str()), 0);
    // The link points to a whole, valid block, so a refusal can only be due to the link itself.
    ASSERT_EQ(symlink(block_file(kRepo, kHelloId).c_str(), block_file(kRepo, link).c_str()), 0);
    int dir = drov_block_manager_open_store_dir(mgr, kRepo);
    ASSERT_GE(dir, 0);
    // The same 5-byte block fits a cap of 6 but not one of 5, since a read that fills the buffer
    // cannot tell whether more follows. Each refusal has its own errno.
    struct Case {
        const char *id;
        int cap, len, err;
    } cases[] = {
        {kHelloId, 6, 5, 0},
        {kHelloId, 5, -1, EFBIG},
        {empty, 6, -1, ENODATA},
        {"0000000000000000000000000000000000000003", 6, -1, ENOENT},
        {link, 6, -1, ELOOP},
        {kEscapeId, 6, -1, EINVAL},
        {"AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D", 6, -1, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.cap));
        char buf[8] = {};
        // Cleared so that a value left by an earlier case cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(drov_block_manager_read_small(dir, c.id, buf, c.cap), c.len);
        if (c.len < 0) {
            EXPECT_EQ(errno, c.err);
        } else {
            EXPECT_EQ(std::string(buf, c.len), "hello");
        }
    }
    close(dir);
    EXPECT_TRUE(outside_untouched());
}

// Callback that copies each id into the vector behind data; TRUE asks for the next block.
gboolean collect(const char *, int, const char *id, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(id);
    return TRUE;
}

// Callback that counts its calls and returns FALSE to end the walk.
gboolean stop_at_first(const char *, int, const char *, void *data)
{
    ++*static_cast<int *>(data);
    return FALSE;
}

TEST_F(BlockStoreTest, ForeachCountCopyAndRemoveStore)
{
    std::vector<std::string> ids;
    // A store without a folder counts as empty: the walk succeeds and makes no calls.
    EXPECT_EQ(drov_block_manager_foreach_block(mgr, kRepo, 1, collect, &ids), 0);
    EXPECT_TRUE(ids.empty());

    const char *second = "f572d396fae9206628714fb2ce00f72e94f2258f";  // sha1("hello\n")
    drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5);
    drov_block_manager_store_block(mgr, kRepo, 1, second, "hello\n", 6);
    EXPECT_EQ(drov_block_manager_get_block_number(mgr, kRepo, 1), 2);
    int calls = 0;
    // Two blocks are stored, so a count of 1 shows that FALSE really stopped the walk.
    drov_block_manager_foreach_block(mgr, kRepo, 1, stop_at_first, &calls);
    EXPECT_EQ(calls, 1);

    auto before = listing();
    // Copying a block the source lacks reports success yet creates nothing; the listing includes
    // folders, so not even one for kRepo2 may appear.
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1,
                                            "0000000000000000000000000000000000000000"), 0);
    EXPECT_EQ(before, listing());
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1, kHelloId), 0);
    // The second copy finds the block already there and still succeeds.
    EXPECT_EQ(drov_block_manager_copy_block(mgr, kRepo, 1, kRepo2, 1, kHelloId), 0);
    EXPECT_EQ(read_file(block_file(kRepo2, kHelloId)), "hello");

    EXPECT_EQ(drov_block_manager_remove_store(mgr, kRepo), 0);
    EXPECT_FALSE(g_file_test(path(std::string("storage/blocks/") + kRepo).c_str(),
                             G_FILE_TEST_EXISTS));
    // The copy must outlive the store it came from.
    EXPECT_EQ(read_file(block_file(kRepo2, kHelloId)), "hello");
}

TEST_F(BlockStoreTest, VerifyFindsAlteredAndMissingBlocks)
{
    drov_block_manager_store_block(mgr, kRepo, 1, kHelloId, "hello", 5);
    // Starts as TRUE to show that a successful check sets it to FALSE.
    gboolean io_error = TRUE;
    EXPECT_TRUE(drov_block_manager_verify_block(mgr, kRepo, 1, kHelloId, &io_error));
    EXPECT_FALSE(io_error);
    // As long as "hello", so only the hash can reveal the change. The result is FALSE without an
    // I/O error, while the removed block below gives FALSE with one.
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
    // The file is still there with 0 bytes, so testing for the name alone would wrongly find the
    // block.
    write_file(block_file(kRepo, kHelloId), "");
    EXPECT_FALSE(drov_block_manager_block_exists(mgr, kRepo, 1, kHelloId));
}

// A commit's blocks go through one batch: each new block is written at
// the path a single write gives it (its fan-out folder made on the way)
// and takes its name only where no whole block is. A block's id is the
// hash of its stored bytes, so one of another size (what a crash before
// its data reached the disk leaves: empty or short) is replaced, one of
// the same size kept; a folder in the way fails the write. No temporary
// file stays behind, in the block store (whose listings count every name)
// nor in the temporary folder.
TEST_F(BlockStoreTest, BatchStoresANewBlockOnlyWhereNoWholeOneIs)
{
    // Every row writes the 9 bytes "new bytes". "old bytes" also has 9 and is kept, while 0, 3 and
    // 10 bytes are replaced. Each id starts with its own two digits and so has its own fan-out
    // folder. Rows must stay in ascending order of id, with the folder at index 5, because the
    // checks at the end rely on both.
    struct Case {
        const char *name;
        const char *id;
        const char *there;  // a file's bytes at the name, "/" a folder, NULL nothing
        int ret;
        const char *after;  // the block read back; NULL: the folder is still there
    } cases[] = {
        {"new", "11f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", NULL, 0, "new bytes"},
        {"kept", "22f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "old bytes", 0, "old bytes"},
        {"empty", "33f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "", 0, "new bytes"},
        {"short", "44f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "new", 0, "new bytes"},
        {"longer", "55f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "new bytes!", 0, "new bytes"},
        {"folder", "66f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "/", -1, NULL},
    };
    for (const Case &c : cases) {
        // Nothing is prepared for this row, not even the fan-out folder, so the batch has to make
        // it.
        if (!c.there)
            continue;
        std::string at = block_file(kRepo, c.id);
        g_autofree char *sub = g_path_get_dirname(at.c_str());
        ASSERT_EQ(g_mkdir_with_parents(sub, 0755), 0);
        if (strcmp(c.there, "/") == 0)
            ASSERT_EQ(g_mkdir(at.c_str(), 0755), 0);
        else
            write_file(at, c.there);
    }
    DrovObjBatch *b = drov_block_manager_open_batch(mgr, kRepo);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> written;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drov_obj_batch_write_new(b, c.id, "new bytes", 9), c.ret);
        if (c.after)
            EXPECT_EQ(read_block(c.id), c.after);
        else
            EXPECT_TRUE(g_file_test(block_file(kRepo, c.id).c_str(), G_FILE_TEST_IS_DIR));
        if (c.ret == 0)
            written.push_back(c.id);
    }
    // Closed before the listings, so that they show what the batch leaves behind for good.
    drov_obj_batch_close(b);
    std::vector<std::string> ids;
    EXPECT_EQ(drov_block_manager_foreach_block(mgr, kRepo, 1, collect, &ids), 0);
    // The walk reports names without checking that they are files, so the planted folder turns up
    // as a block and is taken out before comparing.
    ids.erase(std::remove(ids.begin(), ids.end(), cases[5].id), ids.end());  // the folder
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, written);
    // A dot is taken as the sign of a temporary file, as ids and store folders have none. The
    // whole path is searched, so the system's temporary folder must not have a dot in its path
    // either.
    for (const std::string &f : listing())
        EXPECT_EQ(f.find('.'), std::string::npos) << f;
}

// A batch opens only a valid store, making the store's folder and the
// temporary folder when they are missing; it refuses ids that are not a
// block's and writes nothing for them.
TEST_F(BlockStoreTest, BatchRefusesWhatIsNotABlockOfAStore)
{
    for (const char *store : {kEscapeStore, "not-a-uuid", (const char *)NULL})
        EXPECT_EQ(drov_block_manager_open_batch(mgr, store), nullptr);
    // rmdir works only on an empty folder that exists, so the batch opened next has to create it
    // again.
    ASSERT_EQ(g_rmdir(path("tmpfiles").c_str()), 0);
    DrovObjBatch *b = drov_block_manager_open_batch(mgr, kRepo);
    ASSERT_NE(b, nullptr);
    // Taken after opening, which itself makes folders; from here on, refused writes must add
    // nothing.
    auto before = listing();
    for (const char *id : {"AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D", kEscapeId,
                           "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434", (const char *)NULL}) {
        SCOPED_TRACE(id ? id : "NULL");
        errno = 0;
        EXPECT_EQ(drov_obj_batch_write_new(b, id, "x", 1), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(before, listing());
    // The same batch still works after four refusals.
    EXPECT_EQ(drov_obj_batch_write_new(b, kHelloId, "hello", 5), 0);
    drov_obj_batch_close(b);
    EXPECT_EQ(read_block(kHelloId), "hello");
    EXPECT_TRUE(outside_untouched());
}

}  // namespace
