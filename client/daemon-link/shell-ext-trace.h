#pragma once
// The trace of the shell-extension commands, beside applet.log: one line
// per entry in "zelvora-shell-ext.log" of the logs folder,
// "yyyy-MM-dd HH:mm:ss [<tag>] <text>". The file is the user's alone
// (0600), never reached through a link; a trace that cannot be written is
// dropped without notice.
#include <QString>

QString shellExtTracePath();
// tag: "applet-cli", "applet-rpc" or "account-mgr".
void appendShellExtTrace(const char *tag, const QString &text);
