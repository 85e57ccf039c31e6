/*
 * Declares request classes that share one pattern: construct with an Account or a URL, connect
 * success and the inherited failed, then call send(). The base passes a good reply to the
 * overridden requestSuccess, which emits the outcome. The getters return what the constructor was
 * given, so a handler can tell which request has answered.
 */
#pragma once
// Requests about the logged-in account: a one-time web login token, the
// account's profile and quota, the server's custom logo, the report of a
// remote wipe, and file thumbnails.
#include <QPixmap>

#include "client/api/account.h"
#include "client/api/api-request.h"

class GetLoginTokenRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetLoginTokenRequest(const Account &account, const QString &nextUrl);
    const Account &account() const { return mAccount; }
    const QString &nextUrl() const { return mNextUrl; }
signals:
    void success(const QString &token);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    Account mAccount;
    // Not sent to the server; kept for the handler that receives the token.
    QString mNextUrl;
};

class FetchAccountInfoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit FetchAccountInfoRequest(const Account &account);
    const Account &account() const { return mAccount; }
signals:
    void success(const AccountInfo &info);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    Account mAccount;
};

// Works from a full URL without an account, so no token is set.
class FetchCustomLogoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit FetchCustomLogoRequest(const QUrl &url);
signals:
    // The logo is in the HTTP disk cache under this URL.
    void success(const QUrl &url);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class RemoteWipeReportRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit RemoteWipeReportRequest(const Account &account);
signals:
    // Carries nothing, because the reply's content is not read.
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class GetThumbnailRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    GetThumbnailRequest(const Account &account, const QString &repoId, const QString &path,
                        const QString &objectId, uint size);
    const QString &repoId() const { return mRepoId; }
    const QString &path() const { return mPath; }
    const QString &objectId() const { return mObjectId; }
    uint size() const { return mSize; }
signals:
    // The pixmap is never null; data that cannot be decoded leads to failed.
    void success(const QPixmap &thumbnail);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mPath;
    // Not part of the URL or its parameters.
    QString mObjectId;
    uint mSize;
};
