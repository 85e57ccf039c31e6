#pragma once
// The stored accounts as rows (current account first), for the accounts
// tab's cards: name, e-mail, server, quota or log-in state. Read-only; reset
// whenever the account list changes, so rows never outlive their accounts.
#include <QAbstractTableModel>

class Account;
class AccountManager;

class AccountsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum {
        AccountAvatarRole = Qt::UserRole + 1,
        AccountNameRole,
        AccountBrandRole,
        AccountLoggedInRole,
        AccountEmailRole,   // the e-mail, when it differs from the name
        AccountServerRole,  // the server's host
        AccountStatusRole,  // the quota, or that the account is logged out
    };

    explicit AccountsTableModel(AccountManager *accounts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The status line of an account: its storage use, or "Logged out".
    static QString statusText(const Account &account);

    int fillerWidth() const { return mFillerWidth; }
    void onResize(const QSize &size);

public slots:
    void onRefresh();

private:
    const QList<Account> &accountList() const;

    AccountManager *mAccounts;
    int mFillerWidth = 0;
    int mRows = 0;
};
