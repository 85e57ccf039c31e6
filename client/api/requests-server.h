#pragma once
// Requests about the server itself, the login and this device.
#include "client/api/account.h"
#include "client/api/api-request.h"

class PingServerRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit PingServerRequest(const QUrl &serverUrl);
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class LoginRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    LoginRequest(const QUrl &serverUrl, const QString &username, const QString &password,
                 const QString &computerName);
signals:
    // s2faToken: the "X-DROVIK-S2FA" reply header, empty when absent.
    void success(const QString &token, const QString &s2faToken);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class ServerInfoRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit ServerInfoRequest(const Account &account);
    explicit ServerInfoRequest(const QUrl &serverUrl);
    const Account &account() const { return mAccount; }
signals:
    void success(const ServerInfo &info);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    Account mAccount;
};

class LogoutDeviceRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit LogoutDeviceRequest(const Account &account);
    const Account &account() const { return mAccount; }
signals:
    void success();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    Account mAccount;
};

class GetUnseenDrovwebNotificationsRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    explicit GetUnseenDrovwebNotificationsRequest(const Account &account);
signals:
    void success(int count);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};
