#pragma once
// Opens pages of the server's web interface in the user's browser already
// logged in: a one-time login token of the current account goes with the
// page to the server's "/client-login/" entry. Servers before 4.2.0, a
// logged-out account and a failed token request get the page without one.
// The token is only ever asked of, and sent to, the account's own server.
#include <QObject>
#include <QUrl>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/services/app-singleton.h"

class AccountManager;

class AutoLoginService : public QObject
{
    Q_OBJECT
public:
    static AutoLoginService *instance();

    // Pages open with the current account of this store (none: no login).
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }

    // nextUrl made absolute: relative ones on the account's server.
    static QUrl pageUrl(const Account &account, const QString &nextUrl);
    // The page's path, query and fragment, as the server's "next" value.
    static QString nextValue(const QUrl &pageUrl);
    static QUrl loginUrl(const Account &account, const QString &token, const QString &next);

public slots:
    // nextUrl: a path on the current account's server, or an absolute URL.
    void startAutoLogin(const QString &nextUrl);
    void onGetLoginTokenSuccess(const QString &token);
    void onGetLoginTokenFailed(const ApiError &error);

private:
    template <typename T> friend T *appSingleton();
    AutoLoginService() = default;

    AccountManager *mAccounts = nullptr;
};
