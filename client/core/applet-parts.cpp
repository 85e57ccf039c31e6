/*
 * Forwards each request to gApplet when it exists and otherwise falls back to null, an empty
 * account or the log.
 */
#include "client/core/applet-parts.h"

#include "client/api/account-manager.h"
#include "client/core/applet.h"

AccountManager *appletAccounts()
{
    return gApplet ? gApplet->accountManager() : nullptr;
}

DrovikRpcClient *appletRpc()
{
    return gApplet ? gApplet->rpcClient() : nullptr;
}

Account appletCurrentAccount()
{
    AccountManager *accounts = appletAccounts();
    // The manager can be missing too, so it is tested separately.
    return accounts ? accounts->currentAccount() : Account();
}

void appletWarning(const QString &text, QWidget *parent)
{
    if (gApplet)
        gApplet->warningBox(text, parent);
    else
        qWarning("%s", qUtf8Printable(text));
}
