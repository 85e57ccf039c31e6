/*
 * Turns the argument list into a filled DaemonOptions and tells the caller whether to run, exit
 * cleanly or report a usage error. The getopt loop only copies what the user gave; help and
 * version are printed after the loop, and defaults are filled in last. That order matters because
 * several defaults depend on whether a configuration folder was named anywhere on the line. Text
 * fields are heap copies or NULL, so one clearing function can release them whichever way parsing
 * ended.
 */
#include "cmdline.h"

#include <getopt.h>
#include <initializer_list>
#include <glib.h>
#include <stdio.h>

#include "platform/xdg-dirs.h"
#include "zelvora-version.h"

namespace {

// A colon marks an option that takes a value, so h, v and b stand alone. A letter added here also
// needs a row in the long table and a case in the switch.
const char *const short_options = "hvc:d:w:l:D:bg:G:";

// With a NULL flag field getopt_long returns the letter in the last column, so long and short
// spellings reach the same case. The zero row ends the table.
const struct option long_options[] = {
    {"help", no_argument, NULL, 'h'},
    {"version", no_argument, NULL, 'v'},
    {"config-file", required_argument, NULL, 'c'},
    {"drovdir", required_argument, NULL, 'd'},
    {"daemon", no_argument, NULL, 'b'},
    {"debug", required_argument, NULL, 'D'},
    {"worktree", required_argument, NULL, 'w'},
    {"log", required_argument, NULL, 'l'},
    {"plexor-debug-level", required_argument, NULL, 'g'},
    {"drovik-debug-level", required_argument, NULL, 'G'},
    {NULL, 0, NULL, 0},
};

// The whole text is a printf format whose one argument is the program name, so a literal percent
// sign added to it must be doubled.
void print_help(const char *program)
{
    printf("Usage: %s [OPTION]...\n"
           "The Zelvora sync daemon. The Zelvora applet starts it with -c, -d and -w.\n"
           "\n"
           "  -c, --config-file=DIR          configuration folder (default $XDG_CONFIG_HOME/zelvora)\n"
           "  -d, --drovdir=DIR              data folder (default $XDG_DATA_HOME/zelvora,\n"
           "                                 or CONFIG/drovik-data with -c)\n"
           "  -w, --worktree=DIR             folder new libraries go into (default ~/zelvora)\n"
           "  -l, --log=FILE                 log file, - for standard output\n"
           "                                 (default $XDG_STATE_HOME/zelvora/logs/zelvora.log,\n"
           "                                 or CONFIG/logs/zelvora.log with -c); the event\n"
           "                                 log goes beside it\n"
           "  -D, --debug=FLAGS              debug flags (default $DROVIK_DEBUG)\n"
           "  -g, --plexor-debug-level=LEVEL log threshold of the Plexor domain:\n"
           "                                 debug, info or warning (default info)\n"
           "  -G, --drovik-debug-level=LEVEL log threshold of the daemon's own messages\n"
           "                                 (default debug)\n"
           "  -b, --daemon                   run in the background\n"
           "  -h, --help                     show this help and exit\n"
           "  -v, --version                  show the version and exit\n",
           program);
}

// Freeing the earlier value lets the last of repeated options win: "-d a -d b" leaves b. The copy
// is needed because the fields are later given to g_free, while optarg points into the arguments.
void set_text(char **field, const char *value)
{
    g_free(*field);
    *field = g_strdup(value);
}

// Without -c the folders are the applet's defaults (the XDG ones); with it
// the data folder and the logs follow it, as they always did.
void fill_defaults(DaemonOptions *o)
{
    // Must be read before config_dir gets its default, or every run would look as if -c had been
    // given. With "-c /x" the data folder becomes /x/drovik-data and the log /x/logs/zelvora.log.
    const bool named_config = o->config_dir != NULL;
    if (!named_config)
        o->config_dir = drov_xdg_own_dir(DROV_XDG_CONFIG);
    if (!o->drov_dir)
        o->drov_dir = named_config ? g_build_filename(o->config_dir, "drovik-data", NULL)
                                   : drov_xdg_own_dir(DROV_XDG_DATA);
    // Unlike the data folder and the log, this default ignores -c.
    if (!o->worktree_dir) {
        char *home = drov_xdg_home();
        o->worktree_dir = g_build_filename(home, "zelvora", NULL);
        g_free(home);
    }
    if (!o->log_file) {
        char *home = named_config ? g_strdup(o->config_dir) : drov_xdg_own_dir(DROV_XDG_STATE);
        o->log_file = g_build_filename(home, "logs", "zelvora.log", NULL);
        g_free(home);
    }
    // g_strdup passes NULL through, so debug_str stays NULL when the variable is unset. The two
    // level fields get no default here and stay NULL without their options.
    if (!o->debug_str)
        o->debug_str = g_strdup(g_getenv("DROVIK_DEBUG"));
}

}  // namespace

// Overwrites opts without freeing it, so it must not hold strings from an earlier call. After a
// usage error or an early exit it can still hold copies of the options already read.
DaemonCmdline daemon_parse_cmdline(int argc, char **argv, DaemonOptions *opts)
{
    *opts = DaemonOptions{};
    optind = 0;  // 0, not 1: also resets the parser's state inside an argument
    // Help and version wait for the whole line: a bad option anywhere wins.
    int info = 0;
    int c;
    while ((c = getopt_long(argc, argv, short_options, long_options, NULL)) != -1) {
        switch (c) {
        case 'h':
        case 'v':
            // The first of the two wins: "-v -h" prints the version.
            if (!info)
                info = c;
            break;
        case 'c': set_text(&opts->config_dir, optarg); break;
        case 'd': set_text(&opts->drov_dir, optarg); break;
        case 'w': set_text(&opts->worktree_dir, optarg); break;
        case 'l': set_text(&opts->log_file, optarg); break;
        case 'D': set_text(&opts->debug_str, optarg); break;
        case 'g': set_text(&opts->plexor_debug_level, optarg); break;
        case 'G': set_text(&opts->drovik_debug_level, optarg); break;
        case 'b': opts->daemonize = true; break;
        default:  // getopt has said what it did not accept
            fprintf(stderr, "Try '%s --help' for more information.\n", argv[0]);
            return DAEMON_CMDLINE_USAGE_ERROR;
        }
    }
    if (info == 'h')
        print_help(argv[0]);
    else if (info == 'v')
        printf("zelvora-daemon %s\n", ZELVORA_VERSION);
    // Leaves before the defaults are filled in, so only options given on the line are set.
    if (info)
        return DAEMON_CMDLINE_EXIT_OK;
    fill_defaults(opts);
    return DAEMON_CMDLINE_RUN;
}

// g_free accepts NULL, so options that were never set need no test. The reset at the end leaves no
// stale pointers, which makes a second call harmless.
void daemon_options_clear(DaemonOptions *o)
{
    for (char *p : {o->config_dir, o->drov_dir, o->worktree_dir, o->log_file,
                    o->debug_str, o->plexor_debug_level, o->drovik_debug_level})
        g_free(p);
    *o = DaemonOptions{};
}
