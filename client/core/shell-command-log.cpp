/*
 * Thin wrappers that put command-line runs into the shell extension's own trace.
 */
#include "client/core/shell-command-log.h"

#include "client/daemon-link/shell-ext-trace.h"

QString shellCommandLogPath()
{
    return shellExtTracePath();
}

void writeShellCommandLog(const QString &message)
{
    appendShellExtTrace("applet-cli", message);
}
