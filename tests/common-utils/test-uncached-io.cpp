#include "common/utils/file-access.h"
#include "common/utils/file-ops.h"
#include "common/utils/uncached-io.h"
#include "tests/common-utils/temp-dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

// What the next direct writes do (writes through the cache are left alone).
enum DirectFault { NONE, REFUSED, SHORT_UNALIGNED, SHORT_ALIGNED, IO_ERROR };

struct DirectWrites {
    static inline DirectFault fault = NONE;
    static inline int calls = 0;  // direct writes seen
    static inline size_t bytes = 0;  // bytes they wrote

    static ssize_t write(int fd, const void *buf, size_t count)
    {
        if (!(fcntl(fd, F_GETFL) & O_DIRECT))
            return drov_system_file_ops.write(fd, buf, count);
        calls++;
        if (fault == REFUSED || fault == IO_ERROR) {
            errno = fault == REFUSED ? EINVAL : EIO;
            return -1;
        }
        // A short write once: the caller must go on from where it ended.
        if (calls == 1 && fault == SHORT_UNALIGNED)
            count = 1000;
        else if (calls == 1 && fault == SHORT_ALIGNED)
            count = DROV_UNCACHED_ALIGN;
        ssize_t n = drov_system_file_ops.write(fd, buf, count);
        if (n > 0)
            bytes += (size_t)n;
        return n;
    }
};

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};

// Bytes no two offsets of which repeat within a page: a piece written at the
// wrong place or twice shows.
void fill(char *p, size_t n, unsigned seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1664525u + 1013904223u;
        p[i] = (char)(x >> 24);
    }
}

class UncachedIo : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        DirectWrites::fault = NONE;
        DirectWrites::calls = 0;
        DirectWrites::bytes = 0;
        ops.write = DirectWrites::write;
        drov_file_ops_set_for_tests(&ops);
        // Direct transfers where the test folder's file system takes them.
        int fd = open(path("probe").c_str(), O_CREAT | O_WRONLY | O_DIRECT, 0644);
        direct_ok = fd >= 0;
        if (fd >= 0)
            close(fd);
    }
    void TearDown() override
    {
        drov_file_ops_set_for_tests(NULL);
        TempDirTest::TearDown();
    }
    std::string read(const std::string &rel) const
    {
        char *data = NULL;
        gsize len = 0;
        if (!g_file_get_contents(path(rel).c_str(), &data, &len, NULL))
            return "<absent>";
        std::string s(data, len);
        g_free(data);
        return s;
    }
    DrovFileOps ops = drov_system_file_ops;
    bool direct_ok = false;
};

TEST_F(UncachedIo, WrittenBytesAreTheBuffersWhateverWentDirect)
{
    const size_t kMiB = 1024 * 1024;
    struct Case {
        const char *what;
        size_t len;
        size_t misalign;  // of the buffer
        DirectFault fault;
        bool direct;  // whether any of it goes direct
        int ret;
    } cases[] = {
        {"aligned whole", 2 * kMiB, 0, NONE, true, 0},
        {"tail through the cache", 2 * kMiB + 4095, 0, NONE, true, 0},
        {"shorter than a page", 4000, 0, NONE, false, 0},
        {"unaligned buffer", kMiB + 17, 1, NONE, false, 0},
        {"file system refuses", kMiB + 17, 0, REFUSED, true, 0},
        {"short write, unaligned", 3 * kMiB + 5, 0, SHORT_UNALIGNED, true, 0},
        {"short write, aligned", 3 * kMiB + 5, 0, SHORT_ALIGNED, true, 0},
        {"I/O error", 2 * kMiB, 0, IO_ERROR, true, -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DirectWrites::fault = c.fault;
        DirectWrites::calls = 0;
        DirectWrites::bytes = 0;
        std::unique_ptr<char, FreeDeleter> mem(
            (char *)drov_uncached_alloc(c.len + DROV_UNCACHED_ALIGN));
        ASSERT_TRUE(mem);
        ASSERT_EQ((uintptr_t)mem.get() % DROV_UNCACHED_ALIGN, 0u);
        char *buf = mem.get() + c.misalign;
        fill(buf, c.len, ++n);
        std::string rel = "f" + std::to_string(n);
        int fd = open(path(rel).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        gssize ret = drov_write_uncached(fd, buf, c.len);
        // The descriptor is as it was: a later write through it works.
        EXPECT_FALSE(fcntl(fd, F_GETFL) & O_DIRECT);
        if (c.ret < 0) {
            EXPECT_EQ(ret, -1);
            EXPECT_EQ(errno, EIO);
            close(fd);
            continue;
        }
        EXPECT_EQ(ret, (gssize)c.len);
        EXPECT_EQ(drov_write_full(fd, "end", 3), 3);
        close(fd);
        EXPECT_TRUE(read(rel) == std::string(buf, c.len) + "end");
        if (!direct_ok)
            continue;
        EXPECT_EQ(DirectWrites::calls > 0, c.direct);
        if (c.fault == NONE && c.direct) {
            EXPECT_EQ(DirectWrites::bytes, c.len / DROV_UNCACHED_ALIGN * DROV_UNCACHED_ALIGN);
        }
    }
}

TEST_F(UncachedIo, ReaderGivesTheFileInAnyPiecesAndAgainAfterARewind)
{
    // Longer than the reader's buffer, and ending mid-page.
    std::string content(2 * 1024 * 1024 + 3 * 4096 + 123, '\0');
    fill(&content[0], content.size(), 7);
    write_file("block", content);
    int fd = open(path("block").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DrovUncachedReader *r = drov_uncached_reader_new(fd);
    ASSERT_NE(r, nullptr);
    for (size_t piece : {(size_t)65537, (size_t)1 << 20, (size_t)3 << 20}) {
        SCOPED_TRACE(piece);
        std::string got;
        std::string buf(piece, '\0');
        gssize n;
        // A rewind halfway, as a resent request makes, starts over.
        ASSERT_EQ(drov_uncached_read(r, &buf[0], 5000), 5000);
        drov_uncached_reader_rewind(r);
        while ((n = drov_uncached_read(r, &buf[0], piece)) > 0) {
            got.append(buf, 0, (size_t)n);
            if ((size_t)n < piece)
                break;  // the end: less only there
        }
        ASSERT_GE(n, 0);
        EXPECT_TRUE(got == content) << got.size();
        EXPECT_EQ(drov_uncached_read(r, &buf[0], piece), 0);
        drov_uncached_reader_rewind(r);
    }
    drov_uncached_reader_free(r);
    // The descriptor is the caller's again, as it was.
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_DIRECT);
    char c;
    EXPECT_EQ(pread(fd, &c, 1, 0), 1);
    EXPECT_EQ(c, content[0]);
    close(fd);
}

}  // namespace
