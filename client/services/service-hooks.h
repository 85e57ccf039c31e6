#pragma once
// What the background services use of parts of the client that live
// elsewhere: the tray icon's balloons, the sync-error store, the cloud file
// browser with its local file cache and dialogs, and the desktop's opener.
//
// Each part is one small interface. The applet sets an implementation when
// the part exists; until then a stand-in logs that the part is missing and
// answers as the part answers when it fails.
#include <QList>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>
#include <functional>

#include "client/api/account.h"
#include "client/api/server-repo.h"
#include "client/services/local-item-opener.h"

class QObject;
class QWidget;

// One balloon of the tray icon.
struct TrayBalloon {
    QString title;
    QString message;
    QString repoId;
    QString commitId;
    QString previousCommitId;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information;
    // Set for sync errors; the tray passes it along unused.
    bool syncError = false;
};

// The tray icon (main window family). Balloons are queued and paced there.
class TrayNotifier
{
public:
    virtual ~TrayNotifier() = default;
    virtual void showMessage(const TrayBalloon &balloon) = 0;
};

// The per-library sync-error store ("sync_error.db"), keyed by the current
// account (main-window tabs).
class SyncErrorRecorder
{
public:
    virtual ~SyncErrorRecorder() = default;
    virtual bool isRepoSyncErrorIgnored(const QString &repoId, int errorId) = 0;
    // Records the error as the library's current one, unless it is ignored.
    virtual void setRepoSyncError(const QString &repoId, int errorId) = 0;
};

// One row of the cloud file cache: a server file kept on this computer, with
// the local copy's time and size as they were when it was cached.
struct CachedFileRow {
    QString repoId;
    QString path;
    QString accountSignature;
    QString fileId;
    qint64 mtimeMsec = 0;
    qint64 size = 0;
};

// One entry of a server folder listing.
struct CloudEntry {
    QString id;
    QString name;
    bool isDir = false;
};

// The cloud file browser's back end: its local file cache, folder listings
// and downloads into the cache.
class CloudFiles
{
public:
    enum class DownloadResult { Done, Canceled, Failed };
    struct DownloadOutcome {
        DownloadResult result = DownloadResult::Failed;
        int httpStatus = 0;
    };
    using ListDone = std::function<void(bool ok, const QList<CloudEntry> &entries)>;

    virtual ~CloudFiles() = default;
    virtual QList<CachedFileRow> cachedFiles() = 0;
    // Forgets the row of that library path and account. Never by file id:
    // two copies of the same content share one, and an edited copy must
    // keep its row.
    virtual void removeCachedFile(const CachedFileRow &row) = 0;
    // Where the cached copy of a library item lives (or would live).
    virtual QString cacheFilePath(const QString &repoId, const QString &path) = 0;
    // The cached copy when it is current or changed locally, else "".
    virtual QString usableCachedFile(const QString &repoId, const QString &path, const QString &fileId) = 0;
    // Lists a folder of the library; done runs later on the GUI thread, and
    // never once context is gone.
    virtual void listFolder(const Account &account, const QString &repoId, const QString &folder,
                            QObject *context, ListDone done) = 0;
    // A download of the item is running or queued.
    virtual bool downloadRunning(const QString &repoId, const QString &path) = 0;
    // Downloads the item into the cache under a modal progress dialog.
    virtual DownloadOutcome downloadWithProgress(const Account &account, const ServerRepo &repo,
                                                 const QString &path, QWidget *parent) = 0;
};

// Windows of the cloud file browser and the library password dialog.
class CloudDialogs
{
public:
    virtual ~CloudDialogs() = default;
    // Raises the browser window of the library (at path), or opens one.
    virtual void openFolder(const Account &account, const ServerRepo &repo, const QString &path) = 0;
    // Asks for an encrypted library's password; true when the server took it.
    virtual bool askLibraryPassword(const ServerRepo &repo, QWidget *parent) = 0;
};

// The desktop: web pages and checked local items.
class DesktopOpener : public LocalOpener
{
public:
    // Opens the page in the user's browser.
    virtual bool openUrl(const QUrl &url) = 0;
};

struct ServiceHooks {
    TrayNotifier *tray;
    SyncErrorRecorder *syncErrors;
    CloudFiles *cloudFiles;
    CloudDialogs *cloudDialogs;
    DesktopOpener *desktop;
};

// The process's hooks (GUI thread).
ServiceHooks &serviceHooks();
// Puts every hook back to its stand-in.
void resetServiceHooks();
