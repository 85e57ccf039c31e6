#pragma once
// Uploads one local file through PostFileTasks: retries failures (3 times,
// 10 s apart), sends new files above 100 MiB in chunks, and resumes from the
// byte count the server already holds. A chunk starts at 1 MiB and doubles
// after each one that went through quickly, up to 64 MiB: a fast link pays
// the round trip of a request a few dozen times per GiB instead of a
// thousand, a slow one keeps small steps. A chunk refused as too large (413)
// is sent again in 1 MiB chunks. Bytes the server holds are built on only
// when they came from this version of the file, as far as this process
// knows: after a change the upload starts again from the first byte. Lives
// on the calling thread; each request runs on the transfer worker thread.
#include <QElapsedTimer>
#include <QPointer>

#include "client/api/account.h"
#include "client/filebrowser/file-range-device.h"
#include "client/filebrowser/file-server-task.h"

class GetFileUploadedBytesRequest;
class PostFileTask;
class ApiError;

class ReliablePostFileTask : public FileServerTask
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkThreshold = 104857600;
    static constexpr int kFirstChunkSize = 1 << 20;
    static constexpr int kMaxChunkSize = 64 << 20;
    // A chunk sent within this time makes the next one twice as large.
    static constexpr int kChunkGrowMsec = 2000;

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
    bool mayResumeAt(qint64 uploaded) const;
    QString resumeKey() const;
    void nextChunkSize();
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
    FileStamp mStamp;
    bool mChunkingAllowed;
    qint64 mOffset = 0;
    int mChunkSize = 0;
    int mChunkLimit = kFirstChunkSize;
    int mChunkCap = kMaxChunkSize;
    QElapsedTimer mChunkClock;
    QPointer<PostFileTask> mPostTask;
    QPointer<GetFileUploadedBytesRequest> mUploadedBytesReq;
    bool mAcceptUserConfirmation;
};
