/*
 * Fills in the download side of the base task: which link to ask for and which exchange to run
 * with it. start checks the local path and hands over to the base, which calls back into the two
 * create methods and onLinkGet.
 */
#include "client/filebrowser/file-download-task.h"

#include <QDir>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/get-file-task.h"

FileDownloadTask::FileDownloadTask(const Account &account, const QString &repoId, const QString &path,
                                   const QString &localPath, bool isSaveAs, bool autoUpdate)
    : FileNetworkTask(account, repoId, path, localPath), mIsSaveAs(isSaveAs), mAutoUpdate(autoUpdate)
{
}

void FileDownloadTask::start()
{
    // A library path that has no safe local place gets none.
    if (mLocalPath.isEmpty() || !QDir::isAbsolutePath(mLocalPath)) {
        qWarning("refusing to download %s: no valid local path", qUtf8Printable(mPath));
        // The failure is reported from the event loop, so a caller that connects to finished after
        // start still receives it.
        failSoon(FileError, tr("Invalid file path"));
        return;
    }
    FileNetworkTask::start();
}

void FileDownloadTask::createGetLinkRequest()
{
    // Drops an earlier request first, so that its late answer cannot reach this task.
    releaseLinkRequest();
    mGetLinkReq = new GetFileDownloadLinkRequest(mAccount, mRepoId, mPath);
}

void FileDownloadTask::onLinkGet(const QString &link)
{
    // The id is taken from the request before the base starts the transfer, so it is known by the
    // time any progress or finish is reported.
    if (auto *request = qobject_cast<GetFileDownloadLinkRequest *>(mGetLinkReq.data()))
        mFileId = request->fileId();
    FileNetworkTask::onLinkGet(link);
}

void FileDownloadTask::createFileServerTask(const QString &link)
{
    // No parent is passed, since Qt does not move an object with a parent to another thread and
    // the base moves downloads to the worker. TolerantMode accepts links with unescaped characters
    // such as spaces.
    mFileServerTask = new GetFileTask(QUrl(link, QUrl::TolerantMode), mLocalPath);
}
