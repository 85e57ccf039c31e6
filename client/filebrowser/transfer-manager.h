#pragma once
// The process-wide queue of cloud-file downloads: one runs at a time, and a
// download (library, path, local target) never runs twice at once. The
// tasks delete themselves after finished; the queue forgets them then.
// GUI thread only.
#include <QList>
#include <QObject>
#include <QPointer>

#include "client/api/account.h"

class FileDownloadTask;

class TransferManager : public QObject
{
    Q_OBJECT
public:
    static TransferManager *instance();

    // The running or waiting task of the same file and target, else a new
    // one, started when nothing runs and queued otherwise.
    FileDownloadTask *addDownloadTask(const Account &account, const QString &repoId, const QString &path,
                                      const QString &localPath, bool isSaveAs, bool autoUpdate);
    // The first running or waiting download of the file, whatever its target.
    FileDownloadTask *getDownloadTask(const QString &repoId, const QString &path) const;
    FileDownloadTask *getDownloadTask(const QString &repoId, const QString &path, const QString &localPath) const;
    // Downloads of files directly inside the folder: the running one first.
    QList<FileDownloadTask *> getDownloadTasks(const QString &repoId, const QString &parentDir) const;
    void cancelDownload(const QString &repoId, const QString &path);
    void cancelDownload(const QString &repoId, const QString &path, const QString &localPath);
    // Ends every download; each waiting one still reports finished(false).
    void cancelAllDownloadTasks();

private slots:
    void onDownloadTaskFinished(bool success);

private:
    TransferManager() = default;
    QList<FileDownloadTask *> allTasks() const;
    void startNext();

    QPointer<FileDownloadTask> mCurrentDownload;
    QList<QPointer<FileDownloadTask>> mPendingDownloads;
};
