#pragma once
// accounts.db: the tables Accounts and ServerInfo of the account store.
// Other services keep tables in the same file whose rows follow an account
// row through foreign keys (ON DELETE/UPDATE CASCADE), so an account row is
// only ever deleted when the account is removed: saves are upserts.
#include <QList>
#include <QString>

#include <sqlite3.h>

#include "client/api/account.h"

class AccountsDatabase
{
public:
    AccountsDatabase() = default;
    ~AccountsDatabase();
    AccountsDatabase(const AccountsDatabase &) = delete;
    AccountsDatabase &operator=(const AccountsDatabase &) = delete;

    // Opens, creates and migrates the tables. -1 when the file cannot be
    // opened (*openFailed set) or a table cannot be made.
    int open(const QString &path, bool *openFailed);
    bool isOpen() const { return mDb != nullptr; }

    // Every account with its stored server and account information, newest
    // visit first.
    QList<Account> loadAccounts() const;

    // Inserts the account or updates its row in place.
    void saveAccount(const Account &account, qint64 lastVisited);
    // Moves the old row to the new key and values (dependent rows follow);
    // the two-factor token stays. -1 on failure.
    int replaceAccount(const Account &oldAccount, const Account &newAccount, qint64 lastVisited);
    void deleteAccount(const Account &account);
    void clearToken(const Account &account);
    void setLastVisited(const Account &account, qint64 lastVisited);
    void setServerInfoKeyValue(const Account &account, const QString &key, const QString &value);

    // The secrets a row holds, each as the value itself or a reference to
    // the keyring (account-secrets.h).
    enum class Secret { Token, TwoFactorToken };
    // What the row keeps for the secret; empty without a row or a value.
    QString storedSecret(const Account &account, Secret secret) const;
    // Replaces what the row keeps for the secret, only while it still is
    // `expected`: 0 when replaced, -1 when not.
    int replaceStoredSecret(const Account &account, Secret secret, const QString &expected, const QString &stored);

    // The text form of a server URL in the url columns.
    static QString urlKey(const QUrl &url);

private:
    void addMissingColumn(const char *name, const char *type);

    sqlite3 *mDb = nullptr;
};
