#pragma once
// Fetches the current account's profile and quota on demand (the account
// store asks each time it makes an account current) and hands it to the
// store, which keeps and announces it.
#include <QObject>
#include <QTimer>

#include "client/api/account.h"

class AccountManager;

class AccountInfoService : public QObject
{
    Q_OBJECT
public:
    static AccountInfoService *instance();

    // The store whose current account is fetched, and which keeps the answer.
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }

    void start() {}
    void stop() { mTimer.stop(); }

public slots:
    void refresh();

private slots:
    void onFetchAccountInfoSuccess(const AccountInfo &info);
    void onFetchAccountInfoFailed();

private:
    AccountInfoService();

    QTimer mTimer;
    AccountManager *mAccounts = nullptr;
};
