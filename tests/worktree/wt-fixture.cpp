/*
 * Creates a temp directory for a test, reads and writes files by paths relative to it, and deletes
 * the whole tree in teardown.
 */
#include "wt-fixture.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

namespace {

void remove_tree(const std::string &p)
{
    struct stat st;
    // lstat keeps a symlink from being followed: the link itself is unlinked, and its target
    // outside the tree stays untouched.
    if (lstat(p.c_str(), &st) < 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A test may leave a directory without permissions; owner rwx is needed to list it and
        // remove its entries.
        chmod(p.c_str(), 0700);
        GDir *d = g_dir_open(p.c_str(), 0, NULL);
        const char *name;
        while (d && (name = g_dir_read_name(d)))
            remove_tree(p + "/" + name);
        if (d)
            g_dir_close(d);
        g_rmdir(p.c_str());
    } else {
        g_unlink(p.c_str());
    }
}

}  // namespace

void WtTempTest::SetUp()
{
    char *d = g_dir_make_tmp("wt-test-XXXXXX", NULL);
    // On failure dir stays empty; TearDown still runs, and lstat on "" fails, so nothing is
    // deleted.
    ASSERT_NE(d, nullptr);
    dir = d;
    g_free(d);
}

void WtTempTest::TearDown()
{
    remove_tree(dir);
}

void WtTempTest::write_file(const std::string &rel, const std::string &content) const
{
    std::string full = path(rel);
    char *parent = g_path_get_dirname(full.c_str());
    g_mkdir_with_parents(parent, 0755);
    g_free(parent);
    ASSERT_TRUE(g_file_set_contents(full.c_str(), content.data(), content.size(), NULL));
}

std::string WtTempTest::read_file(const std::string &rel) const
{
    char *data = NULL;
    gsize len = 0;
    // An unreadable file also yields this marker, not just an absent one.
    if (!g_file_get_contents(path(rel).c_str(), &data, &len, NULL))
        return "<missing>";
    std::string s(data, len);
    g_free(data);
    return s;
}

bool WtTempTest::exists(const std::string &rel) const
{
    struct stat st;
    return lstat(path(rel).c_str(), &st) == 0;
}
