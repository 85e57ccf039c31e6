/*
 * Tests small named values attached to a file, which are kept in its extended attributes. One test
 * takes a value through writing, reading, replacing and removing by path, then repeats this
 * through an open descriptor after the file was renamed.
 */
#include "platform/file-stream.h"
#include "tests/common-utils/temp-dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <sys/xattr.h>

class FileStream : public TempDirTest {};

TEST_F(FileStream, RoundTripInExtendedAttribute)
{
    write_file("tmpfile", "content");
    std::string p = path("tmpfile");
    const char *file = p.c_str();
    const char id[] = "0123456789abcdef0123456789abcdef01234567";
    // Not all file systems support user attributes; there the test is skipped, while any other
    // error fails it.
    if (drov_write_file_stream(file, "file-id", id, 40) < 0) {
        if (errno == ENOTSUP)
            GTEST_SKIP() << "no user extended attributes here";
        FAIL() << g_strerror(errno);
    }
    // Stored where other tools see it.
    EXPECT_EQ(getxattr(file, "user.file-id", NULL, 0), 40);

    char buf[64] = {0};
    ASSERT_EQ(drov_read_file_stream(file, "file-id", buf, sizeof(buf)), 40);
    EXPECT_STREQ(buf, id);
    // A buffer too small gets the first 9 bytes and no error, unlike getxattr, which fails with
    // ERANGE. The tenth byte stays zero and ends the string.
    char shorter[10] = {0};
    ASSERT_EQ(drov_read_file_stream(file, "file-id", shorter, 9), 9);
    EXPECT_STREQ(shorter, "012345678");

    ASSERT_EQ(drov_write_file_stream(file, "file-id", "new", 3), 0);
    // A length of 3 shows that the shorter value replaced the 40 bytes instead of overwriting
    // their start.
    EXPECT_EQ(drov_read_file_stream(file, "file-id", buf, sizeof(buf)), 3);

    ASSERT_EQ(drov_remove_file_stream(file, "file-id"), 0);
    EXPECT_EQ(drov_read_file_stream(file, "file-id", buf, sizeof(buf)), -1);
    EXPECT_EQ(drov_remove_file_stream(file, "file-id"), -1);
    EXPECT_EQ(drov_read_file_stream(path("absent").c_str(), "file-id", buf, 4), -1);
    EXPECT_EQ(errno, ENOENT);

    // On an open file: the stream follows the file, not the path it had.
    int fd = open(file, O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rename(file, path("moved").c_str()), 0);
    EXPECT_EQ(drov_write_fd_stream(fd, "file-id", id, 40), 0);
    EXPECT_EQ(drov_read_file_stream(path("moved").c_str(), "file-id", buf, sizeof(buf)), 40);
    EXPECT_EQ(drov_remove_fd_stream(fd, "file-id"), 0);
    EXPECT_EQ(drov_read_file_stream(path("moved").c_str(), "file-id", buf, sizeof(buf)), -1);
    // Removing twice fails, with ENODATA for a missing attribute, where a missing file gave ENOENT
    // above.
    EXPECT_EQ(drov_remove_fd_stream(fd, "file-id"), -1);
    EXPECT_EQ(errno, ENODATA);
    close(fd);
}
