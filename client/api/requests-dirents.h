#pragma once
// Requests of the cloud file browser on the entries of a library: list a
// folder, create a folder, rename, delete, lock, star, ask a file's type or
// lock holder, move one file. Paths are plain library paths ("/a/b.txt");
// the base encodes them, once, into the query.
#include <QList>
#include <QPointer>
#include <QStringList>

#include "client/api/account.h"
#include "client/api/api-request.h"
#include "client/api/dirent.h"

class GetDirentsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetDirentsRequest(const Account &account, const QString &repoId, const QString &path);
    const QString &repoId() const { return mRepoId; }
    const QString &path() const { return mPath; }

signals:
    void success(bool current_readonly, const QList<DrovDirent> &dirents, const QString &repo_id);
    // Every failure of the listing, HTTP and network ones included, with
    // the library id.
    void listingFailed(const ApiError &error, const QString &repo_id);

protected slots:
    void requestSuccess(QNetworkReply &reply) override;

private:
    QString mRepoId;
    QString mPath;
    bool mCurrentReadonly = false;
};

class CreateDirectoryRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    CreateDirectoryRequest(const Account &account, const QString &repoId, const QString &path,
                           bool createParents = false);
    const QString &repoId() const { return mRepoId; }
    const QString &path() const { return mPath; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
};

class RenameDirentRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // With isRepo the library itself gets the new name; the path is not sent.
    RenameDirentRequest(const Account &account, const QString &repoId, const QString &path,
                        const QString &newName, bool isFile, bool isRepo = false);
    const QString &repoId() const { return mRepoId; }
    const QString &path() const { return mPath; }
    const QString &newName() const { return mNewName; }
    bool isFile() const { return mIsFile; }
    bool isRepo() const { return mIsRepo; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    bool mIsFile;
    bool mIsRepo;
    QString mRepoId;
    QString mPath;
    QString mNewName;
};

// Deletes one file. A library is deleted with RemoveRepoRequest only.
class RemoveDirentRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    RemoveDirentRequest(const Account &account, const QString &repoId, const QString &path);
    const QString &repoId() const { return mRepoId; }
    const QString &path() const { return mPath; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
};

// Deletes a whole library, with everything in it.
class RemoveRepoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    RemoveRepoRequest(const Account &account, const QString &repoId);
    const QString &repoId() const { return mRepoId; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
};

// Deletes several entries of one folder.
class RemoveDirentsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    RemoveDirentsRequest(const Account &account, const QString &repoId, const QString &parentPath,
                         const QStringList &filenames);
    const QString &repoId() const { return mRepoId; }
    const QString &parentPath() const { return mParentPath; }
    const QStringList &filenames() const { return mFilenames; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mParentPath;
    QStringList mFilenames;
};

class LockFileRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    LockFileRequest(const Account &account, const QString &repoId, const QString &path, bool lock);
    const QString &repoId() const { return mRepoId; }
    // As passed, without the "/" the request puts in front when missing.
    const QString &path() const { return mPath; }
    bool lock() const { return mLock; }
signals:
    void success(const QString &repo_id);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    bool mLock;
    QString mRepoId;
    QString mPath;
};

class GetFileDetailRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetFileDetailRequest(const Account &account, const QString &repoId, const QString &path);
signals:
    void success(const QString &type);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

// Who holds the lock of a file: lists the file's folder and reads the entry.
// found is true when a lock holder was found, not when the file exists.
class GetFileLockInfoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetFileLockInfoRequest(const Account &account, const QString &repoId, const QString &path);
    ~GetFileLockInfoRequest() override;
    const QString &path() const { return mPath; }
    void send() override;
signals:
    void success(bool found, const QString &lock_owner);
protected slots:
    void requestSuccess(QNetworkReply &) override {}
    void onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents);
private:
    QString mPath;
    QPointer<GetDirentsRequest> mListing;
};

class StarFileRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    StarFileRequest(const Account &account, const QString &repoId, const QString &path);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class UnstarFileRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    UnstarFileRequest(const Account &account, const QString &repoId, const QString &path);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class MoveFileRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    MoveFileRequest(const Account &account, const QString &repoId, const QString &path, const QString &dstRepoId,
                    const QString &dstDirPath);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};
