/*
 * Signs in with up to two requests in sequence: the login request trades the credentials for a
 * token, and the account-info request uses that token to complete the account. start() begins with
 * the first, while finishSignOn() enters at the second with a token already in hand. mCredentials
 * outlives the single steps, because later slots still need the server, the automatic-login choice
 * and whether another server is left. Request failures that are not a demand for a two-factor code
 * meet in fail(), which turns them into one signal for the caller.
 */
#include "client/services/login-flow.h"

#include <QNetworkReply>

#include "client/api/account-manager.h"
#include "client/api/api-error.h"
#include "client/api/requests-account.h"
#include "client/api/requests-server.h"
#include "client/utils/url-helpers.h"

LoginFlow::LoginFlow(AccountManager *accounts, QObject *parent) : QObject(parent), mAccounts(accounts) {}

LoginFlow::~LoginFlow()
{
    dropRequests();
}

// Disconnecting comes first because deleteLater() frees the request only once control is back in
// the event loop. Until then a late answer could still reach the slots and be taken for the answer
// to a newer login. Clearing the pointers lets the slots and fetchAccountInfo() test for a live
// request.
void LoginFlow::dropRequests()
{
    for (QObject *request : std::initializer_list<QObject *>{mLoginRequest, mAccountInfoRequest}) {
        if (!request)
            continue;
        request->disconnect(this);
        request->deleteLater();
    }
    mLoginRequest = nullptr;
    mAccountInfoRequest = nullptr;
}

QString LoginFlow::rememberedDeviceToken() const
{
    if (!mAccounts)
        return QString();
    const QUrl &server = mCredentials.server;
    // The lookup is given a host and a user name but no scheme or port, so the account found may
    // belong to a different server on the same host. That is why the origin is compared before the
    // token is used.
    const Account known = mAccounts->getAccountByHostAndUsername(server.host(QUrl::FullyDecoded),
                                                                 mCredentials.username);
    // A remembered device's token belongs to the server that issued it.
    return sameOrigin(known.serverUrl, server) ? known.s2faToken : QString();
}

void LoginFlow::start(const LoginCredentials &credentials)
{
    dropRequests();
    // Must precede rememberedDeviceToken() below, which reads the server and user name from
    // mCredentials and not from the argument.
    mCredentials = credentials;
    mLoginRequest = new LoginRequest(credentials.server, credentials.username, credentials.password,
                                     credentials.computerName);
    mLoginRequest->setParent(this);
    if (!credentials.twoFactorCode.isEmpty())
        mLoginRequest->setHeader(QStringLiteral("X-DROVIK-OTP"), credentials.twoFactorCode);
    if (credentials.trustDevice)
        mLoginRequest->setHeader(QStringLiteral("X-DROVIK-2FA-TRUST-DEVICE"), QStringLiteral("1"));
    const QString deviceToken = rememberedDeviceToken();
    if (!deviceToken.isEmpty())
        mLoginRequest->setHeader(QStringLiteral("X-DROVIK-S2FA"), deviceToken);
    connect(mLoginRequest, &LoginRequest::success, this, &LoginFlow::onLoginSuccess);
    connect(mLoginRequest, &LoginRequest::failed, this, &LoginFlow::onLoginFailed);
    // Before sending: a request may fail at once.
    emit started();
    mLoginRequest->send();
}

void LoginFlow::finishSignOn(const Account &account, bool automaticLogin)
{
    dropRequests();
    // Starting from blank credentials wipes the password and code of an earlier start(), and also
    // anotherServerLeft. A 400 or 429 on the account information therefore ends in failed() here,
    // not in nextServer().
    mCredentials = LoginCredentials();
    mCredentials.server = account.serverUrl;
    mCredentials.username = account.username;
    mCredentials.automaticLogin = automaticLogin;
    fetchAccountInfo(account);
}

void LoginFlow::onLoginSuccess(const QString &token, const QString &s2faToken)
{
    QUrl server = mCredentials.server;
    QNetworkReply *reply = mLoginRequest ? mLoginRequest->reply() : nullptr;
    // If a server entered as http was answered over https, the account is stored with https, so
    // later requests go there directly. Host and path stay as entered.
    if (server.scheme() != QLatin1String("https") && reply && reply->url().scheme() == QLatin1String("https")) {
        qWarning("Detected server %s redirects to https", qUtf8Printable(server.toString()));
        server.setScheme(QStringLiteral("https"));
        server.setPort(reply->url().port());
    }
    fetchAccountInfo(Account(server, mCredentials.username, token, 0, false, true, s2faToken));
}

void LoginFlow::onLoginFailed(const ApiError &error)
{
    QNetworkReply *reply = mLoginRequest ? mLoginRequest->reply() : nullptr;
    // A refusal with this header is a question and not a failure, so failed() is not emitted. A
    // first try without a code gives an empty problem text; a try with a wrong code gives the
    // message. The caller answers by calling start() again with a code.
    if (error.type() == ApiError::HTTP_ERROR && reply && reply->rawHeader("X-DROVIK-OTP") == "required") {
        emit twoFactorNeeded(mCredentials.twoFactorCode.isEmpty() ? QString()
                                                                   : tr("You have entered an invalid 2FA token"));
        return;
    }
    fail(error);
}

void LoginFlow::fetchAccountInfo(const Account &account)
{
    // Replaces just the account-info request. The login request is left alone, since
    // onLoginSuccess() calls this while handling that request's signal; it goes with the next
    // dropRequests().
    if (mAccountInfoRequest) {
        mAccountInfoRequest->disconnect(this);
        mAccountInfoRequest->deleteLater();
    }
    mAccountInfoRequest = new FetchAccountInfoRequest(account);
    mAccountInfoRequest->setParent(this);
    connect(mAccountInfoRequest, &FetchAccountInfoRequest::success, this, &LoginFlow::onAccountInfoSuccess);
    connect(mAccountInfoRequest, &FetchAccountInfoRequest::failed, this, &LoginFlow::onAccountInfoFailed);
    mAccountInfoRequest->send();
}

void LoginFlow::onAccountInfoSuccess(const AccountInfo &info)
{
    // The account is read back from the request, so it carries the server and token the
    // information was fetched with.
    Account account = mAccountInfoRequest->account();
    // Stored under the e-mail the server reports, whatever was typed.
    account.username = info.email;
    account.isAutomaticLogin = mCredentials.automaticLogin;
    if (mAccounts) {
        mAccounts->setCurrentAccount(account);
        mAccounts->updateAccountInfo(account, info);
        if (mRelogin)
            mAccounts->showDone();
    }
    emit succeeded(account);
}

void LoginFlow::onAccountInfoFailed(const ApiError &error)
{
    fail(error);
}

void LoginFlow::fail(const ApiError &error)
{
    // These two kinds have no HTTP status to judge by, so their own text is shown; the rest are
    // sorted by status code.
    if (error.type() == ApiError::NETWORK_ERROR || error.type() == ApiError::SSL_ERROR)
        emit failed(tr("Network Error:\n %1").arg(error.toString()));
    else
        failHttp(error.httpErrorCode());
}

// Emits exactly one signal. With another server left, 400 and 429 give nextServer() and no text;
// other codes, 500 included, end the login regardless. A code without a reason, such as 403,
// yields the plain "Failed to login".
void LoginFlow::failHttp(int code)
{
    QString reason;
    if (code == 400 || code == 429) {
        if (mCredentials.anotherServerLeft) {
            emit nextServer();
            return;
        }
        reason = code == 400 ? tr("Incorrect email or password")
                             : tr("Logging in too frequently, please wait a minute");
    } else if (code == 500) {
        reason = tr("Internal Server Error");
    }
    emit failed(reason.isEmpty() ? tr("Failed to login") : tr("Failed to login: %1").arg(reason));
}
