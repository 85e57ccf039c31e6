/*
 * Tests replacing a file in one step, both through the single call drov_atomic_write_file and
 * through the separate steps on a DrovAtomicFile: open or resume, write to its descriptor, commit,
 * clear. After each attempt the tests look at two things, what the target holds and which names
 * are left in the folder. The second matters as much as the first, since a temporary file must
 * vanish unless the caller asked to keep it.
 */
#include "common/utils/atomic-write.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "tests/common-utils/temp-dir.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

class AtomicWrite : public TempDirTest {
protected:
    // A file that cannot be read yields the text "<absent>", so a table row can expect a missing
    // target in the same column as real content.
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
    // An empty rel lists the test's own directory. A set makes the comparison independent of the
    // order in which the folder is read.
    std::set<std::string> names(const std::string &rel = "") const
    {
        std::set<std::string> out;
        DrovDir *d = drov_dir_open(rel.empty() ? dir.c_str() : path(rel).c_str());
        for (const char *n; d && (n = drov_dir_next(d, NULL));)
            out.insert(n);
        drov_dir_close(d);
        return out;
    }
};

TEST_F(AtomicWrite, WholeFileByFlags)
{
    struct Case {
        const char *what;
        const char *name;  // below the case's own folder
        bool existing;
        int flags;
        int result;
        int error;
        const char *content;  // of the target afterwards
    } cases[] = {
        {"new file", "a", false, 0, 0, 0, "new"},
        {"replaces", "a", true, 0, 0, 0, "new"},
        {"synced", "a", true, DROV_ATOMIC_FSYNC | DROV_ATOMIC_SYNC_DIR, 0, 0, "new"},
        {"no-replace, free", "a", false, DROV_ATOMIC_NOREPLACE, 0, 0, "new"},
        {"no-replace, taken", "a", true, DROV_ATOMIC_NOREPLACE, -1, EEXIST, "old"},
        {"missing folder", "x/a", false, 0, -1, ENOENT, "<absent>"},
        {"folder made", "x/a", false, DROV_ATOMIC_MAKE_PARENT | DROV_ATOMIC_SYNC_DIR,
         0, 0, "new"},
    };
    // A folder per case keeps one case's files out of the listing of the next.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = "case" + std::to_string(n++);
        ASSERT_EQ(drov_mkdir(path(folder).c_str(), 0700), 0);
        std::string rel = folder + "/" + c.name;
        if (c.existing)
            write_file(rel, "old");
        // Cleared so that a value left by an earlier call cannot pass for the expected error.
        errno = 0;
        EXPECT_EQ(drov_atomic_write_file(path(rel).c_str(), NULL, "new", 3, 0644,
                                         c.flags),
                  c.result);
        if (c.result < 0) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(read(rel), c.content);
        // No temporary file stays behind, whatever happened.
        bool nested = strchr(c.name, '/') != NULL;
        // Works out the names that may exist directly in the case's folder. "no-replace, taken"
        // fails but had a file before, so {a} is expected; "missing folder" fails with a nested
        // name, so the set stays empty and not even x may have been made.
        std::set<std::string> top;
        if (nested && c.result == 0)
            top.insert("x");
        else if (!nested && (c.result == 0 || c.existing))
            top.insert("a");
        EXPECT_EQ(names(folder), top);
        if (nested && c.result == 0) {
            EXPECT_EQ(names(folder + "/x"), std::set<std::string>{"a"});
        }
    }
}

TEST_F(AtomicWrite, NamedTemporaryReplacesAStaleOneWithoutFollowingLinks)
{
    // The temporary name is already taken by a link to another file. Opening it and writing
    // through it would put "new" into private, so the link has to be replaced, not followed. The
    // rename then uses up t.tmp, which leaves just the two names.
    write_file("private", "secret");
    ASSERT_EQ(symlink(path("private").c_str(), path("t.tmp").c_str()), 0);
    ASSERT_EQ(drov_atomic_write_file(path("t").c_str(), path("t.tmp").c_str(), "new",
                                     3, 0600, DROV_ATOMIC_FSYNC),
              0);
    EXPECT_EQ(read("t"), "new");
    EXPECT_EQ(read("private"), "secret");
    EXPECT_EQ(names(), (std::set<std::string>{"private", "t"}));
    struct stat st;
    ASSERT_EQ(stat(path("t").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must be those passed in.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicWrite, TemplateInAnotherFolderAndUncommittedFileGoes)
{
    ASSERT_EQ(drov_mkdir(path("tmp").c_str(), 0700), 0);
    // The temporary file lies in another folder than the target. A rename works only within one
    // file system, which holds here because both are below the test's directory.
    std::string tmpl = path("tmp/block.XXXXXX");
    DrovAtomicFile f;
    ASSERT_EQ(drov_atomic_open(&f, path("a").c_str(), tmpl.c_str(), 0644, 0), 0);
    EXPECT_EQ(names("tmp").size(), 1u);
    drov_write_full(f.fd, "abc", 3);
    // Clearing without a commit is the way to abandon a write: the temporary file goes and the
    // target is never created.
    drov_atomic_clear(&f);  // never committed
    EXPECT_TRUE(names("tmp").empty());
    EXPECT_EQ(read("a"), "<absent>");

    ASSERT_EQ(drov_atomic_open(&f, path("a").c_str(), tmpl.c_str(), 0644, 0), 0);
    drov_write_full(f.fd, "abc", 3);
    EXPECT_EQ(drov_atomic_commit(&f), 0);
    // Clear also follows a successful commit, and must then leave the new target in place.
    drov_atomic_clear(&f);
    EXPECT_EQ(read("a"), "abc");
    EXPECT_TRUE(names("tmp").empty());
}

// An interrupted transfer goes on where it stopped; a kept temporary file
// survives a refused rename and the clean-up, for the caller to use.
TEST_F(AtomicWrite, ResumedAndKeptTemporary)
{
    const int flags = DROV_ATOMIC_NOREPLACE | DROV_ATOMIC_KEEP_TEMP;
    std::string target = path("doc"), tmp = path("doc~");
    DrovAtomicFile f;
    ASSERT_EQ(drov_atomic_open(&f, target.c_str(), tmp.c_str(), 0644, flags), 0);
    drov_write_full(f.fd, "hello wrong", 11);
    // Closed but not committed; with DROV_ATOMIC_KEEP_TEMP the following clear leaves doc~ on disk
    // for the resume.
    ASSERT_EQ(drov_atomic_close(&f), 0);
    drov_atomic_clear(&f);
    EXPECT_EQ(read("doc~"), "hello wrong");

    // Offset 6 keeps "hello " and the 5 bytes of "world" overwrite "wrong", giving "hello world".
    ASSERT_EQ(drov_atomic_resume(&f, target.c_str(), tmp.c_str(), 6, flags), 0);
    drov_write_full(f.fd, "world", 5);
    // The target is created after the resume, so the refusal has to come from the commit itself
    // and not from a check made earlier.
    write_file("doc", "user's");  // appears meanwhile
    EXPECT_EQ(drov_atomic_commit(&f), -1);
    EXPECT_EQ(errno, EEXIST);
    // After a refused commit the path is still set, so the caller can find the finished data. It
    // is read before the clear.
    ASSERT_NE(f.tmp_path, nullptr);
    drov_atomic_clear(&f);
    EXPECT_EQ(read("doc"), "user's");
    EXPECT_EQ(read("doc~"), "hello world");

    // Resuming needs an existing temporary file, even at offset 0; none is created.
    EXPECT_EQ(drov_atomic_resume(&f, path("gone").c_str(), path("gone~").c_str(), 0,
                                 flags),
              -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
