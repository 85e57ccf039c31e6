#include "client/filebrowser/get-file-task.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <cstdio>

#include "client/filebrowser/file-permissions.h"
#include "client/utils/paths.h"

namespace {

// The reply holds at most this much unread: the network is read no faster
// than the disk is written, so memory stays flat whatever the file's size.
constexpr qint64 kReadBufferSize = 4 << 20;
constexpr int kPieceSize = 256 << 10;

} // namespace

GetFileTask::GetFileTask(const QUrl &url, const QString &localPath) : FileServerTask(url, localPath) {}

GetFileTask::~GetFileTask()
{
    abortReply();
    // Auto-removal takes the unfinished temporary file with it.
    delete mTmpFile;
}

QString GetFileTask::fileErrorText(const QString &fallback) const
{
    return containsInvalidFileNameChars(getBaseName(mLocalPath)) ? tr("Invalid characters in file path") : fallback;
}

void GetFileTask::fail(FileNetworkTask::TaskError error, const QString &text)
{
    setError(error, text);
    emitFinished(false);
}

bool GetFileTask::prepare()
{
    if (mLocalPath.isEmpty() || !QDir::isAbsolutePath(mLocalPath)) {
        fail(FileNetworkTask::FileError, tr("Invalid file path"));
        return false;
    }
    const QString folder = getParentPath(mLocalPath);
    if (!makeDirPath(folder)) {
        fail(FileNetworkTask::FileError, fileErrorText(tr("Failed to create folders")));
        return false;
    }
    delete mTmpFile;
    // Beside the target, so that the final rename never crosses file systems.
    mTmpFile = new QTemporaryFile(pathJoin(folder, QStringLiteral(".drov-XXXXXX.part")));
    if (!mTmpFile->open()) {
        fail(FileNetworkTask::FileError, tr("Failed to create temporary files"));
        return false;
    }
    return true;
}

void GetFileTask::sendRequest()
{
    // A redirect starts the body again.
    mTmpFile->resize(0);
    mTmpFile->seek(0);
    mReceived = 0;
    QNetworkReply *reply = getNetworkAccessManager()->get(transferRequest());
    reply->setReadBufferSize(kReadBufferSize);
    attachReply(reply);
    connect(reply, &QNetworkReply::readyRead, this, &GetFileTask::httpReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileServerTask::progressUpdate);
}

bool GetFileTask::writeAvailable()
{
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only the body of a 2xx answer is the file.
    if (status / 100 != 2) {
        mReply->skip(mReply->bytesAvailable());
        return true;
    }
    if (mPiece.size() != kPieceSize)
        mPiece.resize(kPieceSize);
    while (mReply->bytesAvailable() > 0) {
        const qint64 n = mReply->read(mPiece.data(), mPiece.size());
        if (n <= 0)
            break;
        if (mTmpFile->write(mPiece.constData(), n) != n) {
            fail(FileNetworkTask::FileError, tr("Failed to write file to disk"));
            abortReply();
            return false;
        }
        mReceived += n;
    }
    return true;
}

void GetFileTask::httpReadyRead()
{
    if (mCanceled || finishedEmitted() || !mReply || sender() != mReply)
        return;
    writeAvailable();
}

void GetFileTask::onHttpRequestSuccess()
{
    if (mCanceled || !writeAvailable())
        return;
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != mReceived) {
        fail(FileNetworkTask::NetworkError, tr("The download ended before the whole file arrived"));
        return;
    }
    if (!mTmpFile->flush()) {
        fail(FileNetworkTask::FileError, tr("Failed to write file to disk"));
        return;
    }
    mTmpFile->close();
    QFile::setPermissions(mTmpFile->fileName(), ordinaryFilePermissions(mLocalPath));
    // rename(2) replaces the old file in one step: there is never a moment
    // without a target, and a failure keeps the old one.
    if (::rename(QFile::encodeName(mTmpFile->fileName()).constData(), QFile::encodeName(mLocalPath).constData()) != 0) {
        fail(FileNetworkTask::FileError, fileErrorText(tr("Failed to move file")));
        return;
    }
    printf("----renamed : %s\n", mLocalPath.toUtf8().constData());
    mTmpFile->setAutoRemove(false);
    delete mTmpFile;
    mTmpFile = nullptr;
    emitFinished(true);
}
