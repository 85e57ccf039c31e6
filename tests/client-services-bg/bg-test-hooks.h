/*
 * Hook implementations that let a test script the answers a background service gets and read back
 * what it asked for. Calls are kept in public lists, mostly as short joined strings, while the
 * answers come from public fields the test fills beforehand. Nothing here clears those lists or
 * fields and nothing locks them, so a test that reuses one object resets it itself and works on
 * the thread the service calls from.
 */
#pragma once
// Recording stand-ins of the parts the background services call: the tray,
// the sync-error store, the cloud file browser side and the desktop.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>

#include "client/services/service-hooks.h"
#include "tests/support/recording-desktop.h"

class RecordingTray : public TrayNotifier
{
public:
    void showMessage(const TrayBalloon &balloon) override { shown << balloon; }
    QStringList texts() const
    {
        QStringList out;
        // An empty message keeps the separator, so a balloon titled "Done" without text reads
        // "Done | ".
        for (const TrayBalloon &b : shown)
            out << b.title + " | " + b.message;
        return out;
    }
    QList<TrayBalloon> shown;
};

class RecordingSyncErrors : public SyncErrorRecorder
{
public:
    bool isRepoSyncErrorIgnored(const QString &repoId, int errorId) override
    {
        // Ignoring is per library and per error: "r20:5" silences error 5 for r20 but not for r21.
        return ignored.contains(repoId + ":" + QString::number(errorId));
    }
    void setRepoSyncError(const QString &repoId, int errorId) override
    {
        recorded << repoId + ":" + QString::number(errorId);
    }
    QSet<QString> ignored;
    QStringList recorded;
};

// The cloud file browser side: a file cache in a folder, listings and
// download outcomes from tables.
class FakeCloud : public CloudFiles, public CloudDialogs
{
public:
    explicit FakeCloud(const QString &cacheDir) : cacheDir(cacheDir) {}

    QList<CachedFileRow> cachedFiles() override { return rows; }
    void removeCachedFile(const CachedFileRow &row) override
    {
        removedRows << row.repoId + row.path;
        // The account is part of the match, so the same path cached for another account keeps its
        // row.
        rows.removeIf([&](const CachedFileRow &r) {
            return r.repoId == row.repoId && r.path == row.path && r.accountSignature == row.accountSignature;
        });
    }
    QString cacheFilePath(const QString &repoId, const QString &path) override
    {
        // Plain joining, so the path must bring its own leading slash: "r1" and "/a.txt" give
        // r1/a.txt below the cache folder.
        return QDir(cacheDir).filePath(repoId + path);
    }
    QString usableCachedFile(const QString &repoId, const QString &path, const QString &fileId) override
    {
        // The file id is part of the key, so a cached copy of another id is a miss, and a miss
        // returns an empty string.
        return usable.value(repoId + path + "@" + fileId);
    }
    void listFolder(const Account &, const QString &repoId, const QString &folder, QObject *context,
                    ListDone done) override
    {
        listed << repoId + ":" + folder;
        const bool ok = listOk;
        const QList<CloudEntry> entries = listing;
        // The answer comes from the event loop, not from inside the call, and is dropped if the
        // context object dies first. The result is copied beforehand, so changing the tables later
        // does not alter a listing already asked for.
        QTimer::singleShot(0, context, [done, ok, entries] { done(ok, entries); });
    }
    bool downloadRunning(const QString &, const QString &) override { return running; }
    DownloadOutcome downloadWithProgress(const Account &, const ServerRepo &repo, const QString &path,
                                         QWidget *) override
    {
        downloads << repo.id + path;
        // Outcomes are used up in order, and once the list is empty each further download gets a
        // default one.
        const DownloadOutcome outcome = outcomes.isEmpty() ? DownloadOutcome{} : outcomes.takeFirst();
        if (outcome.result == DownloadResult::Done) {
            const QString local = cacheFilePath(repo.id, path);
            // Opening a file for writing does not create its folder, so the folder is made first.
            QDir().mkpath(QFileInfo(local).path());
            QFile file(local);
            file.open(QIODevice::WriteOnly);
            file.write("downloaded");
        }
        return outcome;
    }
    void openFolder(const Account &, const ServerRepo &repo, const QString &path) override
    {
        browsed << repo.id + ":" + path;
    }
    bool askLibraryPassword(const ServerRepo &repo, QWidget *) override
    {
        passwordAsked << repo.id;
        return passwordAccepted;
    }

    QString cacheDir;
    QList<CachedFileRow> rows;
    QStringList removedRows;
    QHash<QString, QString> usable;
    bool listOk = true;
    QList<CloudEntry> listing;
    QStringList listed;
    bool running = false;
    QList<DownloadOutcome> outcomes;
    QStringList downloads;
    QStringList browsed;
    QStringList passwordAsked;
    bool passwordAccepted = false;
};
