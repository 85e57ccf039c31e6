#pragma once
// Uploads a list of files of one local folder, one ReliablePostFileTask
// after the other, with one overall progress (each file weighs its size
// plus 1024, reported every 100 ms). A failed file is put to the user, who
// retries it, skips it or aborts the upload.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "client/filebrowser/file-server-task.h"

class ReliablePostFileTask;

class PostFilesTask : public FileServerTask
{
    Q_OBJECT
public:
    // useRelativePath: a folder upload, the names are paths relative to the
    // local folder and each file is sent with its folder.
    PostFilesTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QStringList &names,
                  bool useRelativePath);

    const QStringList &uploadedNames() const { return mUploadedNames; }
    void continueWithFailedFile(bool retry, const QString &link) override;

public slots:
    void cancel() override;

protected:
    bool prepare() override;
    void sendRequest() override;
    void onHttpRequestSuccess() override {}

private slots:
    void onProgressUpdate();
    void onPostTaskProgressUpdate(qint64 done, qint64 total);
    void onPostTaskFinished(bool success);

private:
    void uploadNextFile(const QString &link);

    QString mParentDir;
    QStringList mNames;
    QList<qint64> mFileSizes;
    QStringList mUploadedNames;
    QString mCurrentName;
    QPointer<ReliablePostFileTask> mCurrentTask;
    int mCurrentIndex = -1;
    qint64 mCurrentBytes = 0;
    qint64 mDoneBytes = 0;
    qint64 mTotalBytes = 0;
    QTimer *mProgressTimer;
    bool mUseRelativePath;
};
