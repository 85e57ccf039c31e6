#pragma once
// The applet's options, read before anything else happens: the application
// object, the single-instance lock and the modes that talk to a running
// client all come after, and a wrong option starts none of them.
#include <QByteArray>
#include <QString>

// The exit status of a wrong command line, as other command-line tools use.
constexpr int kUsageStatus = 2;

struct CommandLine {
    enum Mode {
        Run,             // the client itself
        Help,
        Version,
        UsageError,      // told on standard error already
        Ping,            // the modes below talk to a running client and end
        Stop,
        RemoveUserData,
        ShellSyncNow,
        ShellLockFile,
        ShellUnlockFile,
    };
    Mode mode = Run;
    QString modeArgument;    // the shell commands' library id or payload
    QByteArray configDir;    // -c, null when not given
    QByteArray dataDir;      // -d, null when not given
    bool logStdout = false;  // --stdout
    bool delay = false;      // -D
    QByteArray openFileUrl;  // -f: a drovik://openfile link this client opens
    QByteArray firstArgument; // as given: a second instance hands a link in it over
};

CommandLine parseCommandLine(int argc, char **argv);
// The text of --help.
QByteArray commandLineHelp(const char *program);
// -c, -d and --stdout go into the environment, which the configuration
// lookup reads and the daemon inherits.
void applyEnvironmentOptions(const CommandLine &options);
