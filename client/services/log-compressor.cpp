/*
 * Copies the text logs, redacted, into a temporary folder beside the archive, zips that folder and
 * reports the result. run() ends in one of three ways: cancelled (archive removed, no signal),
 * failed (archive removed, signal with false) or done (signal with the archive's path and the file
 * list). The temporary folder is deleted when run() returns.
 */
#include "client/services/log-compressor.h"

#include <JlCompress.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "client/services/log-redaction.h"
#include "client/utils/display-texts.h"

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

bool writeCopy(const QString &path, const QByteArray &data)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Set while the file is still empty, ahead of the log text.
    out.setPermissions(kOwnerOnly);
    return out.write(data) == data.size();
}

} // namespace

QString LogDirCompressor::archivePathFor(const QString &logsDir, const QString &username)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the path or user
    // name is left as it is.
    return QStringLiteral("%1-%2-%3.zip")
        .arg(QDir(logsDir).absolutePath(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-hh.mm.ss")),
             username);
}

LogDirCompressor::LogDirCompressor(const QString &logsDir, const QString &archivePath,
                                   std::shared_ptr<std::atomic<bool>> cancelled)
    : mLogsDir(logsDir), mArchivePath(archivePath), mCancelled(std::move(cancelled))
{
}

// Redacted copies of the folder's text files. Links are not followed, and
// a file with NUL bytes (not a text log) cannot be redacted and stays out.
bool LogDirCompressor::stage(const QString &stagingDir, QStringList *files)
{
    const QDir logs(mLogsDir);
    QDirIterator it(mLogsDir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The relative path keeps subfolders, so a/x.log and b/x.log do not overwrite each other.
        const QString relative = logs.relativeFilePath(path);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            qWarning("log upload: cannot read %s", qUtf8Printable(path));
            // An unreadable log is skipped and the run goes on; a copy that cannot be written ends
            // the whole run below.
            continue;
        }
        const QByteArray data = in.readAll();
        if (data.contains('\0')) {
            qWarning("log upload: %s is not a text file and stays out", qUtf8Printable(relative));
            continue;
        }
        const QByteArray redacted = redactLogText(data);
        const QString target = QDir(stagingDir).filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).path()) || !writeCopy(target, redacted))
            return false;
        // The size shown is that of the redacted copy, since that is what goes into the archive.
        files->append(QStringLiteral("%1 (%2)").arg(relative, readableFileSize(redacted.size())));
    }
    return true;
}

void LogDirCompressor::run()
{
    QTemporaryDir staging(QFileInfo(mArchivePath).path() + QStringLiteral("/log-upload-XXXXXX"));
    QStringList files;
    bool ok = staging.isValid() && stage(staging.path(), &files) &&
              JlCompress::compressDir(mArchivePath, staging.path(), true);
    if (ok)
        QFile::setPermissions(mArchivePath, kOwnerOnly);
    // The flag is read only here, after zipping: a cancel does not shorten the run, it discards
    // the result.
    if (*mCancelled) {
        // Nobody is waiting for this archive any more.
        QFile::remove(mArchivePath);
        return;
    }
    if (!ok) {
        qWarning("create log archive failed");
        QFile::remove(mArchivePath);
        emit compressFinished(false);
        return;
    }
    emit compressFinished(true, mArchivePath, files);
}
