#pragma once
// Downloads one file from a download link into a temporary file beside the
// target, and only when the whole file has arrived (a 2xx answer, every
// byte the Content-Length announced) renames it over the target. A failed
// or cancelled download leaves the target as it was and no temporary file.
#include <QTemporaryFile>

#include "client/filebrowser/file-server-task.h"

class GetFileTask : public FileServerTask
{
    Q_OBJECT
public:
    GetFileTask(const QUrl &url, const QString &localPath);
    ~GetFileTask() override;

protected:
    bool prepare() override;
    void sendRequest() override;
    void onHttpRequestSuccess() override;

private slots:
    void httpReadyRead();

private:
    bool writeAvailable();
    void fail(FileNetworkTask::TaskError error, const QString &text);
    QString fileErrorText(const QString &fallback) const;

    QTemporaryFile *mTmpFile = nullptr;
    qint64 mReceived = 0;
    QByteArray mPiece; // the bytes moved from the reply to the file at a time
};
