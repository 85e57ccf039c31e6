#pragma once
// One multipart/form-data POST to an upload or update link: the whole file,
// streamed from disk, or one chunk of it with a Content-Range. Each request
// opens the file itself, on the thread that sends it.
#include <QPointer>

#include "client/filebrowser/file-server-task.h"

class QHttpMultiPart;

class PostFileTask : public FileServerTask
{
    Q_OBJECT
public:
    // chunkSize 0 or less: the whole file.
    PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                 bool useUpload, qint64 fileSize, qint64 offset, int chunkSize);
    // A whole new file with a relative path (folder uploads, log upload).
    PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                 const QString &relativePath, qint64 fileSize);

    bool isChunkUpload() const { return mChunkSize > 0; }

    // What goes on the wire, kept apart for the tests.
    static QByteArray makeBoundary();
    // name="file"; filename="..." with quotes, CR and LF escaped.
    static QByteArray fileDispositionHeader(const QString &name);
    // attachment; filename="<name percent-encoded>".
    static QByteArray chunkDispositionHeader(const QString &name);
    static QByteArray contentRangeHeader(qint64 offset, int chunkSize, qint64 fileSize);

protected:
    bool prepare() override { return true; }
    void sendRequest() override;
    void onHttpRequestSuccess() override;

private:
    QHttpMultiPart *buildBody(const QByteArray &boundary);

    QString mParentDir;
    QString mName;
    bool mUseUpload;
    QString mRelativePath;
    qint64 mFileSize;
    qint64 mOffset;
    int mChunkSize;
    QPointer<QHttpMultiPart> mBody;
};
