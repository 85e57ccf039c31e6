// A worktree file counts as held by another program while another open file
// holds a record lock that conflicts with what we would do to it.
#include <fcntl.h>
#include <unistd.h>

#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

namespace {

class InUseTest : public WtTempTest {};

// Locks through a descriptor of its own, as another program would.
int hold(const std::string &path, short type)
{
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(InUseTest, ConflictingRecordLocksOfOthersCount)
{
    write_file("doc.odt", "x");
    const struct {
        short held;  // -1: nobody holds the file (F_RDLCK is 0)
        gboolean for_reading;
        gboolean in_use;
    } cases[] = {
        {-1, FALSE, FALSE},      {F_WRLCK, FALSE, TRUE}, {F_WRLCK, TRUE, TRUE},
        {F_RDLCK, FALSE, TRUE},  {F_RDLCK, TRUE, FALSE},
    };
    for (const auto &c : cases) {
        int fd = c.held >= 0 ? hold(path("doc.odt"), c.held) : -1;
        ASSERT_TRUE(c.held < 0 || fd >= 0);
        // Relative paths are taken inside the worktree.
        EXPECT_EQ(worktree_file_is_locked("doc.odt", dir.c_str(), c.for_reading), c.in_use)
            << "lock " << c.held << " reading " << c.for_reading;
        EXPECT_EQ(worktree_file_is_locked(path("doc.odt").c_str(), dir.c_str(), c.for_reading),
                  c.in_use);
        if (fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(worktree_file_is_locked("missing.odt", dir.c_str(), FALSE));
    EXPECT_FALSE(worktree_file_is_locked(dir.c_str(), dir.c_str(), FALSE)) << "a folder";
}

}  // namespace
