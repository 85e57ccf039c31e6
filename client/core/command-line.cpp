/*
 * Turns argv into a CommandLine, builds the help text and exports some of the options as
 * environment variables. parseCommandLine passes what getopt_long returns to readOption, which
 * stores plain values itself and leaves the mode options to takeMode, where conflicts are settled.
 * The helpers read getopt's global optarg, so they work only inside that loop, and two threads
 * must not parse at once. Parsing leaves the environment alone; applyEnvironmentOptions must run
 * before anything reads those variables.
 */
#include "client/core/command-line.h"

#include <getopt.h>
#include <cstdio>

namespace {

// Values start at 1000, beyond any character code, so they cannot collide with the short option
// letters in the same switch.
enum LongOnly { kShellSyncNow = 1000, kShellLockFile = 1001, kShellUnlockFile = 1002, kLogStdout = 1003 };

// With a null flag field, getopt_long returns the last value of the entry. A letter here must also
// stand in the short option string in parseCommandLine, and the zero entry ends the table.
const struct option kLongOptions[] = {
    {"config-dir", required_argument, nullptr, 'c'},
    {"data-dir", required_argument, nullptr, 'd'},
    {"stop", no_argument, nullptr, 'K'},
    {"delay", no_argument, nullptr, 'D'},
    {"remove-user-data", no_argument, nullptr, 'X'},
    {"open-local-file", required_argument, nullptr, 'f'},
    {"stdout", no_argument, nullptr, kLogStdout},
    {"ping", no_argument, nullptr, 'P'},
    {"shell-sync-now", required_argument, nullptr, kShellSyncNow},
    {"shell-lock-file", required_argument, nullptr, kShellLockFile},
    {"shell-unlock-file", required_argument, nullptr, kShellUnlockFile},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

// The mode an option selects; Run for the others.
CommandLine::Mode modeOf(int option)
{
    switch (option) {
    case 'h': return CommandLine::Help;
    case 'v': return CommandLine::Version;
    case 'P': return CommandLine::Ping;
    case 'K': return CommandLine::Stop;
    case 'X': return CommandLine::RemoveUserData;
    case kShellSyncNow: return CommandLine::ShellSyncNow;
    case kShellLockFile: return CommandLine::ShellLockFile;
    case kShellUnlockFile: return CommandLine::ShellUnlockFile;
    default: return CommandLine::Run;
    }
}

// The modes that replace another mode in takeMode and are not replaced by a later one.
bool answersAtOnce(CommandLine::Mode mode)
{
    return mode == CommandLine::Help || mode == CommandLine::Version;
}

// Help and version win over the other modes (the first of them is the one
// shown); two different modes that talk to the client cannot both run.
bool takeMode(CommandLine *line, CommandLine::Mode mode, const char *program)
{
    // A repeated mode keeps its first argument: of two --shell-lock-file options, the second is
    // ignored.
    if (answersAtOnce(line->mode) || line->mode == mode)
        return true;
    // "--ping --stop" fails here, while "--ping --help" goes on and becomes Help.
    if (line->mode != CommandLine::Run && !answersAtOnce(mode)) {
        fprintf(stderr, "%s: only one of --ping, --stop, --remove-user-data and the --shell options can be given\n",
                program);
        return false;
    }
    line->mode = mode;
    // optarg is null for options without an argument, so a Help that replaces --shell-sync-now
    // also clears the library it named.
    line->modeArgument = optarg ? QString::fromUtf8(optarg) : QString();
    return true;
}

// Reads one option into line; false when the command line is wrong (getopt
// has said why, or takeMode has).
bool readOption(CommandLine *line, int option, char **argv)
{
    switch (option) {
    // Kept as raw bytes, since a path need not be valid UTF-8. Given twice, the last one wins,
    // unlike the modes.
    case 'c': line->configDir = QByteArray(optarg); return true;
    case 'd': line->dataDir = QByteArray(optarg); return true;
    case kLogStdout: line->logStdout = true; return true;
    case 'D': line->delay = true; return true;
    case 'f': line->openFileUrl = QByteArray(optarg); return true;
    case '?':
    case ':': return false;
    default: return takeMode(line, modeOf(option), argv[0]);
    }
}

} // namespace

CommandLine parseCommandLine(int argc, char **argv)
{
    CommandLine line;
    // Taken before the scan, because getopt_long may reorder argv to move plain arguments behind
    // the options.
    if (argc > 1)
        line.firstArgument = QByteArray(argv[1]);
    optind = 0; // a fresh scan, also when called more than once
    int option;
    while ((option = getopt_long(argc, argv, "hvKDXPc:d:f:", kLongOptions, nullptr)) != -1) {
        // An error ends the scan and overrides even an earlier --help; UsageError also keeps the
        // link check below from running.
        if (!readOption(&line, option, argv)) {
            fprintf(stderr, "Try '%s --help' for more information.\n", argv[0]);
            line.mode = CommandLine::UsageError;
            break;
        }
    }
    // The desktop entry hands a link over as the one argument ("%u").
    if (line.mode == CommandLine::Run && line.openFileUrl.isNull() && optind < argc
        && QByteArray(argv[optind]).startsWith("drovik://"))
        line.openFileUrl = QByteArray(argv[optind]);
    return line;
}

QByteArray commandLineHelp(const char *program)
{
    // The QByteArray operand makes the additions work, as two C strings cannot be added.
    return "Usage: " + QByteArray(program) + " [OPTION]... [drovik://openfile?...]\n"
        "The Zelvora client: a tray application that runs the sync daemon. With one of\n"
        "-P, -K, -X or the --shell options it asks the client that runs, and ends.\n"
        "\n"
        "  -c, --config-dir=DIR           configuration folder\n"
        "                                 (default $XDG_CONFIG_HOME/zelvora)\n"
        "  -d, --data-dir=DIR             the sync daemon's data folder (default: the one\n"
        "                                 configured, at first $XDG_DATA_HOME/zelvora)\n"
        "      --stdout                   set LOG_STDOUT in the sync daemon's environment\n"
        "  -D, --delay                    wait a second first, then up to 15 s for a\n"
        "                                 client that is ending\n"
        "  -f, --open-local-file=LINK     open a drovik://openfile link, in the client\n"
        "                                 that runs when there is one\n"
        "  -P, --ping                     ask the running client whether it answers\n"
        "  -K, --stop                     ask the running client to quit\n"
        "  -X, --remove-user-data         stop the client, remove its auto-start entry,\n"
        "                                 then its settings and data (asks first)\n"
        "      --shell-sync-now=LIBRARY   ask the running client to sync a library now\n"
        "      --shell-lock-file=REQUEST  ask the running client to lock a file\n"
        "      --shell-unlock-file=REQUEST\n"
        "                                 ask the running client to unlock a file\n"
        "  -h, --help                     show this help and exit\n"
        "  -v, --version                  show the version and exit\n";
}

void applyEnvironmentOptions(const CommandLine &options)
{
    // Tests for null, not empty: "--config-dir=" still sets the variable, to an empty value, while
    // an option not given leaves an inherited one untouched.
    if (!options.configDir.isNull())
        qputenv("zelvora_config_CONF_DIR", options.configDir);
    if (!options.dataDir.isNull())
        qputenv("DROVIK_DATA_DIR", options.dataDir);
    // The variable is set with an empty value, and processes started afterwards inherit it.
    if (options.logStdout)
        qputenv("LOG_STDOUT", "");
}
