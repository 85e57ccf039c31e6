#pragma once
// Command-line modes that only talk to an already running client over its
// own RPC service: ping, stop, the shell-extension commands, the hand-over
// of a drovik://openfile link, and the uninstaller's removal of user data.
#include <QByteArray>
#include <QString>

struct CommandLine;

// Runs the command line's mode (one that talks to a running client); the
// process's exit status.
int runClientCommand(const CommandLine &options);

void sendPingCommand();
void sendExitCommand();
// True when the running client accepted the request.
bool runShellSyncNow(const QString &repoId);
bool runShellLockCommand(const QString &payload, bool lock);
// True when firstArgument is a drovik://openfile link the running client took.
bool forwardOpenFileUrl(const QByteArray &firstArgument);
// Activates the running client's window; true when it answered.
bool activateRunningInstance();

bool shouldKeepConfigOnUninstall();
// 0 when done (or the settings are to stay); 1 when the client would not
// quit, or when there is no display to ask on before anything is removed.
int runUninstallFlow();
