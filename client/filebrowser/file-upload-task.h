#pragma once
// Uploads of local content into a folder of a library: one file (new, or a
// new version of an existing file based on a head commit), several files of
// one folder, or a whole folder tree with its empty folders. A failed file
// can be put to the user (oneFileFailed), who answers with
// continueWithFailedFile or cancel.
#include <QPointer>
#include <QStringList>

#include "client/filebrowser/file-network-task.h"

class CreateDirectoryRequest;

class FileUploadTask : public FileNetworkTask
{
    Q_OBJECT
public:
    // useUpload: a new file; otherwise replaces `name` in parentDir.
    FileUploadTask(const Account &account, const QString &repoId, const QString &parentDir,
                   const QString &localPath, const QString &headCommitId, const QString &name, bool useUpload,
                   bool acceptUserConfirmation);
    // The same upload again, without a head commit (a failed one restarted).
    explicit FileUploadTask(const FileUploadTask &other);

    TaskType type() const override { return Upload; }
    const QString &name() const { return mName; }
    bool useUpload() const { return mUseUpload; }
    void setAcceptUserConfirmation(bool accept) { mAcceptUserConfirmation = accept; }
    void continueWithFailedFile(bool retry);

signals:
    void oneFileFailed(const QString &filename, bool single_file);

protected slots:
    virtual void onOneFileFailed(const QString &filename, bool single_file);
    void onLinkGetAgain(const QString &link);

protected:
    void createGetLinkRequest() override;
    void createFileServerTask(const QString &link) override;
    void onFileServerTaskCreated() override;

    QString mName;
    bool mUseUpload;
    bool mAcceptUserConfirmation;
    bool mRetryFailedFile = false;
    QString mHeadCommitId;
};

class FileUploadMultipleTask : public FileUploadTask
{
    Q_OBJECT
public:
    FileUploadMultipleTask(const Account &account, const QString &repoId, const QString &parentDir,
                           const QString &localPath, const QStringList &names, bool useUpload);
    // The names uploaded successfully so far, in upload order.
    QStringList names() const;

protected:
    void createFileServerTask(const QString &link) override;

private:
    QStringList mNames;
};

class FileUploadDirectoryTask : public FileUploadTask
{
    Q_OBJECT
public:
    FileUploadDirectoryTask(const Account &account, const QString &repoId, const QString &parentDir,
                            const QString &localPath, const QString &name);
    ~FileUploadDirectoryTask() override;

    // "/" and the home folder itself are never uploaded.
    static bool isRefusedFolder(const QString &localPath);

public slots:
    void start() override;

protected slots:
    void onFinished(bool success) override;

private slots:
    void nextEmptyFolder();
    void onCreateDirFailed(const ApiError &error);

protected:
    void createFileServerTask(const QString &link) override;

private:
    QStringList mEmptyFolders;
    QPointer<CreateDirectoryRequest> mCreateDirReq;
};
