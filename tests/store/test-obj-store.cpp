#include "store-fixture.h"

#include "common/store/obj-batch.h"
#include "common/store/obj-store.h"

#include <errno.h>

namespace {

const char *kId = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";

class ObjStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store = drov_obj_store_new(data_dir.c_str(), "fs");
        ASSERT_NE(store, nullptr);
    }
    void TearDown() override
    {
        drov_obj_store_free(store);
        StoreTest::TearDown();
    }
    std::string read_obj(const char *repo, int version, const char *id)
    {
        void *data = NULL;
        int len = 0;
        if (drov_obj_store_read_obj(store, repo, version, id, &data, &len) < 0)
            return "<none>";
        std::string s((const char *)data, len);
        g_free(data);
        return s;
    }
    DrovObjStore *store = nullptr;
};

TEST_F(ObjStoreTest, LayoutByVersion)
{
    ASSERT_EQ(drov_obj_store_write_obj(store, kRepo, 1, kId, "v1", 2, FALSE), 0);
    ASSERT_EQ(drov_obj_store_write_obj(store, kRepo, 0, kId, "v0", 2, TRUE), 0);
    EXPECT_EQ(read_file(path(std::string("storage/fs/") + kRepo + "/aa/" + (kId + 2))), "v1");
    EXPECT_EQ(read_file(path(std::string("fs/aa/") + (kId + 2))), "v0");
    // Version 0 is one tree shared by every library.
    EXPECT_EQ(read_obj(kRepo2, 0, kId), "v0");
    EXPECT_EQ(read_obj(kRepo2, 1, kId), "<none>");
    EXPECT_TRUE(drov_obj_store_obj_exists(store, kRepo2, 0, kId));
    EXPECT_FALSE(drov_obj_store_obj_exists(store, kRepo2, 1, kId));
}

TEST_F(ObjStoreTest, RewriteLeavesOneFile)
{
    drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE);
    drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE);
    auto files = listing();
    int objects = 0;
    for (auto &f : files)
        objects += f.find("/aa/") != std::string::npos;
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(read_obj(kRepo, 1, kId), "abc");
}

TEST_F(ObjStoreTest, EmptyObjectFileCountsAsMissing)
{
    drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE);
    write_file(path(std::string("storage/fs/") + kRepo + "/aa/" + (kId + 2)), "");
    EXPECT_FALSE(drov_obj_store_obj_exists(store, kRepo, 1, kId));
    EXPECT_EQ(read_obj(kRepo, 1, kId), "<none>");
}

TEST_F(ObjStoreTest, InvalidIdsAreRefusedWithoutTouchingTheDisk)
{
    drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE);
    auto before = listing();
    struct Case {
        const char *repo;
        const char *id;
    } cases[] = {
        {kRepo, "AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D"},
        {kRepo, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434"},
        {kRepo, kEscapeId},
        {kRepo, NULL},
        {kEscapeStore, kId},
        {NULL, kId},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read_obj(c.repo, 1, c.id), "<none>");
        EXPECT_EQ(drov_obj_store_write_obj(store, c.repo, 1, c.id, "x", 1, FALSE), -1);
        EXPECT_FALSE(drov_obj_store_obj_exists(store, c.repo, 1, c.id));
        drov_obj_store_delete_obj(store, c.repo, 1, c.id);
        EXPECT_EQ(drov_obj_store_copy_obj(store, c.repo, 1, kRepo2, 1, c.id), -1);
    }
    EXPECT_EQ(drov_obj_store_copy_obj(store, kRepo, 1, kEscapeStore, 1, kId), -1);
    EXPECT_EQ(drov_obj_store_remove_store(store, kEscapeStore), -1);
    EXPECT_EQ(drov_obj_store_remove_store(store, ""), -1);
    EXPECT_EQ(before, listing());
    EXPECT_TRUE(outside_untouched());
}

TEST_F(ObjStoreTest, CopyAndRemoveStore)
{
    auto before = listing();
    EXPECT_EQ(drov_obj_store_copy_obj(store, kRepo, 1, kRepo2, 1,
                                      "0000000000000000000000000000000000000000"), 0);
    EXPECT_EQ(before, listing());
    EXPECT_EQ(drov_obj_store_remove_store(store, kRepo), 0);  // nothing stored

    drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE);
    EXPECT_EQ(drov_obj_store_copy_obj(store, kRepo, 1, kRepo2, 1, kId), 0);
    EXPECT_EQ(drov_obj_store_copy_obj(store, kRepo, 1, kRepo2, 1, kId), 0);
    EXPECT_EQ(read_obj(kRepo2, 1, kId), "abc");
    EXPECT_EQ(drov_obj_store_remove_store(store, kRepo), 0);
    EXPECT_EQ(read_obj(kRepo, 1, kId), "<none>");
    EXPECT_EQ(read_obj(kRepo2, 1, kId), "abc");
}

// A library's store with no folder yet holds nothing; one with a folder may
// hold something, and so may the shared version-0 tree, always.
TEST_F(ObjStoreTest, MayHoldOnlyWhereAFolderExists)
{
    EXPECT_FALSE(drov_obj_store_may_hold(store, kRepo, 1));
    EXPECT_TRUE(drov_obj_store_may_hold(store, kRepo, 0));
    EXPECT_FALSE(drov_obj_store_may_hold(store, kEscapeStore, 1));
    ASSERT_EQ(drov_obj_store_write_obj_bulk(store, kRepo, 1, kId, "abc", 3), 0);
    EXPECT_TRUE(drov_obj_store_may_hold(store, kRepo, 1));
    EXPECT_FALSE(drov_obj_store_may_hold(store, kRepo2, 1));
    EXPECT_EQ(read_obj(kRepo, 1, kId), "abc");
    EXPECT_EQ(drov_obj_store_write_obj_bulk(store, kRepo, 1, kEscapeId, "x", 1), -1);
}

// Flushing named objects succeeds only when every one of them is stored:
// a missing or invalid one fails, so that the caller syncs everything.
TEST_F(ObjStoreTest, SyncOfNamedObjectsNeedsEachOfThem)
{
    const char *kId2 = "bbf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    ASSERT_EQ(drov_obj_store_write_obj(store, kRepo, 1, kId, "abc", 3, FALSE), 0);
    ASSERT_EQ(drov_obj_store_write_obj(store, kRepo, 0, kId, "abc", 3, FALSE), 0);
    ASSERT_EQ(drov_obj_store_write_obj(store, kRepo, 1, kId2, "def", 3, FALSE), 0);
    const char *both[] = {kId, kId2};
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo, 1, both, 2), 0);
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo, 0, both, 1), 0);
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo, 1, both, 0), 0);
    // kId2 is not stored for version 0 nor in the second library.
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo, 0, both, 2), -1);
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo2, 1, both, 1), -1);
    const char *bad[] = {kEscapeId};
    EXPECT_EQ(drov_obj_store_sync_objs(store, kRepo, 1, bad, 1), -1);
    EXPECT_EQ(drov_obj_store_sync_objs(store, kEscapeStore, 1, both, 1), -1);
}

gboolean collect_id(const char *, int, const char *id, void *data)
{
    static_cast<std::set<std::string> *>(data)->insert(id);
    return TRUE;
}

// A batch writes each object at the path and with the bytes a single
// write gives it (older clients read this store), making the store's and
// the fan-out folders it lacks; an object already there is replaced whole.
TEST_F(ObjStoreTest, BatchWritesWhatSingleWritesWrite)
{
    const char *kId2 = "bbf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    for (int version : {1, 0}) {
        SCOPED_TRACE(version);
        DrovObjBatch *b = drov_obj_batch_open(store, kRepo, version);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(drov_obj_batch_write(b, kId, "first", 5), 0);
        EXPECT_EQ(drov_obj_batch_write(b, kId2, "other", 5), 0);
        EXPECT_EQ(drov_obj_batch_write(b, kId, "again", 5), 0);
        drov_obj_batch_close(b);
        EXPECT_EQ(read_obj(kRepo, version, kId), "again");
        EXPECT_EQ(read_obj(kRepo, version, kId2), "other");
        std::string top = version > 0 ? std::string("storage/fs/") + kRepo : "fs";
        EXPECT_EQ(read_file(path(top + "/bb/" + (kId2 + 2))), "other");
        std::set<std::string> ids;
        drov_obj_store_foreach_obj(store, kRepo, version, collect_id, &ids);
        EXPECT_EQ(ids, (std::set<std::string>{kId, kId2}));
    }
    // Nothing but the objects: no temporary file stays behind.
    for (const std::string &f : listing())
        EXPECT_EQ(f.find('.'), std::string::npos) << f;
}

// A commit writes the objects it makes only where the store has none: an
// object already there stays as it is (the same id holds the same bytes),
// one a crash left empty is replaced, and a folder in the way fails the
// write. No temporary file stays behind in any case.
TEST_F(ObjStoreTest, BatchWritesANewObjectOnlyWhereNoneIs)
{
    std::string top = std::string("storage/fs/") + kRepo;
    struct Case {
        const char *name;
        const char *id;
        const char *there;  // a file's bytes at the name, "/" a folder, NULL nothing
        int ret;
        const char *after;  // the object read back
    } cases[] = {
        {"new", "11f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", NULL, 0, "new bytes"},
        {"kept", "22f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "stored", 0, "stored"},
        {"empty", "33f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "", 0, "new bytes"},
        {"folder", "44f4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "/", -1, "<none>"},
    };
    for (const Case &c : cases) {
        std::string at = top + "/" + std::string(c.id, 2) + "/" + (c.id + 2);
        ASSERT_EQ(g_mkdir_with_parents(path(top + "/" + std::string(c.id, 2)).c_str(), 0755), 0);
        if (c.there && strcmp(c.there, "/") == 0)
            ASSERT_EQ(g_mkdir(path(at).c_str(), 0755), 0);
        else if (c.there)
            write_file(path(at), c.there);
    }
    DrovObjBatch *b = drov_obj_batch_open(store, kRepo, 1);
    ASSERT_NE(b, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drov_obj_batch_write_new(b, c.id, "new bytes", 9), c.ret);
        EXPECT_EQ(read_obj(kRepo, 1, c.id), c.after);
    }
    drov_obj_batch_close(b);
    for (const std::string &f : listing())
        EXPECT_EQ(f.find('.'), std::string::npos) << f;
}

// What refuses or fails writes nothing at the object's name nor leaves a
// temporary file; a temporary file a crash left before its rename is no
// object to a reader.
TEST_F(ObjStoreTest, BatchFailuresLeaveNoObjectAndNoTemporaryFile)
{
    EXPECT_EQ(drov_obj_batch_open(store, kEscapeStore, 1), nullptr);
    EXPECT_EQ(drov_obj_batch_open(store, NULL, 1), nullptr);
    std::string top = std::string("storage/fs/") + kRepo;
    ASSERT_EQ(g_mkdir_with_parents(path(top + "/dd").c_str(), 0755), 0);
    // A file where the fan-out folder "cc" belongs: its objects fail.
    write_file(path(top + "/cc"), "in the way");
    // A crash between the write and the rename leaves this.
    const char *kLeft = "ddf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    write_file(path(top + "/dd/" + (kLeft + 2) + ".Ab3dEf"), "par");
    auto before = listing();
    DrovObjBatch *b = drov_obj_batch_open(store, kRepo, 1);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char *id;
        int err;
    } cases[] = {
        {"AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D", EINVAL},
        {kEscapeId, EINVAL},
        {NULL, EINVAL},
        {"ccf4c61ddcc5e8a2dabede0f3b482cd9aea9434d", ENOTDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id ? c.id : "NULL");
        errno = 0;
        EXPECT_EQ(drov_obj_batch_write(b, c.id, "x", 1), -1);
        EXPECT_EQ(errno, c.err);
    }
    drov_obj_batch_close(b);
    EXPECT_EQ(before, listing());
    EXPECT_TRUE(outside_untouched());
    EXPECT_FALSE(drov_obj_store_obj_exists(store, kRepo, 1, kLeft));
    EXPECT_EQ(read_obj(kRepo, 1, kLeft), "<none>");
    std::set<std::string> ids;
    drov_obj_store_foreach_obj(store, kRepo, 1, collect_id, &ids);
    EXPECT_TRUE(ids.empty());
}

}  // namespace
