#pragma once
// The trace of the shell-extension command modes: one line per entry in
// /tmp/zelvora-shell-ext.log, "yyyy-MM-dd HH:mm:ss [applet-cli] <text>".
#include <QString>

QString shellCommandLogPath();
void writeShellCommandLog(const QString &message);
