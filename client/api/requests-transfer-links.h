#pragma once
// Requests for the file server's links: where to download a file, where
// to upload into a folder or to replace a file, and how much of an
// interrupted upload the server already holds.
#include "client/api/account.h"
#include "client/api/api-request.h"

// The reply of the link requests is a JSON string holding the URL; a link
// that is no web URL the account may use is a failure (HTTP 500).
class TransferLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    TransferLinkRequest(const Account &account, const QString &relativePath);
signals:
    void success(const QString &url);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
protected:
    virtual void onLinkRead(QNetworkReply &) {}
private:
    QUrl mServerUrl;
};

class GetFileDownloadLinkRequest : public TransferLinkRequest
{
    Q_OBJECT
public:
    GetFileDownloadLinkRequest(const Account &account, const QString &repoId, const QString &path);
    // The "oid" header of the reply: the id of the file version the link
    // serves; empty until a valid reply was read.
    const QString &fileId() const { return mFileId; }
protected:
    void onLinkRead(QNetworkReply &reply) override;
private:
    QString mFileId;
};

class GetFileUploadLinkRequest : public TransferLinkRequest
{
    Q_OBJECT
public:
    // useUpload: a link that adds files to the folder `path`; otherwise one
    // that replaces an existing file.
    GetFileUploadLinkRequest(const Account &account, const QString &repoId, const QString &path, bool useUpload);
};

class GetFileUploadedBytesRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetFileUploadedBytesRequest(const Account &account, const QString &repoId, const QString &parentDir,
                                const QString &fileName);
signals:
    void success(bool support_chunked_uploading, quint64 uploaded_bytes);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};
