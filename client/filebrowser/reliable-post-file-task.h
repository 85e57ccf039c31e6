#pragma once
// Uploads one local file through PostFileTasks: retries failures (3 times,
// 10 s apart), sends new files above 100 MiB in chunks of 1 MiB, and
// resumes from the byte count the server already holds. Lives on the
// calling thread; each request runs on the transfer worker thread.
#include <QPointer>

#include "client/api/account.h"
#include "client/filebrowser/file-server-task.h"

class GetFileUploadedBytesRequest;
class PostFileTask;
class ApiError;

class ReliablePostFileTask : public FileServerTask
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkThreshold = 104857600;
    static constexpr int kChunkSize = 1048576;

    ReliablePostFileTask(const Account &account, const QString &repoId, const QUrl &url, const QString &parentDir,
                         const QString &localPath, const QString &name, bool useUpload,
                         bool acceptUserConfirmation);
    // The per-file task of a multi-file upload.
    ReliablePostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                         const QString &relativePath);
    ~ReliablePostFileTask() override;

    void continueWithFailedFile(bool retry, const QString &link) override;
    const QString &oid() const override;

public slots:
    void cancel() override;

protected:
    bool prepare() override;
    bool retryEnabled() const override { return true; }
    void sendRequest() override;
    void onHttpRequestSuccess() override {}

private slots:
    void onGetFileUploadedBytesSuccess(bool support_chunked_uploading, quint64 uploaded_bytes);
    void onGetFileUploadedBytesFailed(const ApiError &error);
    void onPostFileTaskFinished(bool result);
    void onPostFileTaskProgressUpdate(qint64 done, qint64 total);

private:
    bool useChunkedUpload() const;
    void getUploadedBytes();
    void startPostFileTask();
    void createPostFileTask();
    void reportFailure();
    void releaseUploadedBytesRequest();

    Account mAccount;
    QString mRepoId;
    bool mDirect;
    QString mParentDir;
    QString mName;
    bool mUseUpload;
    QString mRelativePath;
    qint64 mUploaded = 0;
    qint64 mFileSize = 0;
    bool mChunkingAllowed;
    qint64 mOffset = 0;
    int mChunkSize = 0;
    QPointer<PostFileTask> mPostTask;
    QPointer<GetFileUploadedBytesRequest> mUploadedBytesReq;
    bool mAcceptUserConfirmation;
};
