#pragma once
// Links that give a file or folder to others: share links (download, with
// optional edit and upload rights), upload links (others upload into a
// folder) and the smart link (the server's internal link, handed out with
// the client's own open-locally link). Every path argument is a plain
// library path; the base encodes it once.
#include <QMetaType>
#include <QVector>

#include "client/api/account.h"
#include "client/api/api-request.h"

class GetSharedLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    struct ShareLinkInfo {
        QString link;
        QString token;
        bool can_edit = false;
        bool can_download = false;
        bool can_upload = false;
    };

    GetSharedLinkRequest(const Account &account, const QString &repoId, const QString &path);
    QString repoId() const { return mRepoId; }
    QString path() const { return mPath; }
signals:
    void success(const QVector<GetSharedLinkRequest::ShareLinkInfo> &infos);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
};

class CreateSharedLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    // An empty password or expire-days text is not sent.
    CreateSharedLinkRequest(const Account &account, const QString &repoId, const QString &path,
                            const QString &password, const QString &expireDays, bool canEdit, bool canDownload,
                            bool canUpload);
    // The server's "error_msg" of a failed creation.
    const QString &errorMsg() const { return mErrorMsg; }
signals:
    void success(const QString &url, const QString &token);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private slots:
    void readErrorMessage(const ApiError &error, const QByteArray &content);
private:
    QString mErrorMsg;
};

class UpdateSharedLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    UpdateSharedLinkRequest(const Account &account, const QString &token, bool canEdit, bool canDownload,
                            bool canUpload);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class DeleteSharedLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    DeleteSharedLinkRequest(const Account &account, const QString &token);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetSmartLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetSmartLinkRequest(const Account &account, const QString &repoId, const QString &path, bool isDir);
signals:
    void success(const QString &smart_link, const QString &protocol_link);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
    QString mProtocolLink;
    bool mIsDir;
};

// Creates an upload link of a folder (no password, no expiry).
class GetUploadLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetUploadLinkRequest(const Account &account, const QString &repoId, const QString &path);
    const QString &path() const { return mPath; }
signals:
    void success(const QString &upload_link);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mPath;
};

// The upload links that exist for a path.
class GetUploadLinkRequest2 : public DrovikApiRequest
{
    Q_OBJECT
public:
    struct UploadLinkInfo {
        QString link;
        QString token;
    };

    GetUploadLinkRequest2(const Account &account, const QString &repoId, const QString &path);
signals:
    void success(const QVector<GetUploadLinkRequest2::UploadLinkInfo> &infos);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
};

class CreateUploadLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    CreateUploadLinkRequest(const Account &account, const QString &repoId, const QString &path,
                            const QString &password, const QString &expireDays);
signals:
    void success(const QString &url, const QString &token);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class DeleteUploadLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    DeleteUploadLinkRequest(const Account &account, const QString &token);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

// The permissions form field of share links, compact JSON.
QString sharePermissionsText(bool canEdit, bool canDownload, bool canUpload);
// The expiration time sent for an expire-days text: local now plus that
// many days, ISO 8601 to the second with the local offset ("Z" for zero).
QString linkExpirationTime(const QString &expireDays);
// The client's open-locally link of a library item: drovik://openfile with
// "repo_id" and "path".
QString openLocalFileUrl(const QString &repoId, const QString &path);

Q_DECLARE_METATYPE(GetSharedLinkRequest::ShareLinkInfo)
Q_DECLARE_METATYPE(GetUploadLinkRequest2::UploadLinkInfo)
