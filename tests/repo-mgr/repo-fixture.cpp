/*
 * Builds small libraries in a real session on temporary folders and plays the server for their
 * downloads. Test files are indexed into the session's own stores, turned into trees and commits,
 * and registered as repositories. A checkout then fetches the blocks back through callbacks that
 * restart() installs in the repository manager. Those callbacks read the same stores, and a shared
 * LocalBlockSource tells them which block to damage, delay or stop at. Its mutex and condition
 * variable coordinate the sending threads, so a test can end the process at a chosen point of a
 * download.
 */
#include "repo-fixture.h"

#include <glib/gstdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/crypt.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/change-set.h"
#include "common/worktree/index.h"
#include "repo-checkout.h"
#include "session-config.h"

namespace {

// The indexing callback has no argument for the session, so it and the block functions find it
// here. restart() must update it whenever the session is replaced.
DrovikSession *g_session = nullptr;

// Adapts the index's callback form to the file system manager. The size it reports is not needed
// and is dropped.
int index_cb(const char *repo_id, int version, const char *path, unsigned char sha1[20],
             DrovikCrypt *crypt, gboolean write_data)
{
    gint64 size;
    return drov_fs_manager_index_blocks(g_session->fs_mgr, repo_id, version, path, sha1, &size,
                                        crypt, write_data, TRUE);
}

// Collects files depth first, as paths relative to root joined with "/". Folders themselves are
// not listed, so an empty one leaves no trace, and a folder that cannot be opened adds nothing.
// The order is whatever the system returns.
void walk(const std::string &root, const std::string &rel, std::vector<std::string> *out)
{
    std::string full = rel.empty() ? root : root + "/" + rel;
    GDir *d = g_dir_open(full.c_str(), 0, NULL);
    if (!d)
        return;
    while (const char *name = g_dir_read_name(d)) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        if (g_file_test((root + "/" + child).c_str(), G_FILE_TEST_IS_DIR))
            walk(root, child, out);
        else
            out->push_back(child);
    }
    g_dir_close(d);
}

// A minute at most for what a schedule waits for, so that a schedule that
// never comes fails (exit status 2) instead of hanging.
const auto kScheduleWait = std::chrono::seconds(60);

void wait_forever(std::unique_lock<std::mutex> &lk, LocalBlockSource *src)
{
    // The condition is never true, so neither a notification nor a spurious wake-up lets the
    // thread go on. Waiting releases the lock, which the other threads need to finish; the process
    // exit ends this wait.
    src->changed.wait(lk, [] { return false; });
}

// Before a block is sent: the end of the process when it is stop_at.
void begin_send(LocalBlockSource *src, const char *block_id)
{
    if (src->stop_at.empty())
        return;
    std::unique_lock<std::mutex> lk(src->lock);
    // The first thread to arrive with stop_at becomes the one that ends the process. The
    // notification wakes a thread parked in hold_until_stop, which then stays parked for good.
    if (src->stop_at == block_id && !src->stopping) {
        src->stopping = true;
        src->changed.notify_all();
        // std::includes needs sorted ranges, which std::set provides. With sent_first {A, B} and
        // sent {A, C} the wait goes on until end_send adds B. An empty sent_first is satisfied at
        // once.
        bool out = src->changed.wait_for(lk, kScheduleWait, [&] {
            return std::includes(src->sent.begin(), src->sent.end(), src->sent_first.begin(),
                                 src->sent_first.end());
        });
        // Ends at once without destructors or exit handlers, so the session is not closed in an
        // orderly way, as in a real kill.
        _exit(out ? 0 : 2);
    }
    // From here on, a block outside sent_first is parked before its first byte goes out, while
    // those in the set may pass, because the exit waits for them.
    if (src->stopping && !src->sent_first.count(block_id))
        wait_forever(lk, src);
}

// Records a block after its last piece, and wakes the stopping thread so that it checks its set
// again.
void end_send(LocalBlockSource *src, const char *block_id)
{
    if (src->stop_at.empty())
        return;
    std::lock_guard<std::mutex> lk(src->lock);
    src->sent.insert(block_id);
    src->changed.notify_all();
}

void hold_until_stop(LocalBlockSource *src)
{
    std::unique_lock<std::mutex> lk(src->lock);
    // If no stop arrives in time, the wait returns false and the block is sent to its end after
    // all.
    if (src->changed.wait_for(lk, kScheduleWait, [&] { return src->stopping; }))
        wait_forever(lk, src);
}

// Delivers one block as the server would: it opens the block in the local store and passes it to
// recv piece by piece. A non-zero answer from recv ends the loop and becomes the result. A block
// that cannot be opened sets the error code and is not counted as fetched.
int get_block(void *data, const RepoServer *, const char *repo_id, const char *block_id,
              RepoRecvFunc recv, void *recv_data, int *error)
{
    auto *src = (LocalBlockSource *)data;
    if (src->before_send)
        src->before_send(block_id);
    bool held = src->hold == block_id;
    begin_send(src, block_id);
    BlockHandle *h = drov_block_manager_open_block(g_session->block_mgr, repo_id, 1, block_id,
                                                   BLOCK_READ);
    if (!h) {
        *error = 21;
        return -1;
    }
    // Pieces are at most 1 MiB, so a larger block arrives in several calls of recv.
    std::vector<char> buf(1 << 20);
    int n, ret = 0;
    bool first = true;
    while (ret == 0 &&
           (n = drov_block_manager_read_block(g_session->block_mgr, h, buf.data(), buf.size())) >
               0) {
        // Flips bits in the first byte of the first piece, for example 0x41 becomes 0x14. The
        // length stays right, so the damage shows in the content alone.
        if (first && src->corrupt_block == block_id)
            buf[0] ^= 0x55;
        ret = recv(buf.data(), n, recv_data);
        // Comes after recv, so the receiver already holds a partial block when this thread stops.
        if (first && held)
            hold_until_stop(src);
        first = false;
    }
    drov_block_manager_close_block(g_session->block_mgr, h);
    drov_block_manager_block_handle_free(g_session->block_mgr, h);
    src->fetched++;
    end_send(src, block_id);
    return ret;
}

// Answers with the size of each block of a file, in file order, taken from the local store. The
// array is newly allocated and left to the caller. A block without metadata counts as size 0.
int get_block_map(void *data, const RepoServer *, const char *repo_id, const char *file_id,
                  gint64 **sizes, int *n)
{
    auto *src = (LocalBlockSource *)data;
    DrovFsFile *file = drov_fs_manager_get_file(g_session->fs_mgr, repo_id, 1, file_id);
    if (!file)
        return -1;
    *n = file->n_blocks;
    *sizes = g_new0(gint64, file->n_blocks);
    for (uint32_t i = 0; i < file->n_blocks; i++) {
        BlockMetadata *md = drov_block_manager_stat_block(g_session->block_mgr, repo_id, 1,
                                                          file->blk_sha1s[i]);
        (*sizes)[i] = md ? md->size : 0;
        g_free(md);
    }
    // Moves one byte between neighbours: with map_shift 0, sizes 100 and 50 become 101 and 49. The
    // total stays the same, so a check of the file size alone would not notice. Nothing changes
    // when there is no following block.
    if (src->map_shift >= 0 && src->map_shift + 1 < *n) {
        (*sizes)[src->map_shift]++;
        (*sizes)[src->map_shift + 1]--;
    }
    drov_fs_file_unref(file);
    return 0;
}

// Agrees to each request and just notes the path, so that a test can compare the locks taken with
// those released.
int lock_file(void *data, const RepoServer *, const char *, const char *path)
{
    ((LocalBlockSource *)data)->locked.push_back(path);
    return 0;
}

int unlock_file(void *data, const RepoServer *, const char *, const char *path)
{
    ((LocalBlockSource *)data)->unlocked.push_back(path);
    return 0;
}

}  // namespace

void write_tree_file(const std::string &path, const std::string &content)
{
    g_autofree char *dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0755);
    ASSERT_TRUE(g_file_set_contents(path.c_str(), content.data(), content.size(), NULL));
}

void RepoFixture::SetUp()
{
    g_mkdir_with_parents(wt_parent.c_str(), 0755);
    restart();
}

void RepoFixture::restart()
{
    // On the first call, from SetUp, there is no session yet. Later the old one is closed before
    // the new one opens the same folders.
    if (s) {
        drovik_session_close(s);
        g_object_unref(s);
    }
    s = drovik_session_new(data.c_str(), wt_parent.c_str(), config.c_str());
    ASSERT_NE(s, nullptr);
    drovik = g_session = s;
    ASSERT_EQ(drovik_session_prepare(s), 0);
    // The table lives in the repository manager of the new session, so it has to be set again each
    // time. The source belongs to the fixture, so its counters and settings carry on across a
    // restart.
    s->repo_mgr->server = {&source, get_block, get_block_map, lock_file, unlock_file, NULL, NULL};
}

void RepoFixture::TearDown()
{
    if (s) {
        drovik_session_close(s);
        g_object_unref(s);
    }
    // Clears both globals so that they do not point at the freed session.
    drovik = g_session = nullptr;
}

std::string RepoFixture::index_tree(const char *repo_id, const std::string &folder)
{
    std::string root_dir = dir.sub(folder.c_str());
    std::vector<std::string> files;
    walk(root_dir, "", &files);
    WorktreeIndex *index = index_new();
    index_ensure_initialised(index, 0);
    // Starts from the empty tree, so the result holds exactly the files found in the folder.
    ChangeSet *cs = changeset_new(s->fs_mgr, repo_id, 1, DROV_EMPTY_OBJECT_ID);
    for (const std::string &f : files) {
        std::string full = root_dir + "/" + f;
        struct stat st;
        EXPECT_EQ(drov_stat(full.c_str(), &st), 0);
        gboolean added;
        // Stores the file's blocks through index_cb and records the file in a temporary index.
        // That index serves to supply the object id, which is looked up next for the change set.
        EXPECT_EQ(index_add_file(repo_id, 1, index, f.c_str(), full.c_str(), &st, crypt,
                                 index_cb, "server", &added), 0);
        IndexEntry *ce = index_lookup_entry(index, f.c_str(), FALSE);
        changeset_apply_change(cs, 'A', ce->ce_id, &st, "server", f.c_str(), NULL);
    }
    char *root = changeset_commit_tree(cs);
    // A failed commit of the tree gives an empty id, which the caller has to check.
    std::string out = root ? root : "";
    g_free(root);
    changeset_free(cs);
    index_free(index);
    return out;
}

std::string RepoFixture::rename_in_tree(const char *repo_id, const std::string &root,
                                        const char *from, const char *to)
{
    ChangeSet *cs = changeset_new(s->fs_mgr, repo_id, 1, root.c_str());
    // A rename carries no object id or file status, just the two paths.
    changeset_apply_change(cs, 'R', NULL, NULL, NULL, from, to);
    char *renamed = changeset_commit_tree(cs);
    std::string out = renamed ? renamed : "";
    g_free(renamed);
    changeset_free(cs);
    return out;
}

std::string RepoFixture::make_commit(const char *repo_id, const std::string &root,
                                     const std::string &parent, const char *name)
{
    // Static, so it runs on across all tests in the process: the first commit gets 1700000001, the
    // next 1700000002. A child is thus always later than its parent.
    static gint64 clock = 1700000000;
    DrovCommit *c = drov_commit_new(NULL, repo_id, root.c_str(), "server@example.com",
                                    "0000000000000000000000000000000000000001", "test", ++clock);
    if (!parent.empty())
        c->parent_id = g_strdup(parent.c_str());
    c->repo_name = g_strdup(name);
    c->repo_desc = g_strdup("");
    c->version = 1;
    if (crypt) {
        // The key check values are placeholders: the checkout takes the
        // library's stored key.
        c->encrypted = TRUE;
        c->enc_version = crypt->version;
        c->magic = g_strnfill(64, 'a');
        c->random_key = g_strnfill(96, 'b');
        c->salt = g_strnfill(64, 'c');
    }
    EXPECT_EQ(drov_commit_manager_add_commit(s->commit_mgr, c), 0);
    // Copied before the unref, which may free the commit.
    std::string id = c->commit_id;
    drov_commit_unref(c);
    return id;
}

// The branch and the commit must already be stored when the repository is built from them, and the
// repository is added to the manager before it gets its head and worktree. It is returned with its
// files not yet checked out; clone_to does that.
DrovRepo *RepoFixture::add_repo(const char *repo_id, const std::string &commit_id,
                                const std::string &worktree)
{
    DrovBranch *b = drov_branch_new("master", repo_id, commit_id.c_str());
    EXPECT_EQ(drov_branch_manager_add_branch(s->branch_mgr, b), 0);
    DrovCommit *c = drov_commit_manager_get_commit(s->commit_mgr, repo_id, 1, commit_id.c_str());
    DrovRepo *repo = drov_repo_new(repo_id, NULL, NULL);
    drov_repo_from_commit(repo, c);
    drov_commit_unref(c);
    EXPECT_EQ(drov_repo_manager_add_repo(mgr(), repo), 0);
    EXPECT_EQ(drov_repo_set_head(repo, b), 0);
    drov_branch_unref(b);
    g_mkdir_with_parents(worktree.c_str(), 0755);
    EXPECT_EQ(drov_repo_manager_set_repo_worktree(mgr(), repo, worktree.c_str()), 0);
    drov_repo_manager_set_repo_email(mgr(), repo, "me@example.com");
    return repo;
}

// Runs the real fetch and checkout and returns its result, 0 for success. It leaves the head where
// it was, so a test can look at the state before set_head.
int RepoFixture::checkout(DrovRepo *repo, const std::string &commit_id, gboolean clone)
{
    RepoCheckoutTask task;
    repo_checkout_task_init(&task);
    g_strlcpy(task.repo_id, repo->id, sizeof(task.repo_id));
    task.repo_version = 1;
    task.repo_name = repo->name;
    task.email = "me@example.com";
    task.is_clone = clone;
    task.worktree = repo->worktree;
    task.owner = &source;
    // A lambda without captures converts to a plain function pointer, so the source has to come in
    // through owner, which must therefore point to a LocalBlockSource.
    task.wait_objects = [](void *owner) {
        LocalBlockSource *src = (LocalBlockSource *)owner;
        return src->objects_ready ? src->objects_ready() : 0;
    };
    return drov_repo_fetch_and_checkout(mgr(), &task, commit_id.c_str());
}

void RepoFixture::set_head(DrovRepo *repo, const std::string &commit_id)
{
    // Changes the branch in memory first, then saves it, so that the new head is still there after
    // a restart.
    drov_branch_set_commit(repo->head, commit_id.c_str());
    ASSERT_EQ(drov_branch_manager_update_branch(s->branch_mgr, repo->head), 0);
}

void RepoFixture::clone_to(DrovRepo *repo, const std::string &commit_id)
{
    // A failed checkout returns from here, so the head does not move to a commit whose files are
    // not in place.
    ASSERT_EQ(checkout(repo, commit_id, TRUE), 0);
    set_head(repo, commit_id);
}

// Two folders are equal in files and contents when their maps are equal. Empty folders do not
// appear.
std::map<std::string, std::string> RepoFixture::files_below(const std::string &folder)
{
    std::vector<std::string> files;
    walk(folder, "", &files);
    std::map<std::string, std::string> out;
    for (const std::string &f : files)
        out[f] = read_file(folder + "/" + f);
    return out;
}

std::string RepoFixture::read_file(const std::string &path)
{
    gchar *text = NULL;
    gsize len = 0;
    g_file_get_contents(path.c_str(), &text, &len, NULL);
    // The explicit length keeps zero bytes inside the content. On failure GLib leaves a NULL text
    // and length 0, which gives an empty string.
    std::string out(text ? text : "", len);
    g_free(text);
    return out;
}
