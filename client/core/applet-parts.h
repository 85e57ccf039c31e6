#pragma once
// Null-safe shortcuts to the applet's parts, for code that is not yet handed
// them: null (or an empty account) before the applet exists.
class AccountManager;
class DrovikRpcClient;
class Account;
class QString;
class QWidget;

AccountManager *appletAccounts();
DrovikRpcClient *appletRpc();
Account appletCurrentAccount();
// The applet's warning box; only the log before the applet exists.
void appletWarning(const QString &text, QWidget *parent = nullptr);
