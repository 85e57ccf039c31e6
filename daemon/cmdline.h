#pragma once
// The daemon's command line: "hvc:d:w:l:D:bg:G:" and its long names.

struct DaemonOptions {
    char *config_dir;    // -c, default $XDG_CONFIG_HOME/zelvora
    char *drov_dir;      // -d, default $XDG_DATA_HOME/zelvora (<config dir>/drovik-data with -c)
    char *worktree_dir;  // -w, default <home>/zelvora
    char *log_file;      // -l, default $XDG_STATE_HOME/zelvora/logs/zelvora.log
                         // (<config dir>/logs/zelvora.log with -c); "-" stdout
    char *debug_str;     // -D, default $DROVIK_DEBUG
    char *plexor_debug_level;  // -g
    char *drovik_debug_level;  // -G
    bool daemonize;      // -b
};

enum DaemonCmdline {
    DAEMON_CMDLINE_RUN,
    DAEMON_CMDLINE_EXIT_OK,      // --help or --version printed on stdout
    DAEMON_CMDLINE_USAGE_ERROR,  // a bad command line, told on stderr
};

// The exit status of a bad command line, as other command-line tools use.
#define DAEMON_USAGE_STATUS 2

// Fills opts (defaults included); the caller frees it with
// daemon_options_clear.
DaemonCmdline daemon_parse_cmdline(int argc, char **argv, DaemonOptions *opts);
void daemon_options_clear(DaemonOptions *opts);
