// A disk that fails one call in the middle of a clone, a checkout or a
// commit: every call of one kind is failed in turn, the first, the second
// and so on until the operation no longer reaches it. Each time the
// operation ends with an error or completes, the user's files are as they
// were, no file is left half written, and once the disk works again the
// same operation completes.
#include "repo-fixture.h"

#include <errno.h>
#include <fcntl.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/commit.h"
#include "common/utils/file-ops.h"
#include "common/utils/ids.h"
#include "common/worktree/diff.h"
#include "repo-checkout.h"
#include "repo-checkout-retry.h"
#include "repo-commit.h"
#include "repo-db.h"
#include "repo-index-failures.h"
#include "sync-error.h"

namespace {

typedef std::map<std::string, std::string> Files;

enum Kind { WRITE, FLUSH, RENAME, CREATE, MAKE_DIR, READ_DIR };

// The table of file calls with one kind failing at its fail_at-th call.
struct FailingDisk {
    static inline std::atomic<int> calls{0};
    static inline int fail_at = 0, error = 0;
    static inline Kind kind = WRITE;
    static inline DrovFileOps ops = drov_system_file_ops;
    // Set: every call of the kind from fail_at on fails, on files below
    // this folder only (a disk that stays full).
    static inline std::string below;

    static bool is_below(int fd)
    {
        g_autofree char *link = g_strdup_printf("/proc/self/fd/%d", fd);
        g_autofree char *path = g_file_read_link(link, NULL);
        return path && g_str_has_prefix(path, below.c_str());
    }
    // TRUE when this call of kind k is one to fail.
    static bool fails(Kind k, int fd = -1)
    {
        if (k != kind)
            return false;
        if (!below.empty()) {
            if (fd < 0 || !is_below(fd) || calls.fetch_add(1) + 1 < fail_at)
                return false;
        } else if (calls.fetch_add(1) + 1 != fail_at) {
            return false;
        }
        errno = error;
        return true;
    }
    static int open(const char *path, int flags, int mode)
    {
        if ((flags & O_CREAT) && fails(CREATE))
            return -1;
        return drov_system_file_ops.open(path, flags, mode);
    }
    static ssize_t write(int fd, const void *buf, size_t count)
    {
        return fails(WRITE, fd) ? -1 : drov_system_file_ops.write(fd, buf, count);
    }
    static ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
    {
        return fails(WRITE, fd) ? -1 : drov_system_file_ops.pwrite(fd, buf, count, offset);
    }
    static int fsync(int fd) { return fails(FLUSH) ? -1 : drov_system_file_ops.fsync(fd); }
    static int syncfs(int fd) { return fails(FLUSH) ? -1 : drov_system_file_ops.syncfs(fd); }
    static int rename(const char *from, const char *to, unsigned int flags)
    {
        return fails(RENAME) ? -1 : drov_system_file_ops.rename(from, to, flags);
    }
    static int mkdir(const char *path, int mode)
    {
        return fails(MAKE_DIR) ? -1 : drov_system_file_ops.mkdir(path, mode);
    }
    static DIR *opendir(const char *path)
    {
        return fails(READ_DIR) ? NULL : drov_system_file_ops.opendir(path);
    }

    static void arm(Kind k, int err, int at)
    {
        kind = k;
        error = err;
        fail_at = at;
        calls = 0;
        ops.open = open;
        ops.write = write;
        ops.pwrite = pwrite;
        ops.fsync = fsync;
        ops.syncfs = syncfs;
        ops.rename = rename;
        ops.mkdir = mkdir;
        ops.opendir = opendir;
        drov_file_ops_set_for_tests(&ops);
    }
    // Whether the armed call was reached.
    static bool disarm()
    {
        drov_file_ops_set_for_tests(nullptr);
        below.clear();
        return calls >= fail_at;
    }
};

struct Fault {
    const char *name;
    Kind kind;
    int error;
};

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.name;
}

struct FileFaultTest : RepoFixture, ::testing::WithParamInterface<Fault> {
    int run = 0;
    std::string wt;

    std::string commit_files(const std::string &folder, const Files &files,
                             const std::string &parent, const char *id)
    {
        for (const auto &f : files)
            write_tree_file(dir.sub(folder.c_str()) + "/" + f.first, f.second);
        return make_commit(id, index_tree(id, folder), parent);
    }

    // A library of its own for each run, so that one session serves all.
    DrovRepo *new_library(std::string *id, std::string *c1, std::string *c2)
    {
        run++;
        g_autofree char *uuid = g_uuid_string_random();
        *id = uuid;
        std::string tag = std::to_string(run);
        *c1 = commit_files("one-" + tag, kServer1, "", uuid);
        *c2 = commit_files("two-" + tag, kServer2, *c1, uuid);
        wt = wt_parent + "/lib-" + tag;
        return add_repo(uuid, *c1, wt);
    }

    // Every file of a commit: path -> size.
    std::map<std::string, gint64> tree_of(const std::string &id, const std::string &commit_id)
    {
        DrovCommit *c = drov_commit_manager_get_commit(s->commit_mgr, id.c_str(), 1,
                                                       commit_id.c_str());
        std::map<std::string, gint64> out;
        if (!c)
            return out;
        GList *results = NULL;
        diff_commit_roots(s->fs_mgr, id.c_str(), 1, DROV_EMPTY_OBJECT_ID, c->root_id, &results,
                          FALSE);
        for (GList *l = results; l; l = l->next) {
            DiffEntry *de = (DiffEntry *)l->data;
            if (de->status == DIFF_STATUS_ADDED)
                out[de->name] = de->size;
        }
        diff_results_free(results);
        drov_commit_unref(c);
        return out;
    }

    static inline const Files kServer1 = {
        {"a.txt", "first"}, {"keep.txt", "keep"}, {"gone.txt", "gone"}, {"d/s.txt", "s"}};
    static inline const Files kServer2 = {{"a.txt", std::string(9000, 'b')},
                                          {"keep.txt", "keep"},
                                          {"d/s.txt", "s"},
                                          {"n/new.txt", "new"}};
};

const int kMaxCalls = 400;  // far more than any of the operations makes

// Each file is the server's old or new version, or the user's.
void expect_whole_files(const Files &wt, const Files &old_files, const Files &new_files,
                        const Files &mine)
{
    for (const auto &file : wt) {
        auto in = [&file](const Files &f) {
            auto it = f.find(file.first);
            return it != f.end() && it->second == file.second;
        };
        EXPECT_TRUE(in(old_files) || in(new_files) || in(mine))
            << file.first << " is left half done";
    }
    for (const auto &[path, content] : mine)
        EXPECT_EQ(wt.count(path) ? wt.at(path) : "(missing)", content) << path;
}

TEST_P(FileFaultTest, CheckoutEndsCleanlyAndCompletesOnceTheDiskWorks)
{
    const Fault &f = GetParam();
    const Files mine = {{"keep.txt", "my longer edit"}, {"mine.txt", "my work"}};
    for (int at = 1; at <= kMaxCalls; at++) {
        SCOPED_TRACE(at);
        std::string id, c1, c2;
        DrovRepo *repo = new_library(&id, &c1, &c2);
        clone_to(repo, c1);
        for (const auto &m : mine)
            write_tree_file(wt + "/" + m.first, m.second);
        FailingDisk::arm(f.kind, f.error, at);
        int rc = checkout(repo, c2);
        bool reached = FailingDisk::disarm();
        if (!reached) {
            EXPECT_EQ(rc, REPO_CHECKOUT_DONE);
            EXPECT_GT(at, 1) << "the checkout makes no such call";
            break;
        }
        // A full disk says so; other failures fail the file or the run.
        if (f.error == ENOSPC && f.kind == WRITE) {
            EXPECT_EQ(rc, REPO_CHECKOUT_WRITE_FAILED);
        } else {
            EXPECT_TRUE(rc == REPO_CHECKOUT_DONE || rc == REPO_CHECKOUT_FAILED ||
                        rc == REPO_CHECKOUT_WRITE_FAILED) << rc;
        }
        expect_whole_files(files_below(wt), kServer1, kServer2, mine);
        ASSERT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
        Files want = kServer2;
        for (const auto &m : mine)
            want[m.first] = m.second;
        EXPECT_EQ(files_below(wt), want);
    }
}

TEST_P(FileFaultTest, CloneEndsCleanlyAndCompletesOnceTheDiskWorks)
{
    const Fault &f = GetParam();
    const Files mine = {{"mine.txt", "my work"}};
    for (int at = 1; at <= kMaxCalls; at++) {
        SCOPED_TRACE(at);
        std::string id, c1, c2;
        DrovRepo *repo = new_library(&id, &c1, &c2);
        write_tree_file(wt + "/mine.txt", "my work");
        FailingDisk::arm(f.kind, f.error, at);
        int rc = checkout(repo, c2, TRUE);
        bool reached = FailingDisk::disarm();
        if (!reached) {
            EXPECT_EQ(rc, REPO_CHECKOUT_DONE);
            break;
        }
        expect_whole_files(files_below(wt), {}, kServer2, mine);
        ASSERT_EQ(checkout(repo, c2, TRUE), REPO_CHECKOUT_DONE);
        Files want = kServer2;
        want["mine.txt"] = "my work";
        EXPECT_EQ(files_below(wt), want);
    }
}

TEST_P(FileFaultTest, CommitLeavesTheFilesAloneAndCompletesOnceTheDiskWorks)
{
    const Fault &f = GetParam();
    for (int at = 1; at <= kMaxCalls; at++) {
        SCOPED_TRACE(at);
        std::string id, c1, c2;
        DrovRepo *repo = new_library(&id, &c1, &c2);
        clone_to(repo, c1);
        write_tree_file(wt + "/a.txt", "an edit of the user's");
        write_tree_file(wt + "/n.txt", "a new file of the user's");
        ASSERT_EQ(g_unlink((wt + "/gone.txt").c_str()), 0);
        Files before = files_below(wt);
        FailingDisk::arm(f.kind, f.error, at);
        GError *error = NULL;
        g_free(drov_repo_index_commit(repo, TRUE, FALSE, &error));
        bool reached = FailingDisk::disarm();
        g_clear_error(&error);
        EXPECT_EQ(files_below(wt), before);
        GError *again_error = NULL;
        g_free(drov_repo_index_commit(repo, TRUE, FALSE, &again_error));
        EXPECT_EQ(again_error, nullptr) << again_error->message;
        g_clear_error(&again_error);
        std::map<std::string, gint64> want = {{"a.txt", 21},
                                              {"keep.txt", 4},
                                              {"d/s.txt", 1},
                                              {"n.txt", 24}};
        EXPECT_EQ(tree_of(id, repo->head->commit_id), want);
        if (!reached)
            break;  // (a commit into existing folders makes none)
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileFaultTest,
    ::testing::Values(Fault{"write_full_disk", WRITE, ENOSPC}, Fault{"write_io_error", WRITE, EIO},
                      Fault{"flush_io_error", FLUSH, EIO}, Fault{"rename_io_error", RENAME, EIO},
                      Fault{"create_full_disk", CREATE, ENOSPC},
                      Fault{"mkdir_full_disk", MAKE_DIR, ENOSPC},
                      Fault{"read_dir_io_error", READ_DIR, EIO}),
    [](const ::testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

// A file that fails to index (its blocks meet a full data folder) waits
// for a later scan with its error shown; once the data folder has room, the
// next scan indexes it and its error row goes. A waiting file the user
// deletes waits no more.
struct IndexRetryTest : RepoFixture {};

TEST_F(IndexRetryTest, FileThatFailedToIndexWaitsAndItsErrorGoesOnceIndexed)
{
    g_autofree char *id = g_uuid_string_random();
    std::string wt = wt_parent + "/lib";
    write_tree_file(dir.sub("one") + "/a.txt", "a");
    std::string c1 = make_commit(id, index_tree(id, "one"));
    DrovRepo *repo = add_repo(id, c1, wt);
    clone_to(repo, c1);
    write_tree_file(wt + "/big.bin", std::string(200000, 'x'));
    write_tree_file(wt + "/gone.bin", std::string(100000, 'y'));
    const char *error_of = "SELECT err_id FROM FileSyncError WHERE repo_id=? AND path=?";

    FailingDisk::arm(WRITE, ENOSPC, 1);
    FailingDisk::below = data + "/tmpfiles";
    GError *error = NULL;
    g_free(drov_repo_index_commit(repo, TRUE, FALSE, &error));
    FailingDisk::disarm();
    g_clear_error(&error);
    EXPECT_TRUE(repo_index_failures_waiting(mgr(), repo));
    for (const char *path : {"big.bin", "gone.bin"})
        EXPECT_EQ(repo_db_get_int64(mgr(), error_of, {id, path}), SYNC_ERR_INDEXING) << path;

    ASSERT_EQ(g_unlink((wt + "/gone.bin").c_str()), 0);
    char *again = drov_repo_index_commit(repo, TRUE, FALSE, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(again, nullptr);
    g_free(again);
    EXPECT_FALSE(repo_index_failures_waiting(mgr(), repo));
    for (const char *path : {"big.bin", "gone.bin"})
        EXPECT_EQ(repo_db_get_int64(mgr(), error_of, {id, path}), -1) << path;
}

// The same libraries, one fault at a time.
struct FileFaultClone : FileFaultTest {};

// A clone's file whose folder cannot be made (here the disk is full at
// each folder in turn) fails alone: the clone ends, and the file is either
// written or on the list the next download tries again, never silently
// left out of a clone that says it is done; that next try writes it.
TEST_F(FileFaultClone, FileWhoseFolderCannotBeMadeIsTriedAgain)
{
    for (int at = 1; at <= kMaxCalls; at++) {
        SCOPED_TRACE(at);
        std::string id, c1, c2;
        DrovRepo *repo = new_library(&id, &c1, &c2);
        FailingDisk::arm(MAKE_DIR, ENOSPC, at);
        int rc = checkout(repo, c2, TRUE);
        bool reached = FailingDisk::disarm();
        EXPECT_EQ(rc, REPO_CHECKOUT_DONE);
        if (!reached)
            break;
        Files got = files_below(wt);
        g_autoptr(GHashTable) retry = repo_checkout_retry_load(s->repo_mgr, id.c_str());
        for (const auto &[path, content] : kServer2) {
            bool written = got.count(path) && got.at(path) == content;
            bool listed = retry && g_hash_table_contains(retry, path.c_str());
            EXPECT_TRUE(written || listed) << path << " is neither written nor to be tried again";
        }
        ASSERT_EQ(checkout(repo, c2, TRUE), REPO_CHECKOUT_DONE);
        EXPECT_EQ(files_below(wt), kServer2);
    }
}

}  // namespace
