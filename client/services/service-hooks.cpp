/*
 * Holds the process's one table of service hooks and fills it with fallbacks. The fallbacks are
 * static objects, so the table's pointers to them stay valid while the program runs. Callers get
 * the table by reference and replace a part by overwriting its pointer. The desktop entry is a
 * working one that forwards to the desktop helpers.
 */
#include "client/services/service-hooks.h"

#include <QObject>
#include <QTimer>

#include "client/utils/desktop-helpers.h"

namespace {

void missing(const char *part)
{
    qWarning("%s is not available in this build", part);
}

class StandInTray : public TrayNotifier
{
public:
    void showMessage(const TrayBalloon &balloon) override
    {
        qInfo("[tray] %s: %s", qUtf8Printable(balloon.title), qUtf8Printable(balloon.message));
    }
};

class StandInSyncErrors : public SyncErrorRecorder
{
public:
    bool isRepoSyncErrorIgnored(const QString &, int) override { return false; }
    void setRepoSyncError(const QString &, int) override { missing("the sync-error store"); }
};

class StandInCloudFiles : public CloudFiles
{
public:
    QList<CachedFileRow> cachedFiles() override { return {}; }
    void removeCachedFile(const CachedFileRow &) override {}
    QString cacheFilePath(const QString &, const QString &) override { return QString(); }
    QString usableCachedFile(const QString &, const QString &, const QString &) override { return QString(); }
    void listFolder(const Account &, const QString &, const QString &, QObject *context, ListDone done) override
    {
        missing("the cloud file browser");
        // The zero timer keeps the interface's promise: done runs after listFolder() has returned,
        // and not at all once context is destroyed.
        QTimer::singleShot(0, context, [done] { done(false, {}); });
    }
    bool downloadRunning(const QString &, const QString &) override { return false; }
    DownloadOutcome downloadWithProgress(const Account &, const ServerRepo &, const QString &, QWidget *) override
    {
        missing("the cloud file browser");
        // The default outcome is Failed with HTTP status 0.
        return {};
    }
};

class StandInCloudDialogs : public CloudDialogs
{
public:
    void openFolder(const Account &, const ServerRepo &, const QString &) override
    {
        missing("the cloud file browser");
    }
    bool askLibraryPassword(const ServerRepo &, QWidget *) override
    {
        missing("the library password dialog");
        return false;
    }
};

class Desktop : public DesktopOpener
{
public:
    // The leading :: picks the global function; without it the method would call itself.
    bool openUrl(const QUrl &url) override { return ::openUrl(url); }
    bool openFile(const QString &path) override { return ::openLocalFile(path); }
    bool showInFileManager(const QString &path) override { return showInGraphicalShell(path); }
};

ServiceHooks standIns()
{
    static StandInTray tray;
    static StandInSyncErrors syncErrors;
    static StandInCloudFiles cloudFiles;
    static StandInCloudDialogs cloudDialogs;
    static Desktop desktop;
    return {&tray, &syncErrors, &cloudFiles, &cloudDialogs, &desktop};
}

} // namespace

ServiceHooks &serviceHooks()
{
    static ServiceHooks hooks = standIns();
    return hooks;
}

void resetServiceHooks()
{
    // Assigns into the existing table, so references taken earlier see the change too. The
    // replaced implementations are not deleted and stay with whoever made them.
    serviceHooks() = standIns();
}
