#pragma once
// A login from the credentials to the stored account: the server's token
// for the password (with the two-factor code once the server asks for one,
// and the remembered-device token of an earlier login to that same server),
// the account's information, the account store, and after a re-login the
// daemon's sync tokens of the account's libraries. A single sign-on, which
// gets its token elsewhere, joins at the account's information. The login
// page only collects the form and shows the states.
#include <QObject>
#include <QString>
#include <QUrl>

#include "client/api/account.h"

class AccountManager;
class ApiError;
class FetchAccountInfoRequest;
class LoginRequest;

struct LoginCredentials {
    QUrl server;
    QString username;
    QString password;
    QString computerName;
    // Empty until the server asked for one.
    QString twoFactorCode;
    // The server is to remember this device, sparing the code next time.
    bool trustDevice = false;
    bool automaticLogin = true;
    // A refusal of the credentials (400) or of their pace (429) is not the
    // end: the caller has another server to try (nextServer()).
    bool anotherServerLeft = false;
};

class LoginFlow : public QObject
{
    Q_OBJECT
public:
    // `accounts` may be null (nothing is stored then).
    explicit LoginFlow(AccountManager *accounts, QObject *parent = nullptr);
    ~LoginFlow() override;

    // A re-login of a stored account: once it is back, the daemon gets the
    // tokens its synced libraries lack.
    void setRelogin(bool relogin) { mRelogin = relogin; }

    // Drops a login still under way; its answers change nothing.
    void start(const LoginCredentials &credentials);
    // A sign-on elsewhere gave the account its token.
    void finishSignOn(const Account &account, bool automaticLogin);

signals:
    void started();
    // The server wants a two-factor code; `problem` says why the one given
    // was refused, and is empty when none was given.
    void twoFactorNeeded(const QString &problem);
    // Refused where another server may know the account.
    void nextServer();
    void failed(const QString &text);
    // The account is stored and current.
    void succeeded(const Account &account);

private slots:
    void onLoginSuccess(const QString &token, const QString &s2faToken);
    void onLoginFailed(const ApiError &error);
    void onAccountInfoSuccess(const AccountInfo &info);
    void onAccountInfoFailed(const ApiError &error);

private:
    void fetchAccountInfo(const Account &account);
    void fail(const ApiError &error);
    void failHttp(int code);
    QString rememberedDeviceToken() const;
    void dropRequests();

    AccountManager *mAccounts;
    LoginCredentials mCredentials;
    bool mRelogin = false;
    LoginRequest *mLoginRequest = nullptr;
    FetchAccountInfoRequest *mAccountInfoRequest = nullptr;
};
