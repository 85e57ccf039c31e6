/*
 * Takes the list of old folders from the environment once, then deletes them from timer callbacks
 * in the application's event loop. schedulePostRestartCleanup starts the first attempt, and each
 * attempt passes on only the paths whose removal failed. Paths that are refused or already gone
 * drop out and are not tried again.
 */
#include "client/core/post-restart-cleanup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "client/utils/own-folders.h"

namespace {

const char kCleanupVariable[] = "ZELVORA_POST_RESTART_CLEANUP";
constexpr int kFirstAttemptMsec = 1500;
constexpr int kRetryMsec = 2000;
// Attempts count from 1, so the tenth starts about 1500 + 9 * 2000 = 19500 ms after scheduling.
constexpr int kMaxAttempts = 10;

void runCleanupAttempt(const QStringList &paths, const QString &configDir, const QString &dataDir, int attempt)
{
    const QStringList remaining = removeMigratedDirectories(paths, configDir, dataDir);
    if (remaining.isEmpty())
        return;
    if (attempt >= kMaxAttempts) {
        qWarning() << "Giving up cleanup after retries, remaining paths:" << remaining;
        return;
    }
    // The lambda holds its own copies, as this call has returned by then; with the application as
    // context, a pending retry ends with it.
    QTimer::singleShot(kRetryMsec, QCoreApplication::instance(), [=] {
        runCleanupAttempt(remaining, configDir, dataDir, attempt + 1);
    });
}

} // namespace

QStringList readPostRestartCleanupPaths()
{
    const QByteArray payload = qgetenv(kCleanupVariable);
    // Removed at once, so that processes started later do not inherit the list.
    qunsetenv(kCleanupVariable);
    if (payload.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (document.isNull() || !document.isArray()) {
        qWarning() << "Ignoring invalid cleanup payload:" << error.errorString();
        return {};
    }
    QStringList paths;
    for (const QJsonValue &value : document.array()) {
        // An entry that is not a string reads as empty and is dropped.
        const QString path = value.toString().trimmed();
        if (!path.isEmpty())
            paths << QDir::cleanPath(path);
    }
    return paths;
}

bool isMigratedDirectoryName(const QString &name)
{
    static const QStringList names = {QStringLiteral(".zelvora_config"), QStringLiteral(".zelvora_data"),
                                      QStringLiteral("zelvora_config"), QStringLiteral("zelvora_data")};
    return names.contains(name);
}

// Both active folders must come in cleaned, as main passes them, because they are compared as text
// with cleaned paths.
QStringList removeMigratedDirectories(const QStringList &paths, const QString &configDir, const QString &dataDir)
{
    QStringList kept;
    for (const QString &raw : paths) {
        // Drops a trailing slash, with which fileName() would be empty and the name check would
        // fail.
        const QString path = QDir::cleanPath(raw);
        const QFileInfo info(path);
        // A dangling link is still a link to remove.
        if (!info.isSymLink() && (!info.exists() || !info.isDir()))
            continue;
        // Compared canonically too: a link or a parent folder can name the
        // active folders under another path.
        if (path == configDir || path == dataDir || folderHolds(path, configDir) || folderHolds(path, dataDir)) {
            qWarning() << "Skipping cleanup of active directory:" << path;
            continue;
        }
        if (!QDir::isAbsolutePath(path) || !isMigratedDirectoryName(info.fileName())
            || (!info.isSymLink() && isProtectedFolder(path))) {
            qWarning() << "Skipping unsafe cleanup path:" << path;
            continue;
        }
        // A link goes itself; removing "through" it would empty its target.
        const bool removed = info.isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
        if (!removed) {
            qWarning() << "Failed to remove migrated directory:" << path;
            // Only a failed removal is retried; removeRecursively may have deleted part of the
            // folder by then.
            kept << path;
        }
    }
    return kept;
}

void schedulePostRestartCleanup(const QStringList &paths, const QString &configDir, const QString &dataDir)
{
    QTimer::singleShot(kFirstAttemptMsec, QCoreApplication::instance(), [=] {
        runCleanupAttempt(paths, configDir, dataDir, 1);
    });
}
