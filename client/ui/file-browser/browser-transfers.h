#pragma once
// The transfers of a browser window, without its widgets: uploads of local
// files and folders into the folder shown, new versions of entries,
// downloads into the local file cache and opening what arrived, save-as,
// the local version of a cached file; and the outcome of each transfer it
// started: the table brought up to date, the failure told, or, in an
// encrypted library, its password asked for and the transfer started
// again. The window picks the local files and shows each upload's
// progress; what is asked of the user goes through the prompts handed in.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "client/api/dirent.h"
#include "client/daemon-link/rpc-source.h"

class DataManager;
class FileBrowserController;
class FileDownloadTask;
class FileNetworkTask;
class FileUploadTask;
class QWidget;
class UserPrompts;

class BrowserTransfers : public QObject
{
    Q_OBJECT
public:
    // The answer to "the folder holds a file of that name: replace it?".
    enum Replace { ReplaceFile, UploadAsNew, CancelUpload };
    using ReplaceQuestion = std::function<Replace(const QString &name)>;

    // place: the folder uploads go into and entries are named from.
    // promptParent: the window the prompts belong to (may be null).
    BrowserTransfers(DataManager &data, FileBrowserController &place, UserPrompts &prompts,
                     ReplaceQuestion askReplace, RpcSource rpc, QWidget *promptParent, QObject *parent = nullptr);

    // The cached copy of the entry of the folder shown, when there is one.
    QString localVersion(const DrovDirent &dirent) const;

public slots:
    // Local files or folders chosen or dropped for the folder shown. One
    // file whose name is taken is asked about first; several files go up
    // as one upload of new files from the folder of the first, and files
    // of other folders are left out, named in a warning.
    void upload(const QStringList &localPaths);
    // The local file as the entry's new version.
    void updateEntry(const DrovDirent &dirent, const QString &localPath);
    // Opens the file at path of the library shown: from the library's
    // worktree when it is synced here, from the file cache, or once
    // downloaded into it.
    void openLocally(const DrovDirent &dirent, const QString &path);
    // Downloads the file into the file cache and opens it once arrived
    // (read-only when it is locked by someone else).
    void download(const QString &path, bool lockedByOther);
    // The entry saved as target; the files of dirents saved into folder,
    // an existing file replaced only when the user agrees (No stops there).
    void saveAs(const DrovDirent &dirent, const QString &target);
    void saveInto(const QList<DrovDirent> &dirents, const QString &folder);
    void cancelDownload(const DrovDirent &dirent);
    void deleteLocalVersion(const DrovDirent &dirent);
    // The cached copy copied to target, which only a complete copy replaces.
    void saveLocalVersion(const DrovDirent &dirent, const QString &target);

signals:
    // An upload is about to start: the window shows its progress.
    void uploadStarted(FileNetworkTask *task);
    // The server no longer takes the account's token (401).
    void signedOut();

private:
    void uploadOne(const QString &localPath);
    void uploadFile(const QString &localPath, const QString &name, bool overwrite);
    void uploadFiles(const QStringList &localPaths);
    void startUpload(FileUploadTask *task);
    void onUploadFinished(FileUploadTask *task, bool success);
    void showUploaded(FileUploadTask *task);
    void reportUploadFailure(FileUploadTask *task);
    bool retryUploadWithPassword(FileUploadTask *task);
    void startSaveAs(const DrovDirent &dirent, const QString &target);
    void onDownloadFinished(FileDownloadTask *task, bool success, bool lockedByOther);
    void openDownloaded(FileDownloadTask *task, bool lockedByOther);

    DataManager &data_;
    FileBrowserController &place_;
    UserPrompts &prompts_;
    ReplaceQuestion ask_replace_;
    RpcSource rpc_;
    QPointer<QWidget> prompt_parent_;
};
