/*
 * Turns an upload link into the file server task that sends the content: a single file, a list of
 * names or a folder tree, depending on which createFileServerTask runs. When one file fails, the
 * server task signals it, and continueWithFailedFile fetches a new link and hands it to that same
 * task, so finished files are not started over by a new one. A folder upload has a second stage:
 * once the files have succeeded, onFinished holds back the result while the empty folders are
 * created one after another.
 */
#include "client/filebrowser/file-upload-task.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "client/api/requests-dirents.h"
#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/post-files-task.h"
#include "client/filebrowser/reliable-post-file-task.h"
#include "client/utils/paths.h"
#include "client/utils/url-helpers.h"

FileUploadTask::FileUploadTask(const Account &account, const QString &repoId, const QString &parentDir,
                               const QString &localPath, const QString &headCommitId, const QString &name,
                               bool useUpload, bool acceptUserConfirmation)
    : FileNetworkTask(account, repoId, parentDir, localPath), mName(name), mUseUpload(useUpload),
      mAcceptUserConfirmation(acceptUserConfirmation), mHeadCommitId(headCommitId)
{
}

// Copies the settings of the other upload but none of its progress or errors. The head commit
// stays empty, so createFileServerTask adds no head parameter to the link.
FileUploadTask::FileUploadTask(const FileUploadTask &other)
    : FileNetworkTask(other.mAccount, other.mRepoId, other.mPath, other.mLocalPath), mName(other.mName),
      mUseUpload(other.mUseUpload), mAcceptUserConfirmation(other.mAcceptUserConfirmation)
{
}

void FileUploadTask::createGetLinkRequest()
{
    // Runs again for every continueWithFailedFile, so the previous request is let go before its
    // pointer is overwritten.
    releaseLinkRequest();
    mGetLinkReq = new GetFileUploadLinkRequest(mAccount, mRepoId, mPath, mUseUpload);
}

void FileUploadTask::createFileServerTask(const QString &link)
{
    QUrl url(link, QUrl::TolerantMode);
    // Only a replacement has a version to be based on; a new file, or a restarted upload without a
    // head commit, uses the link as it came.
    if (url.isValid() && !mUseUpload && !mHeadCommitId.isEmpty())
        url = includeQueryParams(url, {{QStringLiteral("head"), mHeadCommitId}});
    mFileServerTask = new ReliablePostFileTask(mAccount, mRepoId, url, mPath, mLocalPath, mName, mUseUpload,
                                               mAcceptUserConfirmation);
}

void FileUploadTask::onFileServerTaskCreated()
{
    connect(mFileServerTask, &FileServerTask::oneFileFailed, this, &FileUploadTask::onOneFileFailed);
}

void FileUploadTask::onOneFileFailed(const QString &filename, bool single_file)
{
    emit oneFileFailed(filename, single_file);
}

void FileUploadTask::continueWithFailedFile(bool retry)
{
    // The link arrives later, so the user's answer is stored here for onLinkGetAgain to pass on.
    mRetryFailedFile = retry;
    createGetLinkRequest();
    // Connected to onLinkGetAgain so that the new link goes to the existing server task and no
    // second one is created.
    connect(mGetLinkReq, &TransferLinkRequest::success, this, &FileUploadTask::onLinkGetAgain);
    connect(mGetLinkReq, &DrovikApiRequest::failed, this, &FileUploadTask::onGetLinkFailed);
    mGetLinkReq->send();
}

void FileUploadTask::onLinkGetAgain(const QString &link)
{
    // The server task may have gone while the link was being fetched.
    if (mFileServerTask)
        mFileServerTask->continueWithFailedFile(mRetryFailedFile, link);
}

FileUploadMultipleTask::FileUploadMultipleTask(const Account &account, const QString &repoId,
                                               const QString &parentDir, const QString &localPath,
                                               const QStringList &names, bool useUpload)
    : FileUploadTask(account, repoId, parentDir, localPath, QString(), QString(), useUpload, true), mNames(names)
{
}

QStringList FileUploadMultipleTask::names() const
{
    // Until a link has arrived there is no server task; the cast then gives null and the list is
    // empty.
    auto *task = qobject_cast<PostFilesTask *>(mFileServerTask.data());
    return task ? task->uploadedNames() : QStringList();
}

void FileUploadMultipleTask::createFileServerTask(const QString &link)
{
    mFileServerTask = new PostFilesTask(QUrl(link, QUrl::TolerantMode), mPath, mLocalPath, mNames, false);
}

FileUploadDirectoryTask::FileUploadDirectoryTask(const Account &account, const QString &repoId,
                                                 const QString &parentDir, const QString &localPath,
                                                 const QString &name)
    : FileUploadTask(account, repoId, parentDir, localPath, QString(), name, true, true)
{
}

FileUploadDirectoryTask::~FileUploadDirectoryTask()
{
    if (mCreateDirReq) {
        // An answer arriving after this point must not reach the destroyed task.
        mCreateDirReq->disconnect(this);
        mCreateDirReq->deleteLater();
    }
}

bool FileUploadDirectoryTask::isRefusedFolder(const QString &localPath)
{
    // Cleaning the path makes different spellings compare equal: /home/u/docs/.. becomes /home/u
    // and is recognised as the home folder.
    const QString path = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
    return path == QLatin1String("/") || path == QDir::cleanPath(QDir::homePath());
}

void FileUploadDirectoryTask::start()
{
    // Checked ahead of the base's start, so a refused folder is never walked.
    if (isRefusedFolder(mLocalPath)) {
        qWarning("attempt to upload the root or home directory, refused\n");
        failSoon(FileError, tr("This folder cannot be uploaded"));
        return;
    }
    FileUploadTask::start();
}

void FileUploadDirectoryTask::createFileServerTask(const QString &link)
{
    const QString root = QFileInfo(mLocalPath).absoluteFilePath();
    const QDir rootDir(root);
    const QString base = getBaseName(root);
    // For servers below 4.4.0 empty subfolders are left out of the list.
    const bool createEmpty = mAccount.isAtLeastVersion(4, 4, 0);
    QStringList files;
    // Symbolic links are neither followed nor uploaded: a link could lead
    // anywhere on this computer.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            continue;
        // Files are listed relative to the root, but empty folders get the root's name in front,
        // since they are later joined to the destination folder. For /tmp/a holding b/x.txt and an
        // empty c, files gets b/x.txt and mEmptyFolders gets a/c.
        const QString relative = rootDir.relativeFilePath(info.absoluteFilePath());
        // Only folders without entries are listed. If b holds nothing but an empty c, just c is
        // listed, and createParents in nextEmptyFolder takes care of b.
        if (info.isFile()) {
            files << relative;
        } else if (info.isDir() && createEmpty &&
                   QDir(info.absoluteFilePath())
                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                       .isEmpty()) {
            mEmptyFolders << pathJoin(base, relative);
        }
    }
    // With nothing else to send, the dot stands for the uploaded folder itself, and
    // nextEmptyFolder replaces it with the folder's name.
    if (files.isEmpty() && mEmptyFolders.isEmpty())
        mEmptyFolders << QStringLiteral(".");
    mFileServerTask = new PostFilesTask(QUrl(link, QUrl::TolerantMode), mPath, root, files, true);
}

void FileUploadDirectoryTask::onFinished(bool success)
{
    // The files are done but the task is not: the base hears of success only when nextEmptyFolder
    // has emptied the list. A failure or a cancellation skips the folders.
    if (success && !mEmptyFolders.isEmpty() && !mCanceled) {
        nextEmptyFolder();
        return;
    }
    FileUploadTask::onFinished(success);
}

void FileUploadDirectoryTask::nextEmptyFolder()
{
    // Each request's success signal calls this method again, so one folder is created at a time
    // until the list is empty. The base's onFinished is called directly, as the override above
    // belongs to the file stage.
    if (mEmptyFolders.isEmpty()) {
        FileUploadTask::onFinished(true);
        return;
    }
    QString entry = mEmptyFolders.takeFirst();
    bool createParents = true;
    if (entry == QLatin1String(".")) {
        entry = getBaseName(QFileInfo(mLocalPath).absoluteFilePath());
        // The uploaded folder lies directly in the destination folder, so there are no parents to
        // create between them.
        createParents = false;
    }
    if (mCreateDirReq)
        mCreateDirReq->deleteLater();
    mCreateDirReq = new CreateDirectoryRequest(mAccount, mRepoId, pathJoin(mPath, entry), createParents);
    connect(mCreateDirReq, &CreateDirectoryRequest::success, this, &FileUploadDirectoryTask::nextEmptyFolder);
    connect(mCreateDirReq, &DrovikApiRequest::failed, this, &FileUploadDirectoryTask::onCreateDirFailed);
    mCreateDirReq->send();
}

void FileUploadDirectoryTask::onCreateDirFailed(const ApiError &error)
{
    mError = NetworkError;
    mErrorString = error.toString();
    mHttpErrorCode = error.httpErrorCode();
    // Ends the chain: the folders still in the list are not tried, while the files have already
    // been uploaded by now.
    FileUploadTask::onFinished(false);
}
