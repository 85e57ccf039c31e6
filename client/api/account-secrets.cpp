/*
 * Exchanges account secrets between database rows and the keyring. Loading turns references into
 * values in memory and starts moving plain values out of the rows; saving hands back the text for
 * the row while the keyring write may still be running. The write callbacks correct the row
 * afterwards, and a generation count per key lets them ignore answers that a newer write or
 * removal has overtaken. Saving and forgetting look up what the row held before, so they have to
 * run before that row is changed or deleted.
 */
#include "client/api/account-secrets.h"

#include "client/utils/secret-store.h"

namespace {

using Secret = AccountsDatabase::Secret;

// A further secret needs an entry here and its own branch in field, secretName and the statements
// of AccountsDatabase, which treat whatever is not Token as the two-factor token.
const Secret kSecrets[] = {Secret::Token, Secret::TwoFactorToken};

QString &field(Account &account, Secret secret)
{
    return secret == Secret::Token ? account.token : account.s2faToken;
}

const char *secretName(Secret secret)
{
    return secret == Secret::Token ? "token" : "two-factor token";
}

QByteArray owner(const Account &account)
{
    return QStringLiteral("%1 on %2").arg(account.username, AccountsDatabase::urlKey(account.serverUrl)).toUtf8();
}

} // namespace

AccountSecrets::AccountSecrets(SecretStore &store, AccountsDatabase &db) : mStore(store), mDb(db) {}

// The key contains username and server, so an account that changes either gets a new key and its
// old entry has to be removed separately; store does that by comparing keys.
QString AccountSecrets::keyFor(const Account &account, Secret secret)
{
    return QStringLiteral("%1 of %2").arg(QLatin1String(secretName(secret)), QString::fromUtf8(owner(account)));
}

void AccountSecrets::load(QList<Account> *accounts)
{
    const bool keyring = mStore.hasKeyring();
    for (Account &account : *accounts) {
        for (Secret secret : kSecrets) {
            QString &value = field(account, secret);
            // References are resolved even without a keyring: the value then becomes empty, so the
            // reference text is not taken for a login token.
            if (SecretStore::isReference(value))
                value = resolve(account, secret, value);
            else if (keyring && !value.isEmpty())
                moveToKeyring(account, secret, value);
        }
    }
}

QString AccountSecrets::resolve(const Account &account, Secret secret, const QString &stored)
{
    QString value;
    if (mStore.hasKeyring() && mStore.readNow(SecretStore::keyOf(stored), &value) == SecretStore::Status::Ok)
        return value;
    // The row keeps its reference: a later start with the keyring reads it.
    qWarning("the keyring did not give the %s of %s: it logs in again", secretName(secret),
             owner(account).constData());
    return QString();
}

void AccountSecrets::moveToKeyring(const Account &account, Secret secret, const QString &value)
{
    const QString key = keyFor(account, secret);
    const quint64 generation = begin(key);
    // The callback keeps copies, because the account and value passed in are references into the
    // list being loaded.
    mStore.writeVerified(key, value, this, [this, account, secret, key, value, generation](bool kept) {
        // If this move began generation 1 and a save of the same key began 2, the answer for 1
        // stops here.
        if (!isLatest(key, generation))
            return;
        if (!kept) {
            qWarning("the %s of %s stays in accounts.db: the keyring did not take it", secretName(secret),
                     owner(account).constData());
            return;
        }
        // Only while the row still holds this value: a save meanwhile wins.
        if (mDb.replaceStoredSecret(account, secret, value, SecretStore::referenceTo(key)) == 0)
            qInfo("moved the %s of %s into the keyring", secretName(secret), owner(account).constData());
    });
}

QString AccountSecrets::store(const Account &account, Secret secret, const QString &value, const QString &previous)
{
    const QString key = keyFor(account, secret);
    // The old entry stays only when the same key is about to be written again; a cleared value or
    // a changed key removes it.
    if (SecretStore::keyOf(previous) != key || value.isEmpty())
        removeReferenced(previous);
    if (value.isEmpty() || !mStore.hasKeyring())
        return value;
    const QString reference = SecretStore::referenceTo(key);
    const quint64 generation = begin(key);
    // The fallback finds the row by the reference, so the caller has to save the returned text
    // before the answer is handled.
    mStore.writeVerified(key, value, this, [this, account, secret, key, reference, value, generation](bool kept) {
        if (kept || !isLatest(key, generation))
            return;
        qWarning("the keyring did not take the %s of %s: it is kept unencrypted in accounts.db",
                 secretName(secret), owner(account).constData());
        mDb.replaceStoredSecret(account, secret, reference, value);
    });
    return reference;
}

Account AccountSecrets::stored(const Account &account)
{
    Account row = account;
    for (Secret secret : kSecrets)
        field(row, secret) = store(account, secret, field(row, secret), mDb.storedSecret(account, secret));
    return row;
}

Account AccountSecrets::storedReplacement(const Account &oldAccount, const Account &newAccount)
{
    Account row = newAccount;
    // The previous token is looked up under the old account, because the row still has that key at
    // this point.
    row.token = store(newAccount, Secret::Token, newAccount.token, mDb.storedSecret(oldAccount, Secret::Token));
    return row;
}

void AccountSecrets::forget(const Account &account)
{
    for (Secret secret : kSecrets)
        removeReferenced(mDb.storedSecret(account, secret));
}

void AccountSecrets::forgetToken(const Account &account)
{
    removeReferenced(mDb.storedSecret(account, Secret::Token));
}

void AccountSecrets::settle()
{
    mStore.settle();
}

void AccountSecrets::removeReferenced(const QString &stored)
{
    const QString key = SecretStore::keyOf(stored);
    if (key.isEmpty())
        return;
    // Starting a generation first makes a write answer still due for this key leave the row alone.
    begin(key);
    mStore.remove(key);
}
