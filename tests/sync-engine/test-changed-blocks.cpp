// A file changed in its middle on one machine reaches another as the
// blocks that hold changed bytes: the rest is copied from the file it
// replaces, each block checked against its id; a block on disk that no
// longer matches is fetched, and a user's edit made during the download is
// kept. Whatever
// starts the sync, the change is indexed once. Blocks of an edit that the
// server lost before its upload are taken from the worktree again.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "daemon-proc.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "sync-error.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"
#include "tests/support/random-bytes.h"

namespace {

const char *const kName = "big.bin";
// Small blocks, so that a few MiB are many of them (the server cuts the
// seed with the same size).
const int kBlockSize = 64 * 1024;
const size_t kSize = 4 << 20;
// What machine A writes over the middle of the file.
const size_t kChangeLen = 100000;

std::string random_bytes(size_t n, guint32 seed)
{
    return seeded_random_bytes(n, seed);
}

// Writes bytes over path at offset, in place.
bool overwrite(const std::string &path, size_t offset, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    bool ok = fd >= 0 &&
              pwrite(fd, bytes.data(), bytes.size(), (off_t)offset) == (ssize_t)bytes.size();
    if (fd >= 0)
        close(fd);
    return ok;
}

int count_of(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

// Two daemons with the library cloned; the server cuts blocks of kBlockSize.
struct TwoMachines : ::testing::Test {
    TmpDir dir;
    TestServer server;
    DaemonProc a, b;
    std::string repo_id, token, original;
    bool with_b = true;  // b clones too
    size_t size = kSize;  // of the file
    std::string other;    // the content of a second file, other.bin ("": none)

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        std::string seed = dir.sub("seed");
        g_mkdir(seed.c_str(), 0700);
        original = random_bytes(size, 11);
            write_file(seed + "/" + kName, original);
        if (!other.empty())
            write_file(seed + "/other.bin", other);
        ASSERT_NE(server.seed(repo_id, seed, json_pack("{s:i}", "block_size", kBlockSize)), "");
        ASSERT_TRUE(start_and_clone(a, "a"));
        if (with_b) {
            ASSERT_TRUE(start_and_clone(b, "b"));
        }
    }

    // The block size is read when the daemon starts: it is set, then the
    // daemon starts again before it clones, and waits for the file to be
    // content (the seeded one when NULL).
    bool start_and_clone(DaemonProc &d, const char *name, const std::string *content = nullptr)
    {
        d.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "1";
        d.env["DROVIK_DEBUG"] = "Sync";
        d.config_keys["block_size"] = std::to_string(kBlockSize);
        if (!d.start(dir.sub(name)))
            return false;
        d.stop();
        if (!d.start(d.root))
            return false;
        GError *error = NULL;
        std::string more = clone_more_info(server.url);
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, repo_id.c_str(), 1, "Docs", (d.worktrees + "/Docs").c_str(),
            token.c_str(), kNone, kNone, kTestUser, kNone, 0, more.c_str());
        EXPECT_NE(id, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        bool ok = wait_until(
            [&] {
                return sync_state(d, repo_id) == "synchronized" &&
                       read_file(file_of(d)) == (content ? *content : original);
            },
            kLong);
        EXPECT_TRUE(ok) << d.log_tail();
        return ok;
    }

    std::string file_of(DaemonProc &d) const { return d.worktrees + "/Docs/" + kName; }
    size_t change_at() const { return size / 2; }
    // Where B's copy is touched: a block the change leaves alone.
    size_t touch_at() const { return size - 3000; }

    std::string local_head(DaemonProc &d) { return ::local_head(d, repo_id); }

    // Block ids the server was asked for with `method`, and how often.
    std::map<std::string, int> block_requests(const char *method)
    {
        json_t *log = server.requests();
        std::map<std::string, int> ids;
        size_t i;
        json_t *r;
        json_array_foreach(log, i, r)
        {
            const char *path = json_string_value(json_object_get(r, "path"));
            const char *at = path ? strstr(path, "/block/") : NULL;
            if (at && strcmp(json_string_value(json_object_get(r, "method")), method) == 0)
                ids[at + strlen("/block/")]++;
        }
        json_decref(log);
        return ids;
    }

    // The files of d's worktree other than the synced one (conflict copies).
    std::map<std::string, std::string> other_files(DaemonProc &d)
    {
        std::map<std::string, std::string> others = tree_files(d.worktrees + "/Docs");
        others.erase(kName);
        return others;
    }
};

// When machine B's copy is touched, relative to the download of A's change.
enum class Touch {
    kNone,
    kBytesBehindAnUnchangedStat,  // before: its bytes change, its time is put back
    kUserEditDuringDownload,      // while the first changed block is on its way
};

struct ChangeCase {
    const char *name;
    Touch touch;
    bool conflict_copy;  // the user's version is kept beside the new one
    size_t size;         // of the file: beyond 16 MiB, blocks are fetched ahead
    // b's file takes the change into its own blocks (keeps its inode); else
    // a new copy replaces it.
    bool in_place;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

struct ChangedBlocks : TwoMachines, ::testing::WithParamInterface<ChangeCase> {
    ChangedBlocks() { size = GetParam().size; }
};

TEST_P(ChangedBlocks, OnlyTheBlocksThatDifferAreFetched)
{
    const ChangeCase &c = GetParam();
    std::string at_b = file_of(b);
    std::string touched = original;
    const std::string touch = "touched on machine b";
    touched.replace(touch_at(), touch.size(), touch);
    if (c.touch == Touch::kBytesBehindAnUnchangedStat) {
        struct stat st;
        ASSERT_EQ(stat(at_b.c_str(), &st), 0);
        ASSERT_TRUE(overwrite(at_b, touch_at(), touch));
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, at_b.c_str(), times, 0), 0);
        g_usleep(3 * G_USEC_PER_SEC);  // the watcher's look at it is over
    }
    // The user's edit must land while the block is held back: a loaded
    // machine (the sanitizer tests beside the seeds) has taken over 4 s
    // from the request to the edit.
    if (c.touch == Touch::kUserEditDuringDownload)
        server.add_fault(json_pack("{s:s, s:s, s:i, s:i}", "path", "/block/", "method", "GET",
                                   "delay", 12, "times", 1));
    struct stat was;
    ASSERT_EQ(stat(at_b.c_str(), &was), 0);
    server.clear_requests();
    std::string before = server.head(repo_id);
    std::string changed = original;
    changed.replace(change_at(), kChangeLen, random_bytes(kChangeLen, 12));
    ASSERT_TRUE(overwrite(file_of(a), change_at(), changed.substr(change_at(), kChangeLen)));
    ASSERT_TRUE(wait_until(
        [&] {
            std::string head = server.head(repo_id);
            return head != before && head == local_head(a);
        },
        kLong))
        << a.log_tail();
    a.stop();  // the block requests from here are b's
    if (c.touch == Touch::kUserEditDuringDownload) {
        ASSERT_TRUE(wait_until([&] { return !block_requests("GET").empty(); }, kLong));
        ASSERT_TRUE(overwrite(at_b, touch_at(), touch));
    }
    // Read once b has the new head: a reader holding the file open would
    // send the change through a temporary file.
    std::string after = server.head(repo_id);
    EXPECT_TRUE(wait_until(
        [&] {
            return local_head(b) == after && sync_state(b, repo_id) == "synchronized" &&
                   read_file(at_b) == changed;
        },
        kLong))
        << b.log_tail();
    struct stat now;
    ASSERT_EQ(stat(at_b.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino == was.st_ino, c.in_place) << "written in place\n" << b.log_tail();

    // b asks for blocks a uploaded (not those its copy holds at the same
    // offset: new ids only because the change moved the cuts), and for the
    // block it finds changed on its disk; nothing twice.
    std::map<std::string, int> puts = block_requests("PUT"), gets = block_requests("GET");
    EXPECT_GE(puts.size(), 1u);
    EXPECT_LE(puts.size(), 5u) << "100 KB change in blocks of 64 KiB";
    size_t uploaded = 0;
    for (const auto &[id, n] : gets) {
        EXPECT_EQ(n, 1) << id << " fetched more than once";
        uploaded += puts.count(id);
    }
    EXPECT_GE(uploaded, 1u) << "the changed bytes come from the server";
    size_t touched_blocks = c.touch == Touch::kNone ? 0 : 1;
    EXPECT_LE(gets.size(), uploaded + touched_blocks) << "only the touched block besides";

    std::map<std::string, std::string> others = other_files(b);
    if (c.conflict_copy) {
        ASSERT_EQ(others.size(), 1u);
        EXPECT_TRUE(others.begin()->second == touched) << "the user's edit is kept";
    } else {
        EXPECT_TRUE(others.empty());
    }
}

const ChangeCase kChangeCases[] = {
    {"Untouched", Touch::kNone, false, kSize, false},
    {"UntouchedLargeFile", Touch::kNone, false, 20 << 20, true},
    // The stat vouches for the file, its bytes do not match the block id:
    // that block comes from the server.
    {"BytesBehindAnUnchangedStat", Touch::kBytesBehindAnUnchangedStat, false, kSize, false},
    {"BytesBehindAnUnchangedStatOfALargeFile", Touch::kBytesBehindAnUnchangedStat, false,
     20 << 20, true},
    // The edit made while the download runs spoils a block that would
    // have been copied (fetched instead) and stays as a conflict copy.
    {"UserEditDuringDownload", Touch::kUserEditDuringDownload, true, kSize, false},
    {"UserEditDuringDownloadOfALargeFile", Touch::kUserEditDuringDownload, true, 20 << 20,
     false},
};

INSTANTIATE_TEST_SUITE_P(Sync, ChangedBlocks, ::testing::ValuesIn(kChangeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct IndexingCase {
    const char *name;
    bool forced;  // a sync is asked for at once, else the watcher finds the change
};

void PrintTo(const IndexingCase &c, std::ostream *os)
{
    *os << c.name;
}

struct IndexedOnce : TwoMachines, ::testing::WithParamInterface<IndexingCase> {
    IndexedOnce() { with_b = false; }
};

TEST_P(IndexedOnce, AChangeIsIndexedOnce)
{
    const std::string indexed = std::string("Indexed ") + kName + " ";
    const std::string events_done = "All events are processed";
    std::string log = a.log_tail(SIZE_MAX);
    int indexed_before = count_of(log, indexed), events_before = count_of(log, events_done);
    std::string before = server.head(repo_id);
    ASSERT_TRUE(overwrite(file_of(a), change_at(), random_bytes(kChangeLen, 13)));
    if (GetParam().forced) {
        GError *error = NULL;
        EXPECT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0);
        g_clear_error(&error);
    }
    ASSERT_TRUE(wait_until(
        [&] {
            std::string head = server.head(repo_id);
            return head != before && head == local_head(a);
        },
        kLong))
        << a.log_tail();
    // The watcher's event for the write has been applied too.
    ASSERT_TRUE(wait_until(
        [&] { return count_of(a.log_tail(SIZE_MAX), events_done) > events_before; }, kLong));
    g_usleep(G_USEC_PER_SEC);
    EXPECT_EQ(count_of(a.log_tail(SIZE_MAX), indexed), indexed_before + 1) << a.log_tail();
}

const IndexingCase kIndexingCases[] = {
    {"FoundByTheWatcher", false},
    {"ForcedSync", true},
};

INSTANTIATE_TEST_SUITE_P(Sync, IndexedOnce, ::testing::ValuesIn(kIndexingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Machine A edits the file while it is away and B replaces it; the server
// then collects the blocks of the version both had (a library whose
// history is not kept). A's commit did not store the blocks its edit left
// alone: the version before held them, on the server. Its upload sends only
// the blocks that version lacks, and the server refuses the commit for the
// blocks it no longer has: the upload takes them from the worktree file
// again. The edit reaches the server whole: as a commit the server merges
// with B's (a server that merges stale heads), or, when the server refuses
// a stale head, once A has downloaded B's version. The file may have
// changed again before the upload: inside the part A had changed, so that
// the old version's blocks are still in it, or all over, so that they are
// nowhere: A then downloads B's version and commits what its file holds.
enum class Again { kNo, kInsideTheEdit, kAllOver };

struct LostCase {
    const char *name;
    bool server_merges;
    Again again;
};

void PrintTo(const LostCase &c, std::ostream *os)
{
    *os << c.name;
}

struct LostHeldBlocks : TwoMachines, ::testing::WithParamInterface<LostCase> {
    // Whether one of d's files holds content (the edit may stay at the
    // path or go beside B's version as a conflict copy).
    bool holds(DaemonProc &d, const std::string &content)
    {
        for (const auto &[path, bytes] : tree_files(d.worktrees + "/Docs"))
            if (bytes == content)
                return true;
        return false;
    }
};

TEST_P(LostHeldBlocks, TheUploadTakesThemFromTheWorktree)
{
    const LostCase &c = GetParam();
    if (c.server_merges)
        json_decref(server.admin("POST", "/_admin/options", json_pack("{s:s}", "stale_head",
                                                                      "merge")));
    a.stop();
    std::string before = server.head(repo_id);
    write_file(file_of(b), random_bytes(size, 21));
    ASSERT_TRUE(wait_until(
        [&] {
            std::string head = server.head(repo_id);
            return head != before && head == local_head(b);
        },
        kLong))
        << b.log_tail();
    json_t *collected =
        server.admin("POST", "/_admin/libraries/" + repo_id + "/collect-blocks");
    ASSERT_NE(collected, nullptr);
    EXPECT_GT(json_integer_value(json_object_get(collected, "removed")), 0);
    json_decref(collected);

    std::string expected = original;
    expected.replace(change_at(), kChangeLen, random_bytes(kChangeLen, 12));
    ASSERT_TRUE(overwrite(file_of(a), change_at(), expected.substr(change_at(), kChangeLen)));
    const std::string uploading = "to 'uploading'";
    int uploads = count_of(a.log_tail(SIZE_MAX), uploading);
    // The block check waits, for the second change to come after the commit.
    if (c.again != Again::kNo)
        server.add_fault(json_pack("{s:s, s:s, s:i, s:i}", "path", "/check-blocks/", "method",
                                   "POST", "delay", 4, "times", 20));
    ASSERT_TRUE(a.start(a.root));
    if (c.again != Again::kNo) {
        ASSERT_TRUE(wait_until(
            [&] { return count_of(a.log_tail(SIZE_MAX), uploading) > uploads; }, kLong))
            << a.log_tail();
        size_t at = change_at() + kChangeLen / 4;
        if (c.again == Again::kInsideTheEdit)
            expected.replace(at, 10000, random_bytes(10000, 13));
        else
            expected = random_bytes(size, 14);
        ASSERT_TRUE(c.again == Again::kInsideTheEdit
                        ? overwrite(file_of(a), at, expected.substr(at, 10000))
                        : overwrite(file_of(a), 0, expected));
    }
    EXPECT_TRUE(wait_until(
        [&] {
            return server.head(repo_id) == local_head(a) &&
                   sync_state(a, repo_id) == "synchronized" && holds(a, expected);
        },
        kLong))
        << a.log_tail();
    // b downloads every block of the server's version.
    EXPECT_TRUE(wait_until(
        [&] {
            return local_head(b) == server.head(repo_id) &&
                   sync_state(b, repo_id) == "synchronized" && holds(b, expected);
        },
        kLong))
        << b.log_tail();
    EXPECT_NE(a.log_tail(SIZE_MAX).find("they are looked for in the worktree"), std::string::npos)
        << "the server lost no block the upload needed: " << a.log_tail();
}

const LostCase kLostCases[] = {
    {"RefusedAsStale", false, Again::kNo},
    {"MergedByTheServer", true, Again::kNo},
    {"MergedAfterTheFileChangedAgain", true, Again::kInsideTheEdit},
    {"RefusedAfterTheFileWasRewritten", false, Again::kAllOver},
    {"MergedAfterTheFileWasRewritten", true, Again::kAllOver},
};

INSTANTIATE_TEST_SUITE_P(Sync, LostHeldBlocks, ::testing::ValuesIn(kLostCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The server loses every block of the library while its head stays where
// it was (a disk fault, a collection gone wrong), and refuses each commit
// on that head (446) until they are back. A's upload of an edit sends
// them again from the worktree: those the edit left to the version
// before, and those of a file the edit did not touch; also when the
// server loses the first blocks sent as well. A file whose bytes changed
// behind an unchanged stat no longer has its blocks: the upload names
// them and ends with the library damaged on the server, never with a moved
// head it did not see, nor with a loop of downloads. A server that loses
// every block, or every folder and file object, it is sent fails the upload
// as a server that lacks data, not as a network fault.
enum class Other { kNone, kUntouched, kBytesBehindAnUnchangedStat };

struct ServerLossCase {
    const char *name;
    Other other;
    int lose_sends;  // uploads the server loses: the first n, -1: all
    int error;       // the sync's error; SYNC_ERR_NONE (29): it is uploaded
    const char *lost_route = "/block/";  // the PUT of a block or ("/recv-fs/") POST of objects
};

void PrintTo(const ServerLossCase &c, std::ostream *os)
{
    *os << c.name;
}

struct ServerLostBlocks : TwoMachines, ::testing::WithParamInterface<ServerLossCase> {
    ServerLostBlocks()
    {
        with_b = false;
        if (GetParam().other != Other::kNone)
            other = random_bytes(300000, 41);
    }

    // Removes every block file the server keeps for the library.
    int lose_all_blocks()
    {
        std::string any = server.object_path(repo_id, "blocks", std::string(40, '0'));
        std::string folder = any.substr(0, any.rfind('/', any.rfind('/') - 1));
        int removed = 0;
        for (const auto &[rel, bytes] : tree_files(folder))
            removed += g_unlink((folder + "/" + rel).c_str()) == 0;
        return removed;
    }
};

TEST_P(ServerLostBlocks, TheUploadSendsThemAgainOrNamesThem)
{
    const ServerLossCase &c = GetParam();
    std::string head = server.head(repo_id);
    std::string at_other = a.worktrees + "/Docs/other.bin";
    if (c.other == Other::kBytesBehindAnUnchangedStat) {
        struct stat st;
        ASSERT_EQ(stat(at_other.c_str(), &st), 0);
        ASSERT_TRUE(overwrite(at_other, 1000, random_bytes(5000, 42)));
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, at_other.c_str(), times, 0), 0);
        g_usleep(3 * G_USEC_PER_SEC);  // the watcher's look at it is over
    }
    ASSERT_GT(lose_all_blocks(), 0);
    if (c.lose_sends != 0) {
        const bool blocks = std::string(c.lost_route) == "/block/";
        json_t *fault = json_pack("{s:s, s:s, s:b}", "path", c.lost_route, "method", blocks ? "PUT" : "POST",
                                  "lose", 1);
        if (c.lose_sends > 0)
            json_object_set_new(fault, "times", json_integer(c.lose_sends));
        server.add_fault(fault);
    }
    std::string expected = original;
    expected.replace(change_at(), kChangeLen, random_bytes(kChangeLen, 12));
    ASSERT_TRUE(overwrite(file_of(a), change_at(), expected.substr(change_at(), kChangeLen)));

    if (c.error != SYNC_ERR_NONE) {
        EXPECT_TRUE(wait_until([&] { return sync_task_of(a, repo_id).error == c.error; }, kLong))
            << a.log_tail();
        // No download is started for it, and the next runs (a second
        // apart) end the same.
        g_usleep(4 * G_USEC_PER_SEC);
        EXPECT_TRUE(wait_until([&] { return sync_task_of(a, repo_id).error == c.error; }, kLong))
            << a.log_tail();
        std::string log = a.log_tail(SIZE_MAX);
        EXPECT_EQ(log.find("waits for"), std::string::npos) << log;
        EXPECT_EQ(log.find("to 'downloading'"), std::string::npos) << log;
        if (c.error == SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER) {
            EXPECT_NE(log.find("that are found nowhere here: "), std::string::npos) << log;
        }
        EXPECT_EQ(server.head(repo_id), head);
        return;
    }
    EXPECT_TRUE(wait_until(
        [&] {
            return server.head(repo_id) != head && server.head(repo_id) == local_head(a) &&
                   sync_state(a, repo_id) == "synchronized";
        },
        kLong))
        << a.log_tail();
    // The server holds every block of its head again.
    ASSERT_TRUE(start_and_clone(b, "b", &expected));
    if (!other.empty()) {
        EXPECT_EQ(read_file(b.worktrees + "/Docs/other.bin"), other);
    }
}

const ServerLossCase kServerLossCases[] = {
    {"OnlyTheEditedFile", Other::kNone, 0, SYNC_ERR_NONE},
    {"AndAFileLeftAlone", Other::kUntouched, 0, SYNC_ERR_NONE},
    {"AndTheFirstBlocksSent", Other::kUntouched, 2, SYNC_ERR_NONE},
    {"AndAFileChangedBehindItsStat", Other::kBytesBehindAnUnchangedStat, 0,
     SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER},
    {"AndEveryBlockSent", Other::kNone, -1, SYNC_ERR_SERVER_LACKS_DATA},
    {"AndEveryObjectSent", Other::kNone, -1, SYNC_ERR_SERVER_LACKS_DATA, "/recv-fs/"},
};

INSTANTIATE_TEST_SUITE_P(Sync, ServerLostBlocks, ::testing::ValuesIn(kServerLossCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
