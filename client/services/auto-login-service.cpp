/*
 * Opens web pages by way of a login token request when the account allows it, and plainly
 * otherwise. startAutoLogin() resolves the address, decides between the two, and leaves the rest
 * to the success or failure slot. The request object carries its account and "next" value to those
 * slots, so requests in flight share no state here.
 */
#include "client/services/auto-login-service.h"

#include <QCoreApplication>

#include "client/api/account-manager.h"
#include "client/api/requests-account.h"
#include "client/services/desktop-open.h"
#include "client/services/service-hooks.h"
#include "client/utils/url-helpers.h"
#include "client/utils/user-prompts.h"

namespace {

// Opens url; when no browser takes it, the notice names the page's address
// (shown, which never carries a login token) to open it by hand.
void openPage(const QUrl &url, const QUrl &shown)
{
    openPageOrTell(url, nullptr, shown);
}

void openPage(const QUrl &url)
{
    openPage(url, url);
}

} // namespace

AutoLoginService *AutoLoginService::instance()
{
    return appSingleton<AutoLoginService>();
}

QUrl AutoLoginService::pageUrl(const Account &account, const QString &nextUrl)
{
    // An address without a scheme counts as relative, so "lib/1/" and "/lib/1/" both go to the
    // account's server.
    const QUrl parsed(nextUrl, QUrl::TolerantMode);
    return parsed.isRelative() ? account.getAbsoluteUrl(nextUrl) : parsed;
}

QString AutoLoginService::nextValue(const QUrl &pageUrl)
{
    QString next = pageUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // One leading "/": "//host" would name another server.
    while (next.startsWith(QLatin1Char('/')))
        next.remove(0, 1);
    return QLatin1Char('/') + next;
}

QUrl AutoLoginService::loginUrl(const Account &account, const QString &token, const QString &next)
{
    return includeQueryParams(account.getAbsoluteUrl(QStringLiteral("/client-login/")),
                              {{QStringLiteral("token"), token}, {QStringLiteral("next"), next}});
}

void AutoLoginService::startAutoLogin(const QString &nextUrl)
{
    const Account account = mAccounts ? mAccounts->currentAccount() : Account();
    const QUrl page = pageUrl(account, nextUrl);
    if (!account.isValid() || !account.isAtLeastVersion(4, 2, 0)) {
        openPage(page);
        return;
    }
    auto *request = new GetLoginTokenRequest(account, nextValue(page));
    connect(request, &GetLoginTokenRequest::success, this, &AutoLoginService::onGetLoginTokenSuccess);
    connect(request, &GetLoginTokenRequest::failed, this, &AutoLoginService::onGetLoginTokenFailed);
    request->send();
}

void AutoLoginService::onGetLoginTokenSuccess(const QString &token)
{
    // sender() is null when the slot is called directly rather than through a signal; there is
    // then no request to take the page from.
    auto *request = qobject_cast<GetLoginTokenRequest *>(sender());
    if (!request)
        return;
    openPage(loginUrl(request->account(), token, request->nextUrl()),
             request->account().getAbsoluteUrl(request->nextUrl()));
    // The request is still emitting its signal here, so it must outlive this slot; a plain delete
    // would destroy it under its own call.
    request->deleteLater();
}

void AutoLoginService::onGetLoginTokenFailed(const ApiError &error)
{
    auto *request = qobject_cast<GetLoginTokenRequest *>(sender());
    if (!request)
        return;
    qWarning("get login token failed: %s", error.toString().toUtf8().constData());
    // The page is resolved with the request's account, as the current one may have changed while
    // the request ran.
    openPage(request->account().getAbsoluteUrl(request->nextUrl()));
    request->deleteLater();
}
