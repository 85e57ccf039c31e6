#pragma once
// The address that opens a library file in the server's online office,
// already logged in: the server hands out a one-time login token for it.
// The token opens a session, so it goes into the address only, never into
// the log.
#include <QObject>
#include <QUrl>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/server-repo.h"

class OfficeLink : public QObject
{
    Q_OBJECT
public:
    explicit OfficeLink(const Account &account, QObject *parent = nullptr);

    // Asks for the address of the file at path of the library; one of the
    // signals follows.
    void request(const ServerRepo &repo, const QString &path);

signals:
    void ready(const QUrl &url);
    void failed(const ApiError &error);

private:
    Account account_;
};
