#pragma once
// The secrets of accounts.db (an account's token and its two-factor
// "remember this device" token) kept in the keyring (secret-store.h). A row
// holds "keyring:<key>" where the value was; without a keyring it holds the
// value itself, as before, in the 0600 file.
//
// Saving: with a keyring the row names the key at once and the value
// follows; should the keyring refuse it, the row takes the value itself. A
// crash in between costs that login, never puts the value in the file.
// Moving (every start): a plain value is written to the keyring and read
// back before the row's copy gives way to the reference, so a crash in
// between leaves the plain value, which the next start moves.
#include <QHash>
#include <QObject>

#include "client/api/account.h"
#include "client/api/accounts-db.h"

class SecretStore;

class AccountSecrets : public QObject
{
    Q_OBJECT
public:
    AccountSecrets(SecretStore &store, AccountsDatabase &db);

    // Start-up: the references of the loaded rows replaced by the values
    // they name (bounded waits); plain values then move in the background.
    void load(QList<Account> *accounts);
    // The account as its row is to keep it (references in the keyring's
    // case); starts the keyring writes.
    Account stored(const Account &account);
    // The same for a row that takes newAccount's key and token (the
    // two-factor token stays as it is).
    Account storedReplacement(const Account &oldAccount, const Account &newAccount);
    // The keyring entries the row names, removed: every one before the row
    // goes, the token's before it is cleared.
    void forget(const Account &account);
    void forgetToken(const Account &account);
    // At quit: the keyring's answers still due are waited for (bounded).
    void settle();

private:
    using Secret = AccountsDatabase::Secret;

    static QString keyFor(const Account &account, Secret secret);
    QString resolve(const Account &account, Secret secret, const QString &stored);
    void moveToKeyring(const Account &account, Secret secret, const QString &value);
    QString store(const Account &account, Secret secret, const QString &value, const QString &previous);
    void removeReferenced(const QString &stored);
    // Each write or removal of a key starts a generation; an answer that
    // comes after a newer one began changes nothing.
    quint64 begin(const QString &key) { return ++mGenerations[key]; }
    bool isLatest(const QString &key, quint64 generation) const { return mGenerations.value(key) == generation; }

    SecretStore &mStore;
    AccountsDatabase &mDb;
    QHash<QString, quint64> mGenerations;
};
