// A file updated in place and stopped in the middle: the next start puts
// the old bytes back where the file holds only the two versions' bytes,
// and leaves alone a file someone changed since.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../daemon/tmp-dir.h"
#include "repo-patch-journal.h"

namespace {

const size_t kSize = 3 << 20;
// Two ranges, one across a 1 MiB piece of the journal's copying.
const std::vector<RepoPatchRange> kRanges = {{1000, 5000}, {(1 << 20) - 100, 300000}};

std::string pattern(size_t len, unsigned seed)
{
    std::string s(len, '\0');
    for (size_t i = 0; i < len; i++)
        s[i] = (char)((i * 131 + seed * 7919 + (i >> 9)) & 0xff);
    return s;
}

// The new version: the old one with each range's bytes replaced.
std::string updated(const std::string &old)
{
    std::string fresh = old;
    for (const RepoPatchRange &r : kRanges)
        fresh.replace(r.offset, r.len, pattern(r.len, (unsigned)r.offset + 1));
    return fresh;
}

struct Stopped {
    const char *name;
    // What happened to the file between the journal and the next start.
    void (*meanwhile)(const std::string &path, const std::string &fresh);
    bool old_again;  // else the file stays as it was left
};

void write_at(const std::string &path, gint64 at, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), (ssize_t)bytes.size());
    close(fd);
}

void nothing(const std::string &, const std::string &) {}

// Stopped in the middle of the first range's block, the second not begun.
void half_written(const std::string &path, const std::string &fresh)
{
    write_at(path, kRanges[0].offset, fresh.substr(kRanges[0].offset, kRanges[0].len / 2));
}

void all_written(const std::string &path, const std::string &fresh)
{
    for (const RepoPatchRange &r : kRanges)
        write_at(path, r.offset, fresh.substr(r.offset, r.len));
}

// The user wrote into the half-written file before the daemon started again.
void user_wrote(const std::string &path, const std::string &fresh)
{
    half_written(path, fresh);
    write_at(path, kRanges[1].offset + 10, "the user's own words");
}

void replaced(const std::string &path, const std::string &fresh)
{
    ASSERT_EQ(unlink(path.c_str()), 0);
    write_file(path, fresh);
}

void grown(const std::string &path, const std::string &fresh)
{
    half_written(path, fresh);
    write_at(path, kSize, "more");
}

const Stopped kStopped[] = {
    {"before any write", nothing, true},
    {"in the middle of a block", half_written, true},
    {"after the last write", all_written, true},
    {"then written by the user", user_wrote, false},
    {"then replaced by another file", replaced, false},
    {"then grown", grown, false},
};

// The old version at path, its journal for the new one written: a daemon
// about to write the ranges.
struct Journalled {
    TmpDir tmp;
    std::string path = tmp.sub("big.bin"), journals = tmp.sub("journals");
    std::string old = pattern(kSize, 0), fresh = updated(old);
    int fd = -1, stage = -1;
    struct stat st = {};
    char *journal = nullptr;

    Journalled()
    {
        write_file(path, old);
        stage = memfd_create("stage", 0);
        fd = open(path.c_str(), O_RDWR);
        if (pwrite(stage, fresh.data(), fresh.size(), 0) == (ssize_t)fresh.size() &&
            fstat(fd, &st) == 0)
            journal = repo_patch_journal_write(journals.c_str(), path.c_str(), fd, &st,
                                               kRanges.data(), (int)kRanges.size(), stage);
    }
    ~Journalled()
    {
        let_go();
        g_free(journal);
    }
    // As the stopped daemon's descriptors went: the file's inode may be
    // reused for a file made in its place.
    void let_go()
    {
        if (fd >= 0)
            close(fd);
        if (stage >= 0)
            close(stage);
        fd = stage = -1;
    }
};

class PatchJournalStopped : public ::testing::TestWithParam<Stopped> {};

TEST_P(PatchJournalStopped, NextStartPutsBackOnlyItsOwnBytes)
{
    const Stopped &c = GetParam();
    Journalled j;
    const std::string &path = j.path, &old = j.old, &fresh = j.fresh;
    const std::string &journals = j.journals;
    const char *journal = j.journal;
    ASSERT_NE(journal, nullptr);
    j.let_go();

    c.meanwhile(path, fresh);
    std::string left = read_file(path);
    EXPECT_EQ(repo_patch_journal_recover(journals.c_str()), c.old_again ? 1 : 0) << c.name;
    // Compared whole: a difference of megabytes would print them all.
    EXPECT_EQ(read_file(path) == old, c.old_again) << c.name;
    EXPECT_TRUE(c.old_again || read_file(path) == left) << c.name;
    EXPECT_FALSE(g_file_test(journal, G_FILE_TEST_EXISTS)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchJournalStopped, ::testing::ValuesIn(kStopped));

// A journal the start cannot trust (cut short, not yet renamed into place,
// naming ranges beyond the file) touches no file and is removed.
TEST(PatchJournal, AJournalNotWholeTouchesNothing)
{
    Journalled j;
    const std::string &path = j.path, &fresh = j.fresh, &journals = j.journals;
    const char *journal = j.journal;
    ASSERT_NE(journal, nullptr);
    std::string whole = read_file(journal);
    all_written(path, fresh);

    std::string cut = whole.substr(0, whole.size() - 1);
    std::string beyond = whole;
    // The second range's offset (after the head, the path and the first range).
    size_t at = 8 + 8 + 8 + 8 + 8 + 8 + 4 + 4 + path.size() + sizeof(RepoPatchRange);
    gint64 far = (gint64)kSize;
    beyond.replace(at, sizeof(far), (const char *)&far, sizeof(far));
    for (const std::string &bad : {cut, beyond}) {
        write_file(journal, bad);
        write_file(journals + "/patch-unflushed", whole);
        EXPECT_EQ(repo_patch_journal_recover(journals.c_str()), 0);
        EXPECT_TRUE(read_file(path) == fresh);
        EXPECT_FALSE(g_file_test(journal, G_FILE_TEST_EXISTS));
        EXPECT_FALSE(g_file_test((journals + "/patch-unflushed").c_str(), G_FILE_TEST_EXISTS));
    }

    // More than a journal holds is refused before anything is written.
    RepoPatchRange huge = {0, REPO_PATCH_MAX_BYTES + 1};
    EXPECT_EQ(repo_patch_journal_write(journals.c_str(), path.c_str(), j.fd, &j.st, &huge, 1,
                                       j.stage),
              nullptr);
}

}  // namespace
