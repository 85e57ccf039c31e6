#pragma once
// Processes of the current user found by executable name (via /proc), and
// starting programs from an argument vector (no shell involved).
#include <glib.h>
#include <sys/types.h>

#include <string>
#include <vector>

// name may carry a trailing ".exe", which is ignored; compared ignoring case
// with the base name of each process's executable.
std::vector<pid_t> drov_processes_named(const char *name);
// TRUE while pid is this user's process running `name` (pids are reused).
gboolean drov_process_is_named(pid_t pid, const char *name);
int drov_count_processes_named(const char *name);
// The arguments pid was started with (argv[0] first); empty when they
// cannot be read.
std::vector<std::string> drov_process_args(pid_t pid);
// The working folder of pid (g_free it), or NULL.
char *drov_process_cwd(pid_t pid);
gboolean drov_process_named_exists(const char *name);
// Sends SIGTERM to the first such process; 0, or -1 when none was found.
int drov_terminate_process_named(const char *name);

// Starts argv[0] (searched in PATH) with argv, in working_dir when it is not
// NULL; the child inherits the standard streams. Returns 0 and the child's
// pid in *pid (optional), or -1.
int drov_start_process(char *const argv[], const char *working_dir, pid_t *pid);
