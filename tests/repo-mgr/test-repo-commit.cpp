// Commits of local changes: full scans, the monitor's events, partial
// commits of large additions, renames and read-only folders.
#include "repo-fixture.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/worktree/change-set.h"
#include "common/worktree/checkout.h"
#include "common/worktree/diff.h"
#include "common/worktree/wt-monitor.h"
#include "repo-checkout-retry.h"
#include "repo-commit.h"
#include "repo-db.h"
#include "repo-perms.h"
#include "repo-scan.h"
#include "platform/file-stream.h"
#include "tests/support/diff-lines.h"
#include "tests/support/flush-recorder.h"

namespace {

const char *kCommitRepo = "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";

struct CommitTest : RepoFixture {
    DrovRepo *repo = nullptr;
    std::string wt = wt_parent + "/lib";

    void SetUp() override
    {
        RepoFixture::SetUp();
        std::string empty = make_commit(kCommitRepo, std::string(40, '0'));
        repo = add_repo(kCommitRepo, empty, wt);
    }

    std::string commit(gboolean full_scan, GError **error = nullptr)
    {
        GError *local = NULL;
        char *id = drov_repo_index_commit(repo, full_scan, FALSE, error ? error : &local);
        EXPECT_EQ(local, nullptr) << (local ? local->message : "");
        g_clear_error(&local);
        std::string out = id ? id : "";
        g_free(id);
        return out;
    }

    std::string root_of(const std::string &commit_id)
    {
        DrovCommit *c = drov_commit_manager_get_commit(s->commit_mgr, kCommitRepo, 1, commit_id.c_str());
        std::string root = c ? c->root_id : "";
        if (c)
            drov_commit_unref(c);
        return root;
    }

    // "A path", "R old new" and the like between two commits.
    std::set<std::string> changes(const std::string &from, const std::string &to,
                                  gboolean fold = FALSE)
    {
        GList *results = NULL;
        std::string a = from.empty() ? std::string(40, '0') : root_of(from);
        EXPECT_EQ(diff_commit_roots(s->fs_mgr, kCommitRepo, 1, a.c_str(), root_of(to).c_str(), &results,
                                    fold), 0);
        return diff_lines(results);
    }

    WTStatus *watch()
    {
        EXPECT_EQ(drov_wt_monitor_start(s->wt_monitor), 0);
        EXPECT_EQ(drov_repo_manager_watch(mgr(), repo), 0);
        return drov_wt_monitor_get_worktree_status(s->wt_monitor, kCommitRepo);
    }

    // Watches the worktree and waits for the monitor's first scan, which
    // finds nothing the last commit does not hold; NULL when no scan came.
    WTStatus *watch_settled()
    {
        WTStatus *status = watch();
        if (!wait_for_events(status, {std::to_string(WT_KIND_SCAN) + " "})) {
            wt_status_unref(status);
            return nullptr;
        }
        EXPECT_EQ(commit(FALSE), "");
        return status;
    }

    // The events in the queue, for a failure's message.
    std::string queued(WTStatus *status)
    {
        std::string out;
        g_mutex_lock(&status->event_lock);
        for (GList *l = status->event_q->head; l; l = l->next) {
            auto *e = (WTEvent *)l->data;
            out += std::string("\n  ") + wt_event_type_name(e->type) + " " +
                   (e->path ? e->path : "") + (e->new_path ? std::string(" ") + e->new_path : "");
        }
        g_mutex_unlock(&status->event_lock);
        return out;
    }

    // Waits until the monitor has queued events for every path in want;
    // up to 60 s, since a loaded machine can hold the monitor's thread for
    // seconds.
    bool wait_for_events(WTStatus *status, std::set<std::string> want)
    {
        for (int i = 0; i < 6000 && !want.empty(); i++) {
            g_mutex_lock(&status->event_lock);
            for (GList *l = status->event_q->head; l; l = l->next) {
                auto *e = (WTEvent *)l->data;
                want.erase(std::to_string(e->type) + " " + (e->path ? e->path : ""));
            }
            g_mutex_unlock(&status->event_lock);
            if (!want.empty())
                g_usleep(10000);
        }
        if (!want.empty())
            ADD_FAILURE() << "queued: " << queued(status);
        return want.empty();
    }
};

TEST_F(CommitTest, NewWorktreeCommitsOnceAndKeepsItsIndex)
{
    write_tree_file(wt + "/a.txt", "alpha");
    write_tree_file(wt + "/d/e/b.txt", "bravo");
    g_mkdir_with_parents((wt + "/empty").c_str(), 0755);
    write_tree_file(wt + "/d/Thumbs.db", "ignored");
    // A link to a private file elsewhere is never read.
    write_tree_file(dir.sub("secret"), "private");
    ASSERT_EQ(symlink(dir.sub("secret").c_str(), (wt + "/link.txt").c_str()), 0);
    std::string first = commit(TRUE);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(changes("", first), (std::set<std::string>{"A a.txt", "A d/e/b.txt", "B empty"}));
    EXPECT_STREQ(repo->head->commit_id, first.c_str());
    EXPECT_TRUE(g_file_test((data + "/index/" + kCommitRepo).c_str(), G_FILE_TEST_IS_REGULAR));

    // Nothing changed: no commit and no error, also after a restart.
    EXPECT_EQ(commit(TRUE), "");
    restart();
    repo = drov_repo_manager_get_repo(mgr(), kCommitRepo);
    ASSERT_NE(repo, nullptr);
    EXPECT_EQ(commit(TRUE), "");

    write_tree_file(wt + "/a.txt", "alpha, edited");
    g_unlink((wt + "/d/e/b.txt").c_str());
    std::string second = commit(TRUE);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(changes(first, second), (std::set<std::string>{"M a.txt", "D d/e/b.txt"}));
}

// More files than the scan indexes in one batch: batches are indexed
// (and flushed) while the walk goes on, and every file lands in the commit
// and the index.
TEST_F(CommitTest, FullScanOfSeveralBatchesCommitsEveryFile)
{
    const int kFiles = 2100;
    for (int i = 0; i < kFiles; i++)
        write_tree_file(wt + "/d" + std::to_string(i % 3) + "/f" + std::to_string(i),
                        "content " + std::to_string(i));
    std::string first = commit(TRUE);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(changes("", first).size(), (size_t)kFiles);
    EXPECT_EQ(commit(TRUE), "");
}

// What a commit stored reaches the disk before the commit is written: a
// few files each on its own (not the whole file system, which would wait
// for every other program's unwritten data too), many files of several
// batches through one flush of the file system, cheaper then.
TEST_F(CommitTest, CommitFlushesWhatItStoredBeforeItIsWritten)
{
    // Renames name the store as the session does; flushes, as the kernel does.
    std::string commits = data + "/storage/commits/" + kCommitRepo + "/";
    g_autofree char *real = realpath(data.c_str(), NULL);
    std::string storage = std::string(real) + "/storage/";
    int done = 0;
    for (int files : {40, 1100}) {
        SCOPED_TRACE(files);
        for (int i = 0; i < files; i++, done++)
            write_tree_file(wt + "/d" + std::to_string(i % 2) + "/f" + std::to_string(done),
                            "stored " + std::to_string(done));
        FlushRecorder::start(commits);
        std::string id = commit(TRUE);
        FlushRecorder::stop();
        ASSERT_FALSE(id.empty());
        std::string target = commits + id.substr(0, 2) + "/" + id.substr(2);
        ASSERT_EQ(FlushRecorder::at_rename.count(target), 1u);
        if (files > 1000) {
            EXPECT_GE(FlushRecorder::whole_fs_at_rename[target], 1);
            continue;
        }
        EXPECT_EQ(FlushRecorder::whole_fs, 0);
        const std::set<std::string> &before = FlushRecorder::at_rename[target];
        int stored = 0;
        for (const char *type : {"blocks", "fs"}) {
            std::string top = storage + type + "/" + kCommitRepo;
            EXPECT_TRUE(before.count(top)) << top;
            for (const auto &f : files_below(top)) {
                std::string path = top + "/" + f.first;
                EXPECT_TRUE(before.count(path)) << path;
                EXPECT_TRUE(before.count(path.substr(0, path.rfind('/')))) << path;
                stored++;
            }
        }
        // A block and a file object per file, and the folders' objects.
        EXPECT_GE(stored, 2 * files + 3);
    }
}

// A file object the commit makes again is written only where the store
// lacks it whole: one a crash left empty is replaced, one stored whole is
// kept as it is.
TEST_F(CommitTest, FileObjectMadeAgainReplacesAnEmptyOneAndKeepsAWholeOne)
{
    write_tree_file(wt + "/a.txt", "the same bytes");
    ASSERT_FALSE(commit(TRUE).empty());
    std::string top = data + "/storage/fs/" + kCommitRepo + "/";
    std::string file_id;
    for (const auto &f : files_below(top)) {
        std::string id = f.first.substr(0, 2) + f.first.substr(3);
        DrovFsFile *file = drov_fs_manager_get_file(s->fs_mgr, kCommitRepo, 1, id.c_str());
        if (file)
            file_id = id;
        drov_fs_file_unref(file);
    }
    ASSERT_EQ(file_id.size(), 40u);
    std::string at = top + file_id.substr(0, 2) + "/" + file_id.substr(2);
    ASSERT_EQ(truncate(at.c_str(), 0), 0);  // as a crash before the data reached the disk
    struct stat before, after;
    ASSERT_EQ(stat(at.c_str(), &before), 0);
    write_tree_file(wt + "/b.txt", "the same bytes");
    ASSERT_FALSE(commit(TRUE).empty());
    ASSERT_EQ(stat(at.c_str(), &after), 0);
    EXPECT_GT(after.st_size, 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    DrovFsFile *file = drov_fs_manager_get_file(s->fs_mgr, kCommitRepo, 1, file_id.c_str());
    EXPECT_NE(file, nullptr);
    drov_fs_file_unref(file);
    before = after;
    write_tree_file(wt + "/c.txt", "the same bytes");
    ASSERT_FALSE(commit(TRUE).empty());
    ASSERT_EQ(stat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(CommitTest, LargeAdditionCommitsInTwoSteps)
{
    const int kFiles = 5;
    for (int i = 0; i < kFiles; i++)
        write_tree_file(wt + "/big/f" + std::to_string(i), std::string(30 << 20, 'a' + i));
    repo->partial_commit_enabled = TRUE;
    WTStatus *status = watch();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_SCAN) + " "}));

    std::string first = commit(FALSE);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(g_atomic_int_get(&status->more_to_commit), 1);
    EXPECT_EQ(changes("", first).size(), 4u) << "stops after the file passing 100 MiB";

    std::string second = commit(FALSE);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(changes(first, second).size(), 1u);
    EXPECT_EQ(changes("", second).size(), (size_t)kFiles);
    EXPECT_EQ(commit(FALSE), "");
    EXPECT_EQ(g_atomic_int_get(&status->more_to_commit), 0);
    wt_status_unref(status);
}

TEST_F(CommitTest, DeleteAndCreateOfTheSameNameIsOneRename)
{
    write_tree_file(wt + "/a/x.txt", "moving content");
    write_tree_file(wt + "/b/keep.txt", "stays");
    std::string first = commit(TRUE);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);

    g_unlink((wt + "/a/x.txt").c_str());
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_REMOVED) + " a/x.txt"}));
    // Written in place, as an editor saving a new file does.
    FILE *f = fopen((wt + "/b/x.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("moving content", f);
    fclose(f);
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_UPDATED) + " b/x.txt"}));
    std::string second = commit(FALSE);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(changes(first, second), (std::set<std::string>{"R a/x.txt b/x.txt"}));
    wt_status_unref(status);
}

// Two downloads applied chained folder renames (d-17 -> d-36/d-67, then
// d-36 -> d-54) and the monitor saw both. Neither is the user's: the
// commit after them records nothing, above all no deletion of a file that
// is there.
TEST_F(CommitTest, TheDaemonsOwnChainedRenamesAreNoChangeOfTheUsers)
{
    // The other machine's tree, its folder renamed twice there.
    const std::string other = dir.sub("other");
    write_tree_file(other + "/d-17/a.txt", "alpha");
    write_tree_file(other + "/d-17/b.txt", "bravo");
    write_tree_file(other + "/top.txt", "top");
    std::string c0 = make_commit(kCommitRepo, index_tree(kCommitRepo, "other"));
    ASSERT_EQ(g_mkdir((other + "/d-36").c_str(), 0755), 0);
    ASSERT_EQ(rename((other + "/d-17").c_str(), (other + "/d-36/d-67").c_str()), 0);
    std::string c1 = make_commit(kCommitRepo, index_tree(kCommitRepo, "other"), c0);
    // Made from c1's tree, not from the folder: a tree indexed anew dates
    // its folders now, and one a second later would not be a rename.
    std::string c2 = make_commit(kCommitRepo, rename_in_tree(kCommitRepo, root_of(c1), "d-36", "d-54"), c1);

    ASSERT_EQ(checkout(repo, c0), 0);
    set_head(repo, c0);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);

    ASSERT_EQ(checkout(repo, c1), 0);
    set_head(repo, c1);
    ASSERT_EQ(checkout(repo, c2), 0);
    set_head(repo, c2);
    // The first download wrote the folder anew, the second moved it.
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_REMOVED) + " d-17",
                                         std::to_string(WT_KIND_MOVED) + " d-36"}));
    std::map<std::string, std::string> files = {
        {"d-54/d-67/a.txt", "alpha"}, {"d-54/d-67/b.txt", "bravo"}, {"top.txt", "top"}};
    ASSERT_EQ(files_below(wt), files);

    std::string after = commit(FALSE);
    if (!after.empty()) {
        EXPECT_EQ(changes(c2, after), std::set<std::string>{});
    }
    EXPECT_EQ(files_below(wt), files);
    EXPECT_EQ(commit(TRUE), "");
    wt_status_unref(status);
}

// A deletion read from an event that is out of date (the file was made
// again since, say) never deletes a file that is there.
TEST_F(CommitTest, StaleDeleteEventKeepsTheFileThatIsThere)
{
    write_tree_file(wt + "/d/a.txt", "alpha");
    write_tree_file(wt + "/keep.txt", "keep");
    std::string first = commit(TRUE);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);
    for (const char *path : {"d/a.txt", "d", "keep.txt"})
        wt_status_queue_event(status, wt_event_new(WT_KIND_REMOVED, path, NULL));
    std::string after = commit(FALSE);
    if (!after.empty()) {
        EXPECT_EQ(changes(first, after), std::set<std::string>{});
    }
    EXPECT_EQ(commit(TRUE), "");
    wt_status_unref(status);
}

// A delete and a create of one file name in a row read as a rename. When
// the two files only look alike (same size, same time, other content;
// here the events are out of date, as a download's own writes read back
// are), the created file keeps its own content in the commit.
TEST_F(CommitTest, DeleteAndCreateOfLookAlikeFilesKeepTheirOwnContent)
{
    write_tree_file(wt + "/d1/s.txt", "1111");
    write_tree_file(wt + "/d2/s.txt", "2222");
    struct utimbuf same = {1700000000, 1700000000};
    for (const char *path : {"/d1/s.txt", "/d2/s.txt"})
        ASSERT_EQ(utime((wt + path).c_str(), &same), 0);
    std::string first = commit(TRUE);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);
    wt_status_queue_event(status, wt_event_new(WT_KIND_REMOVED, "d1/s.txt", NULL));
    wt_status_queue_event(status, wt_event_new(WT_KIND_UPDATED, "d2/s.txt", NULL));
    std::string after = commit(FALSE);
    if (!after.empty()) {
        EXPECT_EQ(changes(first, after), std::set<std::string>{});
    }
    EXPECT_EQ(commit(TRUE), "");
    wt_status_unref(status);
}

// An out-of-date folder rename onto a folder that is there (the daemon's
// own rename of a download, read back, say) must not take the files of
// that folder out of the commit: the index knows them unchanged, and they
// stay in the tree.
TEST_F(CommitTest, StaleFolderRenameOntoAFolderThatIsThereDeletesNothing)
{
    write_tree_file(wt + "/x/a.txt", "alpha");
    write_tree_file(wt + "/x/b.txt", "bravo");
    write_tree_file(wt + "/y/c.txt", "charlie");
    std::string first = commit(TRUE);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);
    wt_status_queue_event(status, wt_event_new(WT_KIND_MOVED, "y", "x"));
    std::string after = commit(FALSE);
    if (!after.empty()) {
        for (const std::string &change : changes(first, after))
            EXPECT_NE(change[0], 'D') << change;
    }
    EXPECT_EQ(files_below(wt), (std::map<std::string, std::string>{
                                   {"x/a.txt", "alpha"}, {"x/b.txt", "bravo"},
                                   {"y/c.txt", "charlie"}}));
    std::string last = commit(TRUE);
    std::string head = last.empty() ? (after.empty() ? first : after) : last;
    EXPECT_EQ(changes(first, head), std::set<std::string>{});
    wt_status_unref(status);
}

// Out-of-date renames in a chain (x into t/y, then t onto d, as a download's
// own renames read back leave them) must not replace the folder d that is
// there: its files stay in the commit, unchanged, though the index already
// knows them and no scan adds them again.
TEST_F(CommitTest, StaleChainedRenamesKeepTheFolderThatIsThere)
{
    write_tree_file(wt + "/x/a.txt", "alpha");
    write_tree_file(wt + "/d/b.txt", "bravo");
    std::string first = commit(TRUE);
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);
    wt_status_queue_event(status, wt_event_new(WT_KIND_MOVED, "x", "t/y"));
    wt_status_queue_event(status, wt_event_new(WT_KIND_MOVED, "t", "d"));
    std::string after = commit(FALSE);
    if (!after.empty()) {
        for (const std::string &change : changes(first, after))
            EXPECT_NE(change[0], 'D') << change;
    }
    EXPECT_EQ(commit(TRUE), "");
    wt_status_unref(status);
}

// A file the index knows unchanged but the head's tree lacks (taken out
// by an event that was not the user's) is committed by the next full scan
// instead of staying on this disk alone, with its blocks, which went from
// the data folder when they were uploaded, stored again for the upload.
TEST_F(CommitTest, FullScanCommitsAnIndexedFileTheTreeLacks)
{
    write_tree_file(wt + "/a.txt", "alpha");
    std::string first = commit(TRUE);
    write_tree_file(wt + "/d/b.txt", "bravo");
    struct utimbuf past = {1700000000, 1700000000};  // an entry whose stat is trusted
    ASSERT_EQ(utime((wt + "/d/b.txt").c_str(), &past), 0);
    ASSERT_FALSE(commit(TRUE).empty());
    ASSERT_EQ(drov_block_manager_remove_store(s->block_mgr, kCommitRepo), 0);
    set_head(repo, first);
    std::string after = commit(TRUE);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(changes(first, after), std::set<std::string>{"A d/b.txt"});
    g_autofree char *id = drov_fs_manager_path_to_file_id(s->fs_mgr, kCommitRepo, 1,
                                                          root_of(after).c_str(), "d/b.txt", NULL);
    ASSERT_NE(id, nullptr);
    DrovFsFile *file = drov_fs_manager_get_file(s->fs_mgr, kCommitRepo, 1, id);
    ASSERT_NE(file, nullptr);
    for (uint32_t i = 0; i < file->n_blocks; i++)
        EXPECT_TRUE(drov_block_manager_block_exists(s->block_mgr, kCommitRepo, 1, file->blk_sha1s[i]));
    drov_fs_file_unref(file);
    EXPECT_EQ(commit(TRUE), "");
}

// A download killed part-way leaves its marked temporary file (or an
// empty one, killed before the mark), and a folder the user moves takes it
// where no checkout looks. A full scan removes such leftovers of files
// that a download would start again; one being written (recent), one of
// someone else's (no mark, not empty) and one of a file not known here
// stay.
TEST_F(CommitTest, FullScanRemovesLeftoverTemporaryFilesOnly)
{
    write_tree_file(wt + "/moved/a.txt", "alpha");
    std::string first = commit(TRUE);
    g_autofree char *id = drov_fs_manager_path_to_file_id(s->fs_mgr, kCommitRepo, 1,
                                                          root_of(first).c_str(), "moved/a.txt",
                                                          NULL);
    ASSERT_NE(id, nullptr);
    struct Temp {
        const char *name, *mark;
        bool old, stays;
        const char *content = "part";
    } temps[] = {
        {".a.txt.zelvora-part", id, true, false},
        {".b.txt.zelvora-part", id, false, true},
        {".c.txt.zelvora-part", nullptr, true, true},
        {".d.txt.zelvora-part", "0123456789012345678901234567890123456789", true, true},
        {".e.txt.zelvora-part", nullptr, true, false, ""},
    };
    struct utimbuf old_time = {time(NULL) - 3600, time(NULL) - 3600};
    for (const Temp &t : temps) {
        std::string path = wt + "/moved/" + t.name;
        write_tree_file(path, t.content);
        if (t.mark) {
            ASSERT_EQ(drov_write_file_stream(path.c_str(), CHECKOUT_FILE_ID_STREAM, t.mark, 40), 0);
        }
        if (t.old) {
            ASSERT_EQ(utime(path.c_str(), &old_time), 0);
        }
    }
    EXPECT_EQ(commit(TRUE), "");
    for (const Temp &t : temps)
        EXPECT_EQ(g_file_test((wt + "/moved/" + t.name).c_str(), G_FILE_TEST_EXISTS), t.stays)
            << t.name;
}

// The user renames folder "d" to "e"; before that is committed, a download
// writes d/new.txt and indexes it there. Then the user may move "e" into the
// "d" the download made again, so that neither rename finds its new name on
// disk as its event left it, or delete that "d".
struct RenameAroundDownload {
    const char *name;
    const char *then_move, *to;  // then_move renamed to "to", or deleted when "to" is NULL
    std::map<std::string, std::string> files;
    std::set<std::string> changes;
};

struct FolderRenameAroundDownloadTest : CommitTest,
                                        ::testing::WithParamInterface<RenameAroundDownload> {};

TEST_P(FolderRenameAroundDownloadTest, MovesOnlyWhatMovedAndLeavesNoEntryWithoutAFile)
{
    const RenameAroundDownload &c = GetParam();
    write_tree_file(wt + "/d/s.txt", "synced");
    write_tree_file(wt + "/d/new.txt", "from the other machine");
    std::string remote = commit(TRUE);
    g_unlink((wt + "/d/new.txt").c_str());
    ASSERT_FALSE(commit(TRUE).empty());
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);

    ASSERT_EQ(rename((wt + "/d").c_str(), (wt + "/e").c_str()), 0);
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_MOVED) + " d"}));
    ASSERT_EQ(checkout(repo, remote), 0);
    set_head(repo, remote);
    if (c.then_move && c.to) {
        ASSERT_EQ(rename((wt + "/" + c.then_move).c_str(), (wt + "/" + c.to).c_str()), 0);
        ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_MOVED) + " " + c.then_move}));
    } else if (c.then_move) {
        ASSERT_EQ(g_unlink((wt + "/" + c.then_move + "/new.txt").c_str()), 0);
        ASSERT_EQ(g_rmdir((wt + "/" + c.then_move).c_str()), 0);
        ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_REMOVED) + " " + c.then_move}));
    }
    ASSERT_EQ(files_below(wt), c.files);

    std::string after = commit(FALSE);
    ASSERT_FALSE(after.empty());
    // No entry for a file that is not on disk, none missing for one that is.
    EXPECT_EQ(changes(remote, after), c.changes);
    EXPECT_EQ(commit(TRUE), "");
    wt_status_unref(status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRenameAroundDownloadTest,
    ::testing::Values(
        RenameAroundDownload{"renamed_once",
                             nullptr,
                             nullptr,
                             {{"d/new.txt", "from the other machine"}, {"e/s.txt", "synced"}},
                             {"R d/s.txt e/s.txt"}},
        RenameAroundDownload{"renamed_again_into_the_old_name",
                             "e",
                             "d/f",
                             {{"d/new.txt", "from the other machine"}, {"d/f/s.txt", "synced"}},
                             {"R d/s.txt d/f/s.txt"}},
        RenameAroundDownload{"old_name_deleted",
                             "d",
                             nullptr,
                             {{"e/s.txt", "synced"}},
                             {"R d/s.txt e/s.txt", "D d/new.txt", "C d"}}),
    [](const ::testing::TestParamInfo<RenameAroundDownload> &i) { return i.param.name; });

// The head holds a version of d/f.txt that never reached this disk (its
// checkout failed alone: no permission, say), and the index the version
// the user has. Deleting the file, or its folder, deletes what the user
// saw: the server's newer version stays, as it wins over a deletion when
// a commit is carried over a newer head, and the next checkout brings it.
struct UnseenVersion {
    const char *name;
    const char *deleted;  // by the user, with its folder's content
    bool events;          // the monitor's events, else a full scan
    std::set<std::string> changes;
};

void PrintTo(const UnseenVersion &c, std::ostream *os)
{
    *os << c.name;
}

struct UnseenVersionBase : CommitTest {
    std::string seen, server;

    // The worktree and the index at the version the user saw, the head at
    // the server's: as after a checkout in which d/f.txt failed.
    void make_unseen()
    {
        write_tree_file(wt + "/d/a.txt", "seen");
        write_tree_file(wt + "/d/f.txt", "seen version");
        write_tree_file(wt + "/keep.txt", "keep");
        seen = commit(TRUE);
        write_tree_file(wt + "/d/f.txt", "the server's newer version");
        server = commit(TRUE);
        ASSERT_FALSE(server.empty());
        ASSERT_EQ(checkout(repo, seen), 0);
        set_head(repo, server);
        ASSERT_EQ(read_file(wt + "/d/f.txt"), "seen version");
    }

    std::string file_id(const std::string &commit_id, const char *path)
    {
        GError *error = NULL;
        g_autofree char *id = drov_fs_manager_path_to_file_id(
            s->fs_mgr, kCommitRepo, 1, root_of(commit_id).c_str(), path, &error);
        g_clear_error(&error);
        return id ? id : "";
    }
};

struct UnseenVersionTest : UnseenVersionBase, ::testing::WithParamInterface<UnseenVersion> {};

TEST_P(UnseenVersionTest, DeletionKeepsTheServersNewerVersion)
{
    const UnseenVersion &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_unseen());

    WTStatus *status = c.events ? watch_settled() : nullptr;
    ASSERT_TRUE(!c.events || status);
    std::string full = wt + "/" + c.deleted;
    if (g_file_test(full.c_str(), G_FILE_TEST_IS_DIR)) {
        std::filesystem::remove_all(full);
    } else {
        ASSERT_EQ(g_unlink(full.c_str()), 0);
    }
    if (status) {
        ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_REMOVED) + " " + c.deleted}));
    }
    std::string after = commit(!c.events);
    EXPECT_EQ(after.empty() ? std::set<std::string>{} : changes(server, after), c.changes);
    if (status)
        wt_status_unref(status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnseenVersionTest,
    ::testing::Values(UnseenVersion{"folder_scanned", "d", false, {"D d/a.txt"}},
                      UnseenVersion{"folder_watched", "d", true, {"D d/a.txt"}},
                      UnseenVersion{"file_scanned", "d/f.txt", false, {}},
                      UnseenVersion{"file_watched", "d/f.txt", true, {}}),
    [](const ::testing::TestParamInfo<UnseenVersion> &i) { return i.param.name; });

// The user edits the old version before the failed file is tried again:
// the edit is committed, and the server's version, which never reached
// this disk, stays beside it under a conflict name, as a concurrent edit
// would. The next checkout writes it here.
TEST_F(UnseenVersionBase, EditKeepsTheServersNewerVersionAsAConflictCopy)
{
    ASSERT_NO_FATAL_FAILURE(make_unseen());
    std::string theirs = file_id(server, "d/f.txt");
    ASSERT_EQ(repo_checkout_retry_add(mgr(), kCommitRepo, theirs.c_str(), "d/f.txt"), 0);
    write_tree_file(wt + "/d/f.txt", "my edit of the version I saw");
    std::string after = commit(TRUE);
    ASSERT_FALSE(after.empty());
    std::set<std::string> diff = changes(server, after);
    std::string conflict;
    for (const std::string &line : diff)
        if (line.rfind("A d/f (DVConflict ", 0) == 0)
            conflict = line.substr(2);
    EXPECT_EQ(diff, (std::set<std::string>{"M d/f.txt", "A " + conflict})) << after;
    EXPECT_EQ(file_id(after, conflict.c_str()), theirs);

    ASSERT_EQ(checkout(repo, after), 0);
    EXPECT_EQ(read_file(wt + "/" + conflict), "the server's newer version");
    EXPECT_EQ(read_file(wt + "/d/f.txt"), "my edit of the version I saw");
    EXPECT_EQ(commit(TRUE), "") << "the copy is indexed as written";
    g_autoptr(GHashTable) left = repo_checkout_retry_load(mgr(), kCommitRepo);
    EXPECT_EQ(left, nullptr);
}

TEST_F(CommitTest, ReadOnlyFolderKeepsTheChangeOutAndReportsIt)
{
    write_tree_file(wt + "/ro/old.txt", "synced");
    std::string first = commit(TRUE);
    GList *perms = g_list_prepend(NULL, folder_perm_new("/ro", "r"));
    ASSERT_EQ(drov_repo_manager_update_folder_perms(mgr(), kCommitRepo, FOLDER_PERM_TYPE_USER, perms), 0);
    folder_perm_list_free(perms);

    write_tree_file(wt + "/ro/new.txt", "not allowed");
    write_tree_file(wt + "/rw.txt", "allowed");
    std::string second = commit(TRUE);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(changes(first, second), (std::set<std::string>{"A rw.txt"}));
    EXPECT_EQ(repo_db_get_int64(mgr(), "SELECT err_id FROM FileSyncError WHERE path=?",
                                {"ro/new.txt"}), 9);
}

// The user moves files out of a file and a folder that the other machine
// renamed; the download of those renames comes before the moves are
// committed. The renamed versions must be on disk, and the commit after
// must upload the moves and name no file that is not there.
TEST_F(CommitTest, RemoteRenamesOfFilesMovedAwayLocallyAreDownloaded)
{
    write_tree_file(wt + "/f.txt", "file renamed there");
    write_tree_file(wt + "/d/x.txt", "moved out of the renamed folder");
    write_tree_file(wt + "/d/y.txt", "stays in it");
    ASSERT_FALSE(commit(TRUE).empty());
    ASSERT_EQ(rename((wt + "/f.txt").c_str(), (wt + "/g.txt").c_str()), 0);
    ASSERT_EQ(rename((wt + "/d").c_str(), (wt + "/d2").c_str()), 0);
    std::string remote = commit(TRUE);
    ASSERT_EQ(rename((wt + "/g.txt").c_str(), (wt + "/f.txt").c_str()), 0);
    ASSERT_EQ(rename((wt + "/d2").c_str(), (wt + "/d").c_str()), 0);
    std::string local = commit(TRUE);
    ASSERT_EQ(changes(local, remote, TRUE),
              (std::set<std::string>{"R f.txt g.txt", "E d d2"}));
    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);

    ASSERT_EQ(rename((wt + "/f.txt").c_str(), (wt + "/u1.txt").c_str()), 0);
    ASSERT_EQ(rename((wt + "/d/x.txt").c_str(), (wt + "/u2.txt").c_str()), 0);
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_MOVED) + " f.txt",
                                         std::to_string(WT_KIND_MOVED) + " d/x.txt"}));
    ASSERT_EQ(checkout(repo, remote), 0);
    set_head(repo, remote);
    EXPECT_EQ(files_below(wt), (std::map<std::string, std::string>{
                                   {"g.txt", "file renamed there"},
                                   {"d2/x.txt", "moved out of the renamed folder"},
                                   {"d2/y.txt", "stays in it"},
                                   {"u1.txt", "file renamed there"},
                                   {"u2.txt", "moved out of the renamed folder"}}));

    std::string after = commit(FALSE);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(changes(remote, after), (std::set<std::string>{"A u1.txt", "A u2.txt"}));
    EXPECT_EQ(commit(TRUE), "") << "index, tree and disk agree";
    wt_status_unref(status);
}

// A file recorded right after its write is racily clean until its content
// confirms it. In a read-only folder nothing indexes it again, so the scan
// itself must confirm it: else it never reads "synced" and looks changed.
TEST_F(CommitTest, JustSyncedFileInReadOnlyFolderReadsSyncedAndAChangeIsStillSeen)
{
    write_tree_file(wt + "/ro/a.txt", "synced");
    ASSERT_FALSE(commit(TRUE).empty());
    GList *perms = g_list_prepend(NULL, folder_perm_new("/ro", "r"));
    ASSERT_EQ(drov_repo_manager_update_folder_perms(mgr(), kCommitRepo, FOLDER_PERM_TYPE_USER, perms), 0);
    folder_perm_list_free(perms);
    static std::map<std::string, int> published;
    published.clear();
    DrovRepoHooks saved = mgr()->hooks;
    mgr()->hooks.set_path_status = [](void *, const char *, const char *path, int status,
                                      gboolean) { published[path] = status; };
    auto errors = [&] {
        return repo_db_get_int64(mgr(), "SELECT COUNT(*) FROM FileSyncError WHERE path=?",
                                 {"ro/a.txt"});
    };

    WTStatus *status = watch_settled();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(published["ro/a.txt"], REPO_PATH_SYNCED);
    EXPECT_EQ(errors(), 0);

    // Same size, written in place within the same moments.
    FILE *f = fopen((wt + "/ro/a.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("edited", f);
    fclose(f);
    ASSERT_TRUE(wait_for_events(status, {std::to_string(WT_KIND_UPDATED) + " ro/a.txt"}));
    EXPECT_EQ(commit(FALSE), "");
    EXPECT_EQ(errors(), 1);
    mgr()->hooks = saved;
    wt_status_unref(status);
}

// A local commit not on the server edited a file in one of two copies of
// one folder (both sides had renamed it at once); the server moved one
// copy and deleted the other, so the commit is carried over that head.
// The trees cannot tell which copy moved: the edit stays where the user
// made it, beside the moved copy, which keeps the server's content,
// whichever copy the user edited.
struct TwinFolderCarryOverTest : CommitTest, ::testing::WithParamInterface<const char *> {
    typedef std::map<std::string, std::string> Files;
    // The library's head at the local commit, its "master" (the server's
    // head it knows) at base, as after a refused upload.
    void split_head_from_master(const std::string &local, const std::string &base)
    {
        DrovBranch *head = drov_branch_new("local", kCommitRepo, local.c_str());
        ASSERT_EQ(drov_branch_manager_add_branch(s->branch_mgr, head), 0);
        EXPECT_EQ(drov_repo_set_head(repo, head), 0);
        drov_branch_unref(head);
        DrovBranch *master = drov_branch_manager_get_branch(s->branch_mgr, kCommitRepo, "master");
        ASSERT_NE(master, nullptr);
        drov_branch_set_commit(master, base.c_str());
        EXPECT_EQ(drov_branch_manager_update_branch(s->branch_mgr, master), 0);
        drov_branch_unref(master);
    }

    // base's tree with d-a moved to d-c and d-b gone, as the server makes it.
    std::string moved_and_deleted(const std::string &base)
    {
        ChangeSet *cs = changeset_new(s->fs_mgr, kCommitRepo, 1, root_of(base).c_str());
        changeset_apply_change(cs, 'R', NULL, NULL, NULL, "d-a", "d-c");
        changeset_remove_path(cs, 'C', "d-b", FALSE, NULL);
        g_autofree char *root = changeset_commit_tree(cs);
        changeset_free(cs);
        return root ? make_commit(kCommitRepo, root, base) : "";
    }
};

TEST_P(TwinFolderCarryOverTest, EditStaysWhereItWasMade)
{
    const std::string edited = GetParam();
    // Fixed times: both copies are one object, as after the two renames.
    for (const char *copy : {"d-a", "d-b"}) {
        for (const auto &[name, content] : Files{{"s.txt", "v0"}, {"t.txt", "t"}}) {
            std::string full = wt + "/" + copy + "/" + name;
            write_tree_file(full, content);
            struct utimbuf at = {1600000000, 1600000000};
            ASSERT_EQ(utime(full.c_str(), &at), 0);
        }
    }
    std::string base = commit(TRUE);
    ASSERT_FALSE(base.empty());
    std::string server = moved_and_deleted(base);
    ASSERT_FALSE(server.empty());
    write_tree_file(wt + "/" + edited + "/s.txt", "my edit");
    std::string local = commit(TRUE);
    ASSERT_FALSE(local.empty());
    ASSERT_NO_FATAL_FAILURE(split_head_from_master(local, base));
    drov_repo_manager_set_repo_property(mgr(), kCommitRepo, "rebase-base", base.c_str());
    drov_repo_manager_set_repo_property(mgr(), kCommitRepo, "rebase-local", local.c_str());

    ASSERT_EQ(checkout(repo, server), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt),
              (Files{{"d-c/s.txt", "v0"}, {"d-c/t.txt", "t"}, {edited + "/s.txt", "my edit"}}));
}

INSTANTIATE_TEST_SUITE_P(EditedCopy, TwinFolderCarryOverTest, ::testing::Values("d-a", "d-b"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(i.param).replace(1, 1, "_");
                         });

}  // namespace
