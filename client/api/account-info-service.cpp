/*
 * Sends one request per refresh() for the account in use and passes a successful answer to the
 * store, filed under the account the request carries; a failure changes nothing there. The reply
 * slots find their request through sender() and free it themselves.
 */
#include "client/api/account-info-service.h"

#include "client/api/account-manager.h"
#include "client/api/requests-account.h"

AccountInfoService *AccountInfoService::instance()
{
    static AccountInfoService service;
    return &service;
}

AccountInfoService::AccountInfoService()
{
    connect(&mTimer, &QTimer::timeout, this, &AccountInfoService::refresh);
}

void AccountInfoService::refresh()
{
    if (!mAccounts)
        return;
    const Account account = mAccounts->currentAccount();
    if (!account.isValid())
        return;
    auto *request = new FetchAccountInfoRequest(account);
    connect(request, &FetchAccountInfoRequest::success, this, &AccountInfoService::onFetchAccountInfoSuccess);
    connect(request, &FetchAccountInfoRequest::failed, this, &AccountInfoService::onFetchAccountInfoFailed);
    request->send();
}

void AccountInfoService::onFetchAccountInfoSuccess(const AccountInfo &info)
{
    auto *request = qobject_cast<FetchAccountInfoRequest *>(sender());
    if (!request)
        return;
    // Stored for the account it was asked for, current or not.
    if (mAccounts)
        mAccounts->updateAccountInfo(request->account(), info);
    // Not a plain delete: the request is still emitting the signal that led here, so it must live
    // until control returns to the event loop.
    request->deleteLater();
}

void AccountInfoService::onFetchAccountInfoFailed()
{
    if (sender())
        sender()->deleteLater();
}
