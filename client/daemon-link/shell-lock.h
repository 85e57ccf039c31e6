#pragma once
// Locking and unlocking a file of a synced library on the server, for the
// applet's RPC service and the shell-extension socket (GUI thread): the
// library's account must be a pro account; after the server agreed, the
// daemon records the new lock state so the file's overlay follows.
#include <QString>
#include <functional>

#include "client/daemon-link/channel-hooks.h"

// Receives trace lines; the RPC service writes them to the shell trace file
// and the log, the extension socket passes none.
using ShellTrace = std::function<void(const QString &line)>;

void lockShellItem(const ShellItem &item, bool lock, const ShellTrace &trace = {});
