#pragma once
// The file browser's side of the background services' cloud-files hook:
// the file cache, folder listings and downloads into the cache with a
// progress dialog, as the library service and the item opener use them.
#include "client/services/service-hooks.h"

class BrowserCloudFiles : public CloudFiles
{
public:
    QList<CachedFileRow> cachedFiles() override;
    void removeCachedFile(const CachedFileRow &row) override;
    QString cacheFilePath(const QString &repoId, const QString &path) override;
    QString usableCachedFile(const QString &repoId, const QString &path, const QString &fileId) override;
    void listFolder(const Account &account, const QString &repoId, const QString &folder, QObject *context,
                    ListDone done) override;
    bool downloadRunning(const QString &repoId, const QString &path) override;
    DownloadOutcome downloadWithProgress(const Account &account, const ServerRepo &repo, const QString &path,
                                         QWidget *parent) override;
};
