#pragma once
// A download of one library file to a local path: into the local file
// cache, or to a place the user chose (save as).
#include "client/filebrowser/file-network-task.h"

class FileDownloadTask : public FileNetworkTask
{
    Q_OBJECT
public:
    FileDownloadTask(const Account &account, const QString &repoId, const QString &path, const QString &localPath,
                     bool isSaveAs, bool autoUpdate);

    TaskType type() const override { return Download; }
    bool isSaveAs() const { return mIsSaveAs; }
    bool autoUpdate() const { return mAutoUpdate; }
    // The id of the file version the download link served.
    const QString &fileId() const { return mFileId; }

public slots:
    void start() override;

protected slots:
    void onLinkGet(const QString &link) override;

protected:
    void createGetLinkRequest() override;
    void createFileServerTask(const QString &link) override;

private:
    bool mIsSaveAs;
    bool mAutoUpdate;
    QString mFileId;
};
