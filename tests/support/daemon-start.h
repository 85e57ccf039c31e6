#pragma once
// A real daemon started through the applet's own daemon manager, its
// folders under one root: config (with its logs), data, and the root as
// the parent of new worktrees.
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "client/daemon-link/daemon-manager.h"

// True once the daemon has started within `msec`.
inline bool startDaemonUnder(DaemonManager &manager, const QString &root, int msec = 30000)
{
    QDir().mkpath(root + QStringLiteral("/config/logs"));
    QDir().mkpath(root + QStringLiteral("/data"));
    manager.setDirectories(root + QStringLiteral("/config"), root + QStringLiteral("/data"), root);
    QSignalSpy started(&manager, &DaemonManager::daemonStarted);
    manager.startDrovikDaemon();
    return QTest::qWaitFor([&] { return started.count() == 1; }, msec);
}
