#pragma once
// Command-line modes that only talk to an already running client over its
// own RPC service: ping, stop, the shell-extension commands, the hand-over
// of a drovik://openfile link, and the uninstaller's removal of user data.
#include <QString>

void sendPingCommand();
void sendExitCommand();
// True when the running client accepted the request.
bool runShellSyncNow(const QString &repoId);
bool runShellLockCommand(const QString &payload, bool lock);
// True when a drovik://openfile first argument went to the running client.
bool forwardOpenFileUrl(int argc, char **argv);
// Activates the running client's window; true when it answered.
bool activateRunningInstance();

bool shouldKeepConfigOnUninstall();
void runUninstallFlow();
