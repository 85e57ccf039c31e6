/*
 * Gives each test its own directory below the system's temporary one and deletes it, contents
 * included, when the test ends.
 */
#include "tests/common-utils/temp-dir.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gio/gio.h>

// Works depth first, because g_rmdir removes only empty directories.
static void remove_tree(const char *path)
{
    GDir *d = g_dir_open(path, 0, NULL);
    if (d) {
        const char *name;
        while ((name = g_dir_read_name(d)) != NULL) {
            g_autofree char *child = g_build_filename(path, name, NULL);
            g_chmod(child, 0700);
            // The directory test follows links, so the second check keeps the recursion out of a
            // linked folder; the link itself is unlinked.
            if (g_file_test(child, G_FILE_TEST_IS_DIR) &&
                !g_file_test(child, G_FILE_TEST_IS_SYMLINK))
                remove_tree(child);
            else
                g_unlink(child);
        }
        g_dir_close(d);
    }
    g_rmdir(path);
}

void TempDirTest::SetUp()
{
    g_autofree char *tmp = g_dir_make_tmp("zelvora-utils-XXXXXX", NULL);
    ASSERT_NE(tmp, nullptr);
    dir = tmp;
}

void TempDirTest::TearDown()
{
    remove_tree(dir.c_str());
}

void TempDirTest::write_file(const std::string &rel,
                             const std::string &content) const
{
    // The size is passed explicitly, so content may hold zero bytes.
    ASSERT_TRUE(g_file_set_contents(path(rel).c_str(), content.data(),
                                    content.size(), NULL));
}
