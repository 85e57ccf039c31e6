#pragma once
// After a restart that moved the configuration directory, the new client
// removes the old configuration and data directories that the previous one
// named in ZELVORA_POST_RESTART_CLEANUP: only absolute paths whose last
// component is one of the client's own folder names, never the active ones
// nor a folder that holds them. A link is removed, never followed.
#include <QStringList>

// Reads and removes ZELVORA_POST_RESTART_CLEANUP (a JSON array of paths).
QStringList readPostRestartCleanupPaths();
bool isMigratedDirectoryName(const QString &name);
// Removes what may be removed; the paths that failed and need a retry.
QStringList removeMigratedDirectories(const QStringList &paths, const QString &configDir, const QString &dataDir);
// Runs removeMigratedDirectories 1500 ms from now, then every 2000 ms while
// paths remain, at most ten times.
void schedulePostRestartCleanup(const QStringList &paths, const QString &configDir, const QString &dataDir);
