/*
 * Tests the file helpers on a real directory: stat, open, read, write, rename, copy, delete and
 * folder walks. Two rules run through the tests. Symbolic links are reported as links and not
 * followed, and failures return -1, in many cases with errno checked straight after the call,
 * before another call can change it. Files are set up mostly with the fixture's write_file, so the
 * helpers under test meet content they did not write.
 */
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "tests/common-utils/temp-dir.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FileAccess : public TempDirTest {};

TEST_F(FileAccess, StatRecord)
{
    write_file("file", "12345");
    write_file("readonly", "abc");
    ASSERT_EQ(chmod(path("readonly").c_str(), 0444), 0);
    ASSERT_EQ(drov_mkdir(path("dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink(path("dir").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(symlink(path("file").c_str(), path("file-link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // A link is never reported as the file or folder it points at, nor as
    // a regular file of its own.
    struct { const char *name; mode_t mode; off_t size; } cases[] = {
        {"file", S_IFREG, 5},
        {"readonly", S_IFREG, 3},
        {"dir", S_IFDIR, 0},
        {"link", S_IFLNK, 0},
        {"file-link", S_IFLNK, 0},
        {"fifo", S_IFIFO, 0},
    };
    for (const auto &c : cases) {
        struct stat st;
        ASSERT_EQ(drov_stat(path(c.name).c_str(), &st), 0) << c.name;
        // The whole mode is compared, so it holds the type and no permission bits: the 0444 file
        // gives plain S_IFREG. Sizes are set only for regular files; a link reports 0, not the
        // length of its target path.
        EXPECT_EQ(st.st_mode, c.mode) << c.name;
        EXPECT_EQ(st.st_size, c.size) << c.name;
        EXPECT_EQ(st.st_ino, 0u);
        EXPECT_EQ(st.st_nlink, 0u);
        EXPECT_GT(st.st_mtime, 0);
        struct stat via_dir;
        // Looking an entry up by folder and name must agree with looking it up by full path.
        ASSERT_EQ(drov_stat_from_find_data(dir.c_str(), c.name, &via_dir), 0);
        EXPECT_EQ(via_dir.st_mode, st.st_mode);
    }
    struct stat st;
    EXPECT_EQ(drov_stat(path("absent").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(drov_path_exists(path("absent").c_str()));
    EXPECT_TRUE(drov_path_exists(path("link").c_str()));
    EXPECT_EQ(drov_check_directory(path("dir").c_str()), 0);
    EXPECT_EQ(drov_check_directory(path("file").c_str()), -1);
    // A link to a folder does not count as a folder, though it does count as an existing path
    // above.
    EXPECT_EQ(drov_check_directory(path("link").c_str()), -1);
    EXPECT_EQ(drov_open_existing(path("file-link").c_str(), O_RDONLY), -1);
    // ELOOP is what open reports for a link when told not to follow it.
    EXPECT_EQ(errno, ELOOP);
}

TEST_F(FileAccess, SkippedLinkIsNotedOncePerPath)
{
    // Neither path exists as a file; only the text is remembered. Both lie in this test's new
    // directory, so no earlier test can have noted them.
    std::string a = path("a-link"), b = path("b-link");
    EXPECT_TRUE(drov_note_skipped_link(a.c_str()));
    EXPECT_FALSE(drov_note_skipped_link(a.c_str()));
    EXPECT_TRUE(drov_note_skipped_link(b.c_str()));
}

TEST_F(FileAccess, MtimeAndDescriptorStat)
{
    write_file("f", "x");
    ASSERT_EQ(drov_mkdir(path("d").c_str(), 0700), 0);
    // Setting the time has to work on folders as well as on files.
    for (const char *name : {"f", "d"}) {
        ASSERT_EQ(drov_set_file_mtime(path(name).c_str(), 1000000000), 0);
        struct stat st;
        ASSERT_EQ(drov_stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1000000000);
    }
    int fd = drov_open_existing(path("f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(drov_stat_fd(fd, &st), 0);
    EXPECT_EQ(st.st_mode, S_IFREG);
    EXPECT_EQ(st.st_mtime, 1000000000);
    close(fd);
    EXPECT_EQ(drov_set_file_mtime(path("absent").c_str(), 1), -1);
}

TEST_F(FileAccess, ReadWriteAndOpen)
{
    EXPECT_EQ(drov_open_existing(path("absent").c_str(), O_RDWR), -1);
    write_file("f", "old content");
    // The old 11 bytes must be gone, or the read below would return more than 3. The descriptor is
    // requested with O_WRONLY yet read back, so the function has to open it for reading too.
    int fd = drov_create_or_truncate(path("f").c_str(), O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(drov_write_full(fd, "new", 3), 3);
    EXPECT_EQ(drov_seek(fd, 0, SEEK_SET), 0);
    char buf[16] = {0};
    EXPECT_EQ(drov_fd_read_full(fd, buf, sizeof(buf)), 3);  // short at EOF
    EXPECT_STREQ(buf, "new");
    close(fd);
    // The low flag bits choose write access.
    fd = drov_open_existing(path("f").c_str(), 0);
    // Flag value 0 is O_RDONLY, so the write is refused.
    EXPECT_EQ(write(fd, "x", 1), -1);
    close(fd);
}

TEST_F(FileAccess, Renames)
{
    write_file("a", "A");
    write_file("b", "B");
    // The refused rename must leave both files alone, as a is renamed again right after.
    EXPECT_EQ(drov_rename_noreplace(path("a").c_str(), path("b").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(drov_rename_noreplace(path("a").c_str(), path("c").c_str()), 0);
    EXPECT_FALSE(drov_path_exists(path("a").c_str()));
    // The plain rename does replace its target: "A" went from a to c and now takes the place of
    // "B".
    ASSERT_EQ(drov_rename(path("c").c_str(), path("b").c_str()), 0);
    g_autofree char *content = NULL;
    ASSERT_TRUE(g_file_get_contents(path("b").c_str(), &content, NULL, NULL));
    EXPECT_STREQ(content, "A");
    EXPECT_EQ(drov_unlink(path("b").c_str()), 0);
    EXPECT_EQ(drov_unlink(path("b").c_str()), -1);
}

TEST_F(FileAccess, DirectoriesAndCopies)
{
    // Creates all three levels and copes with the doubled slash at the end.
    ASSERT_EQ(drov_mkdir_with_parents(path("x/y/z//").c_str()), 0);
    EXPECT_EQ(drov_check_directory(path("x/y/z").c_str()), 0);
    write_file("x/y/z/f", "1234");
    EXPECT_EQ(drov_remove_dir(path("x/y/z").c_str()), -1);
    EXPECT_EQ(errno, ENOTEMPTY);

    ASSERT_EQ(drov_copy_to_new_file(path("x/y/z/f").c_str(), path("x/g").c_str()), 0);
    // The source changes between the two copies, so a second copy that overwrote the target would
    // show as "changed".
    write_file("x/y/z/f", "changed");
    // An existing target is left as it is and counts as done.
    EXPECT_EQ(drov_copy_to_new_file(path("x/y/z/f").c_str(), path("x/g").c_str()), 0);
    g_autofree char *content = NULL;
    ASSERT_TRUE(g_file_get_contents(path("x/g").c_str(), &content, NULL, NULL));
    EXPECT_STREQ(content, "1234");
    EXPECT_EQ(drov_copy_to_new_file(path("absent").c_str(), path("x/h").c_str()), -1);

    ASSERT_EQ(symlink("/etc/passwd", path("x/y/link").c_str()), 0);
    g_autoptr(GError) error = NULL;
    // f (7) + g (4); the link is not followed.
    EXPECT_EQ(drov_calc_dir_size(path("x").c_str(), &error), 11);
    // A missing folder gives -1 together with a GError, which sets it apart from an empty folder.
    EXPECT_EQ(drov_calc_dir_size(path("absent").c_str(), &error), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(g_quark_to_string(error->domain), "plexor");
}

// Counting starts at 1 with the first entry, so -1 in stop_at or fail_at switches that behaviour
// off.
struct WalkState {
    int seen = 0;
    int stop_at = -1;
    int fail_at = -1;
};

// Has two ways to end a walk: returning -1 makes the whole walk fail, while setting *stop ends it
// early as a success.
static int on_entry(const char *, const char *name, void *data, gboolean *stop)
{
    auto *s = static_cast<WalkState *>(data);
    EXPECT_STRNE(name, ".");
    EXPECT_STRNE(name, "..");
    ++s->seen;
    if (s->seen == s->fail_at)
        return -1;
    if (s->seen == s->stop_at)
        *stop = TRUE;
    return 0;
}

TEST_F(FileAccess, TraverseDirectory)
{
    for (const char *n : {"a", "b", "c", "d"})
        write_file(n, "");
    // The order of entries is not fixed, so the cases count entries and name none. Stopping at the
    // second gives 2, the stopping entry included; failing at the third gives -1 and not the 2
    // entries handled before.
    struct { int stop_at, fail_at, result; } cases[] = {
        {-1, -1, 4},
        {2, -1, 2},
        {-1, 3, -1},
    };
    for (const auto &c : cases) {
        WalkState s;
        s.stop_at = c.stop_at;
        s.fail_at = c.fail_at;
        EXPECT_EQ(traverse_directory_win32(dir.c_str(), on_entry, &s), c.result);
    }
    WalkState s;
    EXPECT_EQ(drov_traverse_directory(path("absent").c_str(), on_entry, &s), -1);
}
