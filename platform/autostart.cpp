/*
 * Manages one desktop entry in the user's autostart folder: builds its path, tests for it, writes
 * it and deletes it. The functions that touch the disk all take their path from
 * drov_autostart_file, so a refused entry name fails before the disk is reached. No state is kept
 * between calls; the file itself is the record.
 */
#include "platform/autostart.h"
#include "platform/key-store.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kGroup[] = "Desktop Entry";

// The name becomes a single file name below the autostart folder, so a slash, which would lead to
// another folder, is refused: "a/b" fails, "my.app" passes.
bool validEntry(const char *entry)
{
    return entry && *entry && !strchr(entry, '/') && strcmp(entry, ".") != 0
        && strcmp(entry, "..") != 0;
}

} // namespace

char *drov_autostart_file(const char *entry)
{
    if (!validEntry(entry))
        return nullptr;
    char *home = drov_user_config_home();
    char *name = g_strconcat(entry, ".desktop", nullptr);
    char *path = g_build_filename(home, "autostart", name, nullptr);
    g_free(name);
    g_free(home);
    return path;
}

int drov_autostart_exists(const char *entry)
{
    char *path = drov_autostart_file(entry);
    if (!path)
        return -1;
    GStatBuf st;
    int ret = 1;
    // A missing file, or a parent that is not a folder, means there is no entry. Other errors,
    // such as a folder that may not be searched, leave the question open and give -1.
    if (g_stat(path, &st) < 0)
        ret = (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    g_free(path);
    return ret;
}

char *drov_autostart_exec_line(const char *exec_path)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%'
    // would start a field code and is doubled. GLib checks that the program
    // exists before it expands "%%", so such a path would make it refuse
    // the whole entry: the program is then started through env.
    GString *line = g_string_new(strchr(exec_path, '%') ? "/usr/bin/env \"" : "\"");
    // For example /opt/a$b becomes "/opt/a\$b", and /opt/50% becomes /usr/bin/env "/opt/50%%".
    for (const char *p = exec_path; *p; ++p) {
        if (strchr("\"`$\\", *p))
            g_string_append_c(line, '\\');
        else if (*p == '%')
            g_string_append_c(line, '%');
        g_string_append_c(line, *p);
    }
    g_string_append_c(line, '"');
    return g_string_free(line, FALSE);
}

int drov_autostart_add(const char *entry, const char *display_name, const char *exec_path)
{
    char *path = drov_autostart_file(entry);
    if (!path || !exec_path || !g_path_is_absolute(exec_path)) {
        g_free(path);
        return -1;
    }
    GKeyFile *file = g_key_file_new();
    char *exec = drov_autostart_exec_line(exec_path);
    g_key_file_set_string(file, kGroup, "Type", "Application");
    g_key_file_set_string(file, kGroup, "Name", display_name ? display_name : entry);
    // set_string adds the key file's own escaping (a backslash doubles).
    g_key_file_set_string(file, kGroup, "Exec", exec);
    g_key_file_set_boolean(file, kGroup, "Terminal", FALSE);
    g_key_file_set_boolean(file, kGroup, "X-GNOME-Autostart-enabled", TRUE);
    gsize length = 0;
    char *data = g_key_file_to_data(file, &length, nullptr);
    char *folder = g_path_get_dirname(path);
    // The folder may not exist yet, and without it the write is not tried. The consistent flag
    // goes through a temporary file and a rename, so a reader does not meet half an entry.
    const bool ok = g_mkdir_with_parents(folder, 0700) == 0
        && g_file_set_contents_full(path, data, gssize(length), G_FILE_SET_CONTENTS_CONSISTENT,
                                    0644, nullptr);
    g_free(folder);
    g_free(data);
    g_free(exec);
    g_key_file_unref(file);
    g_free(path);
    return ok ? 0 : -1;
}

int drov_autostart_remove(const char *entry)
{
    char *path = drov_autostart_file(entry);
    // A null path stops the test before g_unlink, so a refused name also gives -1.
    const int ret = path && g_unlink(path) == 0 ? 0 : -1;
    g_free(path);
    return ret;
}
