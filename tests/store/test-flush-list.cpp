// The flush before a commit: exactly the files noted, and their folders,
// and nothing lost when a flush fails.
#include "store-fixture.h"

#include <stdlib.h>

#include "common/store/flush-list.h"
#include "tests/support/flush-recorder.h"

namespace {

// Lays out two folders below "storage", the top given with each noted file, and a file in "other"
// that is never noted and must not be flushed.
class FlushListTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        list = drov_flush_list_new();
        top = path("storage");
        for (const char *dir : {"storage/a/b", "storage/c", "other"})
            ASSERT_EQ(g_mkdir_with_parents(path(dir).c_str(), 0700), 0);
        for (const char *file : {"storage/a/b/one", "storage/a/b/two", "storage/c/three",
                                 "other/unrelated"})
            write_file(path(file), file);
        // Started last, so that creating the sample files leaves no trace in what is recorded.
        FlushRecorder::start();
    }
    void TearDown() override
    {
        FlushRecorder::stop();
        drov_flush_list_free(list);
        StoreTest::TearDown();
    }
    void note(const char *rel) { drov_flush_list_add(list, path(rel).c_str(), top.c_str()); }
    // As the kernel names them.
    std::set<std::string> paths(std::initializer_list<const char *> rels)
    {
        // The recorder sees resolved paths, so a symbolic link in the data directory's path would
        // otherwise make equal files compare unequal.
        g_autofree char *real = realpath(data_dir.c_str(), NULL);
        std::set<std::string> out;
        for (const char *rel : rels)
            out.insert(std::string(real) + "/" + rel);
        return out;
    }
    DrovFlushList *list = nullptr;
    std::string top;
};

TEST_F(FlushListTest, FlushesTheNotedFilesAndTheirFoldersOnly)
{
    note("storage/a/b/one");
    note("storage/a/b/two");
    note("storage/c/three");
    ASSERT_EQ(drov_flush_list_flush(list), 0);
    // Folders are followed upwards to the top inclusive: storage/a/b/one brings in storage/a/b,
    // storage/a and storage.
    EXPECT_EQ(FlushRecorder::flushed,
              paths({"storage/a/b/one", "storage/a/b/two", "storage/c/three", "storage/a/b",
                     "storage/a", "storage/c", "storage"}));
    EXPECT_EQ(FlushRecorder::whole_fs, 0);
    EXPECT_EQ(drov_flush_list_pending(list), 0u);
    // Flushed once: the next flush has nothing to do.
    FlushRecorder::flushed.clear();
    ASSERT_EQ(drov_flush_list_flush(list), 0);
    EXPECT_TRUE(FlushRecorder::flushed.empty());
}

TEST_F(FlushListTest, WhatAFailedFlushLeftIsFlushedNextTime)
{
    note("storage/a/b/one");
    note("storage/c/three");
    // One fsync fails, yet both files stay pending. The recorded set is not cleared between the
    // attempts, so the final comparison covers the two together.
    FlushRecorder::fail_fsyncs = 1;
    EXPECT_EQ(drov_flush_list_flush(list), -1);
    EXPECT_EQ(drov_flush_list_pending(list), 2u);
    ASSERT_EQ(drov_flush_list_flush(list), 0);
    EXPECT_EQ(FlushRecorder::flushed, paths({"storage/a/b/one", "storage/c/three", "storage/a/b",
                                             "storage/a", "storage/c", "storage"}));
}

TEST_F(FlushListTest, ManyFilesFlushTheirFileSystemOnce)
{
    // With 1100 files the list switches to a single flush of the whole file system, and no file or
    // folder is flushed by itself.
    for (int i = 0; i < 1100; i++) {
        std::string rel = "storage/c/many-" + std::to_string(i);
        write_file(path(rel), "x");
        note(rel.c_str());
    }
    ASSERT_EQ(drov_flush_list_flush(list), 0);
    EXPECT_EQ(FlushRecorder::whole_fs, 1);
    EXPECT_TRUE(FlushRecorder::flushed.empty());
    EXPECT_EQ(drov_flush_list_pending(list), 0u);
}

TEST_F(FlushListTest, AMissingFileFailsTheFlush)
{
    note("storage/a/b/one");
    note("storage/a/b/gone");
    EXPECT_EQ(drov_flush_list_flush(list), -1);
    // The file that does exist stays pending too: a failed flush removes nothing from the list.
    // The count is of files, without their folders.
    EXPECT_EQ(drov_flush_list_pending(list), 2u);
}

}  // namespace
