#pragma once
// The trace of the shell-extension command modes: lines tagged
// "[applet-cli]" in the shell-extension trace (shell-ext-trace.h).
#include <QString>

QString shellCommandLogPath();
void writeShellCommandLog(const QString &message);
