#pragma once
// What a tab shows when no account is logged in: which account is logged
// out and a link that logs it in again, or, without accounts, a link that
// adds one. It follows the account list by itself.
#include <QWidget>

class AccountManager;
class QLabel;

class LogoutView : public QWidget
{
    Q_OBJECT
public:
    // accounts: the store it follows and logs in with (outlives the view);
    // without one it only says that no account is set up.
    explicit LogoutView(AccountManager *accounts, QWidget *parent = nullptr);

    QLabel *linkLabel() const { return mLinkLabel; }

public slots:
    void onAccountChanged();
    void reloginCurrentAccount();

private:
    AccountManager *mAccounts;
    QLabel *mLinkLabel;
};
