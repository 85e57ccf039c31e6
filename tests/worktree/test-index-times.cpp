// Last-write times: writes within one second, racily clean entries, and
// how the index file keeps what whole seconds cannot say.
#include "common/utils/file-access.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

namespace {

int g_reads;  // files the callback read

// Identifies a file by the SHA-1 of its bytes, as the store does.
int content_cb(const char *, int, const char *path, unsigned char sha1[20], DrovikCrypt *,
               gboolean)
{
    g_reads++;
    g_autofree char *data = NULL;
    gsize len = 0;
    if (!g_file_get_contents(path, &data, &len, NULL))
        return -1;
    gsize n = 20;
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sum, (const guchar *)data, len);
    g_checksum_get_digest(sum, sha1, &n);
    g_checksum_free(sum);
    return 0;
}

class IndexTimesTest : public WtTempTest {
protected:
    WorktreeIndex *index = index_new();
    void TearDown() override
    {
        index_free(index);
        WtTempTest::TearDown();
    }

    // Writes content and gives the file the last-write time t.
    struct stat put(const std::string &content, struct timespec t)
    {
        write_file("f.txt", content);
        struct timespec times[2] = {t, t};
        EXPECT_EQ(utimensat(AT_FDCWD, path("f.txt").c_str(), times, 0), 0);
        // The daemon's own stat, as every scan takes it.
        struct stat st;
        EXPECT_EQ(drov_stat(path("f.txt").c_str(), &st), 0);
        return st;
    }
    // Writes content as programs do: the file system stamps the time.
    struct stat written(const std::string &content)
    {
        write_file("f.txt", content);
        struct stat st;
        EXPECT_EQ(drov_stat(path("f.txt").c_str(), &st), 0);
        return st;
    }
    gboolean add(const struct stat &st)
    {
        gboolean added = FALSE;
        EXPECT_EQ(index_add_file("r", 1, index, "f.txt", path("f.txt").c_str(), &st, NULL,
                                 content_cb, "m", &added), 0);
        return added;
    }
};

struct timespec now_plus(long nsec)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_nsec = nsec;
    return t;
}

// A second write of the same size within the second of the first must not
// look unchanged: it would never be committed. The first version is written
// as programs write (the file system stamps it) or, settled, dated back.
TEST_F(IndexTimesTest, SecondSameSizeWriteWithinOneSecondIsSeen)
{
    struct Case {
        const char *what;
        long later_nsec;  // second write's time after the first's
        time_t age;       // of the first write when it is indexed (0: just written)
    } cases[] = {
        {"later nanoseconds of the same second", 1000, 0},
        {"the very same time (coarse file system clock)", 0, 0},
        // Settled entry: only the nanoseconds tell (a copy keeping times).
        {"settled, then later nanoseconds of its second", 600000000, 3600},
    };
    for (const Case &c : cases) {
        index_discard(index);
        struct stat st;
        if (c.age) {
            struct timespec first = now_plus(100000000);
            first.tv_sec -= c.age;
            st = put("version one", first);
        } else {
            st = written("version one");
        }
        ASSERT_TRUE(add(st)) << c.what;
        struct timespec second = st.st_mtim;
        second.tv_nsec += c.later_nsec;
        if (second.tv_nsec >= 1000000000) {
            second.tv_sec++;
            second.tv_nsec -= 1000000000;
        }
        EXPECT_TRUE(add(put("version two", second))) << c.what;
        IndexEntry *ce = index_lookup_entry(index, "f.txt", FALSE);
        unsigned char want[20];
        content_cb(NULL, 0, path("f.txt").c_str(), want, NULL, FALSE);
        EXPECT_EQ(memcmp(ce->ce_id, want, 20), 0) << c.what;
    }
}

// A racily clean file whose content proves the same is not a change, and a
// file last written long ago is trusted by its stat without being read.
TEST_F(IndexTimesTest, OnlyRacilyCleanEntriesAreReadAgain)
{
    struct stat recent = written("same");
    ASSERT_TRUE(add(recent));
    EXPECT_TRUE(index_lookup_entry(index, "f.txt", FALSE)->ce_time_flags & INDEX_TIME_RACY);
    g_reads = 0;
    EXPECT_FALSE(add(recent));
    EXPECT_EQ(g_reads, 1);
    EXPECT_TRUE(index->changed);

    struct timespec old = now_plus(5);
    old.tv_sec -= 3600;
    struct stat settled = put("same", old);
    ASSERT_TRUE(add(settled));
    IndexEntry *ce = index_lookup_entry(index, "f.txt", FALSE);
    EXPECT_FALSE(ce->ce_time_flags & INDEX_TIME_RACY);
    EXPECT_TRUE(index_entry_mtime_matches(ce, &settled));
    g_reads = 0;
    EXPECT_FALSE(add(settled));
    EXPECT_EQ(g_reads, 0);
}

// A checkout writes a file, dates it to its version's time (whole seconds)
// and records that time with the stat it takes afterwards. A time already
// behind the file system's clock is trusted at once, also after the index
// file is written and read back, even when it lies in the second the index
// was written: the first scan reads nothing. A time ahead of the clock
// (another machine's clock runs fast) is not. A same-size edit made right
// after the checkout is committed either way.
TEST_F(IndexTimesTest, CheckedOutFileIsTrustedUnlessDatedAheadAndEditsAreSeen)
{
    struct Case {
        const char *what;
        time_t offset;  // of the version's time from now
        bool trusted;
    } cases[] = {
        {"a second ago", -1, true},
        {"this very second", 0, true},
        {"an hour ahead", 3600, false},
    };
    for (const Case &c : cases) {
        index_discard(index);
        index_ensure_initialised(index, 0);
        struct timespec version = now_plus(0);
        version.tv_sec += c.offset;
        struct stat st = put("checked out", version);
        // Only a status change stamped by a fine clock vouches for the time
        // (a file system of whole seconds, or a clock standing on the
        // millisecond, leaves the entry racily clean).
        // The kernel stamps the status change with its coarse clock, up to
        // a tick behind the fine one read for "now": just after a second
        // begins, "this very second" can lie ahead of the status change,
        // and then the time rightly vouches for nothing.
        bool set_back = st.st_mtim.tv_sec < st.st_ctim.tv_sec ||
                        (st.st_mtim.tv_sec == st.st_ctim.tv_sec && st.st_mtim.tv_nsec < st.st_ctim.tv_nsec);
        bool trusted = c.trusted && set_back && st.st_ctim.tv_nsec % 1000000 != 0;
        IndexEntry *ce = index_entry_new("f.txt", INDEX_MODE_FILE);
        index_fill_stat_info(ce, &st);
        index_entry_set_mtime(ce, version.tv_sec);
        content_cb(NULL, 0, path("f.txt").c_str(), ce->ce_id, NULL, FALSE);
        ce->modifier = g_strdup("m");
        ASSERT_EQ(index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD), 0) << c.what;
        std::string p = path("index");
        ASSERT_EQ(update_index_file(index, p.c_str()), 0) << c.what;
        index_discard(index);
        ASSERT_EQ(index_read_file(index, p.c_str(), 1), 1) << c.what;
        ce = index_lookup_entry(index, "f.txt", FALSE);
        EXPECT_EQ(!(ce->ce_time_flags & INDEX_TIME_RACY), trusted) << c.what;

        g_reads = 0;
        EXPECT_FALSE(add(st)) << c.what;
        EXPECT_EQ(g_reads, trusted ? 0 : 1) << c.what;

        // Same size, written in place.
        g_reads = 0;
        EXPECT_TRUE(add(written("edited it!!"))) << c.what;
        EXPECT_GE(g_reads, 1) << c.what;
        unsigned char want[20];
        content_cb(NULL, 0, path("f.txt").c_str(), want, NULL, FALSE);
        EXPECT_EQ(memcmp(index_lookup_entry(index, "f.txt", FALSE)->ce_id, want, 20), 0)
            << c.what;
    }
}

// The nanoseconds and the racy mark survive the file; an entry from an
// older file (no marks) is racily clean when it is not older than the file.
TEST_F(IndexTimesTest, IndexFileKeepsNanosecondsAndMarksEntriesAsNewAsItself)
{
    index_ensure_initialised(index, 0);
    struct Entry {
        const char *name;
        gint64 secs;
        uint32_t nsec;
        uint32_t flags;
        uint32_t want_flags;
    } entries[] = {
        {"exact", 1000, 123456789, INDEX_TIME_NSEC, INDEX_TIME_NSEC},
        {"racy", 1000, 5, INDEX_TIME_NSEC | INDEX_TIME_RACY, INDEX_TIME_NSEC | INDEX_TIME_RACY},
        {"old-format", 1000, 0, 0, 0},
        {"old-format-new", (gint64)1 << 40, 0, 0, INDEX_TIME_RACY},
    };
    for (const Entry &e : entries) {
        IndexEntry *ce = index_entry_new(e.name, INDEX_MODE_FILE);
        ce->ce_mtime = e.secs;
        ce->ce_mtime_nsec = e.nsec;
        ce->ce_time_flags = e.flags;
        index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD);
    }
    std::string p = path("index");
    ASSERT_EQ(update_index_file(index, p.c_str()), 0);

    WorktreeIndex *back = index_new();
    ASSERT_EQ(index_read_file(back, p.c_str(), 0), 4);
    for (const Entry &e : entries) {
        IndexEntry *ce = index_lookup_entry(back, e.name, FALSE);
        ASSERT_NE(ce, nullptr) << e.name;
        EXPECT_EQ(ce->ce_mtime, e.secs) << e.name;
        EXPECT_EQ(ce->ce_mtime_nsec, e.nsec) << e.name;
        EXPECT_EQ(ce->ce_time_flags, e.want_flags) << e.name;
    }
    index_free(back);
}

}  // namespace
