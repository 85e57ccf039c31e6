/*
 * Gives tests a uniquely named temporary folder that lives as long as its TmpDir object, plus
 * helpers that read and write whole files.
 */
#include "tmp-dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace {

void remove_tree(const char *path)
{
    // A link to a folder is unlinked, not entered, so nothing outside the tree is deleted.
    if (g_file_test(path, G_FILE_TEST_IS_DIR) && !g_file_test(path, G_FILE_TEST_IS_SYMLINK)) {
        GDir *dir = g_dir_open(path, 0, NULL);
        const char *name;
        while (dir && (name = g_dir_read_name(dir))) {
            char *child = g_build_filename(path, name, NULL);
            remove_tree(child);
            g_free(child);
        }
        if (dir)
            g_dir_close(dir);
        // Works only on an empty folder, so it comes after the children.
        g_rmdir(path);
    } else {
        g_unlink(path);
    }
}

}  // namespace

TmpDir::TmpDir()
{
    char *p = g_dir_make_tmp("zelvora-daemon-test-XXXXXX", NULL);
    if (!p)
        throw std::runtime_error("cannot make a temporary folder");
    path = p;
    g_free(p);
}

TmpDir::~TmpDir()
{
    remove_tree(path.c_str());
}

std::string read_file(const std::string &path)
{
    char *text = NULL;
    gsize len = 0;
    // A file that can't be read looks the same as an empty one.
    if (!g_file_get_contents(path.c_str(), &text, &len, NULL))
        return "";
    std::string s(text, len);
    g_free(text);
    return s;
}

void write_file(const std::string &path, const std::string &text)
{
    g_file_set_contents(path.c_str(), text.data(), (gssize)text.size(), NULL);
}
