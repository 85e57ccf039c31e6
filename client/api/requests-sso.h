#pragma once
// Single sign-on through the system browser: a one-time sign-on link, then
// its status until the user has signed in there. Neither request has an
// account yet, so neither sends a token.
#include <QMetaType>

#include "client/api/api-request.h"

class ClientSSOStatus
{
public:
    // "waiting", "success", or a failure text.
    QString status;
    QString username;
    QString apiToken;
};

class ClientSSOLinkRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    ClientSSOLinkRequest(const QUrl &serverUrl, const QString &deviceName);
signals:
    void success(const QString &link);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class ClientSSOStatusRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    ClientSSOStatusRequest(const QUrl &serverUrl, const QString &token);
signals:
    void success(const ClientSSOStatus &status);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

Q_DECLARE_METATYPE(ClientSSOStatus)
