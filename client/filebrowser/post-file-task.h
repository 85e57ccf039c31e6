#pragma once
// One multipart/form-data POST to an upload or update link: the whole file
// or one chunk of it with a Content-Range, streamed from disk either way.
// Each request opens the file itself, on the thread that sends it, and sends
// it only while it is still the version the upload began with (`stamp`): a
// file changed meanwhile ends the request with a FileError. A link reached
// without a proxy gets its own connection (UploadExchange), the body
// written in large slices and the progress reported every 100 ms at most;
// through a proxy the request goes through the network access manager.
#include <QPointer>

#include "client/filebrowser/file-range-device.h"
#include "client/filebrowser/file-server-task.h"

class QHttpMultiPart;
class UploadExchange;

class PostFileTask : public FileServerTask
{
    Q_OBJECT
public:
    // chunkSize 0 or less: the whole file.
    PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                 bool useUpload, const FileStamp &stamp, qint64 offset, int chunkSize);
    // A whole new file with a relative path (folder uploads, log upload).
    PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                 const QString &relativePath, const FileStamp &stamp);

    bool isChunkUpload() const { return mChunkSize > 0; }

    // What goes on the wire, kept apart for the tests.
    static QByteArray makeBoundary();
    // name="file"; filename="..." with quotes, CR and LF escaped.
    static QByteArray fileDispositionHeader(const QString &name);
    // attachment; filename="<name percent-encoded>".
    static QByteArray chunkDispositionHeader(const QString &name);
    static QByteArray contentRangeHeader(qint64 offset, int chunkSize, qint64 fileSize);
    // The form as the direct path writes it around the file's bytes: every
    // part up to the file's content, and what follows the content.
    static QByteArray multipartHead(const QByteArray &boundary, const QList<QPair<QByteArray, QString>> &fields,
                                    const QString &name);
    static QByteArray multipartTail(const QByteArray &boundary);

public slots:
    void cancel() override;

protected:
    bool prepare() override { return true; }
    void sendRequest() override;
    void onHttpRequestSuccess() override;

private slots:
    void onReplyFinished();
    void onExchangeFinished();

private:
    // The text fields of the form, in their order on the wire.
    QList<QPair<QByteArray, QString>> formFields() const;
    // This request's window of the file, open; null after failing the task.
    FileRangeDevice *openSource(QObject *parent);
    void sendThroughManager(const QByteArray &boundary);
    void sendDirect(const QByteArray &boundary);
    QHttpMultiPart *buildBody(const QByteArray &boundary);
    void failOnFile(const QString &text);

    QString mParentDir;
    QString mName;
    bool mUseUpload;
    QString mRelativePath;
    FileStamp mStamp;
    qint64 mOffset;
    int mChunkSize;
    QPointer<QHttpMultiPart> mBody;
    QPointer<FileRangeDevice> mSource;
    QPointer<UploadExchange> mExchange;
};
