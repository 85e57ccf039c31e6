// Processes via /proc, limited to the current user's own processes.
#include "platform/process.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name without a trailing ".exe", which Windows names carry.
char *bare_name(const char *name)
{
    // The length test keeps a name that is just ".exe" whole instead of emptying it. "Notes.EXE"
    // has 9 characters, so the first 5 are copied.
    size_t len = strlen(name);
    if (len > 4 && g_ascii_strcasecmp(name + len - 4, ".exe") == 0)
        return g_strndup(name, len - 4);
    return g_strdup(name);
}

// Goes by the executable's link, not the command line, which a process can rewrite. `bare` must
// already have lost its ".exe". The " (deleted)" mark has to go before bare_name() runs, or
// "app.exe (deleted)" would not end in ".exe". An unreadable link counts as no match.
gboolean exe_is(const char *pid_dir, const char *bare)
{
    g_autofree char *link = g_strconcat(pid_dir, "/exe", NULL);
    g_autofree char *target = g_file_read_link(link, NULL);
    if (!target)
        return FALSE;
    // A replaced binary reads "/path/name (deleted)".
    if (g_str_has_suffix(target, " (deleted)"))
        target[strlen(target) - strlen(" (deleted)")] = '\0';
    g_autofree char *base = g_path_get_basename(target);
    g_autofree char *bare_base = bare_name(base);
    return g_ascii_strcasecmp(bare_base, bare) == 0;
}

gboolean owned_by_me(const char *pid_dir)
{
    struct stat st;
    return stat(pid_dir, &st) == 0 && st.st_uid == getuid();
}

} // namespace

gboolean drov_process_is_named(pid_t pid, const char *name)
{
    g_autofree char *bare = bare_name(name);
    g_autofree char *dir = g_strdup_printf("/proc/%d", (int)pid);
    // An empty name matches nothing, and the owner is checked before the link is read.
    return *bare && owned_by_me(dir) && exe_is(dir, bare);
}

std::vector<pid_t> drov_processes_named(const char *name)
{
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    struct dirent *ent;
    while ((ent = readdir(proc)) != NULL) {
        char *end;
        long pid = strtol(ent->d_name, &end, 10);
        // For "self" strtol leaves `end` on the "s", so the entry is skipped; for "1234" it
        // reaches the NUL.
        if (*end == '\0' && pid > 0 && drov_process_is_named((pid_t)pid, name))
            found.push_back((pid_t)pid);
    }
    closedir(proc);
    return found;
}

std::vector<std::string> drov_process_args(pid_t pid)
{
    std::vector<std::string> args;
    g_autofree char *path = g_strdup_printf("/proc/%d/cmdline", (int)pid);
    g_autofree char *data = NULL;
    gsize len = 0;
    // GLib adds a NUL past `len`, so strlen() stays in the buffer. For "a", NUL, "bc", NUL (len 5)
    // `pos` runs 0, 2, 5. An empty argument moves it by one and is kept.
    if (!g_file_get_contents(path, &data, &len, NULL))
        return args;
    // NUL-separated, each argument NUL-terminated.
    for (gsize pos = 0; pos < len; pos += strlen(data + pos) + 1)
        args.emplace_back(data + pos);
    return args;
}

char *drov_process_cwd(pid_t pid)
{
    g_autofree char *link = g_strdup_printf("/proc/%d/cwd", (int)pid);
    return g_file_read_link(link, NULL);
}

int drov_count_processes_named(const char *name)
{
    return (int)drov_processes_named(name).size();
}

gboolean drov_process_named_exists(const char *name)
{
    return drov_count_processes_named(name) > 0;
}

int drov_terminate_process_named(const char *name)
{
    std::vector<pid_t> found = drov_processes_named(name);
    // Signals one process even when several match, the first in /proc listing order. A failed
    // kill() also gives -1.
    return found.empty() ? -1 : kill(found.front(), SIGTERM);
}

int drov_start_process(char *const argv[], const char *working_dir, pid_t *pid)
{
    if (!argv || !argv[0]) {
        g_warning("failed to fork_process: no program\n");
        return -1;
    }
    GError *error = NULL;
    GPid child = 0;
    // With a pid wanted the caller reaps the child; without, GLib detaches
    // it through an intermediate process so that no zombie is left.
    int flags = G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN;
    if (pid)
        flags |= G_SPAWN_DO_NOT_REAP_CHILD;
    // The NULL environment lets the child inherit ours. GLib reports a failed exec or folder
    // change back here, so success means that the program was really started.
    gboolean ok = g_spawn_async(working_dir, (char **)argv, NULL,
                                (GSpawnFlags)flags, NULL, NULL,
                                pid ? &child : NULL, &error);
    if (!ok) {
        g_warning("failed to fork_process: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    if (pid)
        *pid = child;
    return 0;
}
