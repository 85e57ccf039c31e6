/*
 * Holds the account list in memory and keeps the database, the secret store and the daemon's
 * records in step with it; the entry at position 0 is the current account. Edits to the list are
 * made under its mutex, while database writes, requests and signals run outside it. Most edits end
 * in accountsChanged, which also empties the library-to-account cache. Replies from servers arrive
 * later in slots, which look their account up again because the list may have changed since the
 * request left.
 */
#include "client/api/account-manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <algorithm>

#include "client/api/account-info-service.h"
#include "client/api/requests-repos.h"
#include "client/api/requests-server.h"
#include "client/utils/user-prompts.h"

namespace {

qint64 nowMsec()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QUrl serverRoot(const QUrl &serverUrl)
{
    // Just the path is replaced, so scheme, host and port stay: a server path of /files/ becomes
    // /. Token removal and the is_pro property both address the daemon's records in this form, so
    // the two must keep using it.
    QUrl root(serverUrl);
    root.setPath(QStringLiteral("/"));
    return root;
}

} // namespace

// The header declares mDb before mSecrets, so the database is already constructed when it is
// handed over here and is destroyed after the secrets. Keep that order.
AccountManager::AccountManager(UserPrompts &prompts, SecretStore &secrets)
    : mPrompts(prompts), mSecrets(secrets, mDb)
{
}
AccountManager::~AccountManager() = default;

int AccountManager::start(const QString &dataDir)
{
    bool openFailed = false;
    if (mDb.open(QDir(dataDir).filePath(QStringLiteral("accounts.db")), &openFailed) < 0) {
        // A negative result alone does not raise the fatal prompt; openFailed must be set too.
        // Other failures just return -1 to the caller.
        if (openFailed)
            mPrompts.fatal(tr("failed to open account database"));
        return -1;
    }
    // Read outside the lock: the keyring's answers come from the event loop.
    QList<Account> loaded = mDb.loadAccounts();
    mSecrets.load(&loaded);
    {
        QMutexLocker lock(&mAccountsMutex);
        mAccounts = loaded;
        sortAccounts();
    }
    // UniqueConnection keeps a repeated start() from joining the same signal and slot twice, which
    // would run the quit handling and the login request double.
    connect(this, &AccountManager::accountsChanged, this, &AccountManager::onAccountsChanged, Qt::UniqueConnection);
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, &AccountManager::onAboutToQuit, Qt::UniqueConnection);
    connect(this, &AccountManager::accountRequireRelogin, this, &AccountManager::reloginAccount,
            Qt::UniqueConnection);
    return 0;
}

void AccountManager::sortAccounts()
{
    // Logged-in accounts first, the latest visit first among them.
    std::stable_sort(mAccounts.begin(), mAccounts.end(), [](const Account &a, const Account &b) {
        if (a.isValid() != b.isValid())
            return a.isValid();
        // Two invalid accounts give false both ways, so the stable sort leaves them in loaded
        // order. For example A (invalid, visit 900), B (valid, 100) and C (valid, 500) come out as
        // C, B, A, which makes C current.
        return a.isValid() && a.lastVisited > b.lastVisited;
    });
}

SyncedRepoRecords *AccountManager::repoRecords() const
{
    return mRecords ? mRecords() : nullptr;
}

QList<Account> AccountManager::accountsCopy() const
{
    QMutexLocker lock(&mAccountsMutex);
    return mAccounts;
}

int AccountManager::indexOf(const Account &account) const
{
    // Takes no lock itself: several callers already hold mAccountsMutex, which is not recursive,
    // so locking here would hang them. The result is -1 when no entry equals the account.
    return int(mAccounts.indexOf(account));
}

Account AccountManager::currentAccount() const
{
    // An empty list gives a default Account, so callers test isValid() rather than a null. The
    // list is read without the mutex, hence the header's GUI thread rule.
    return mAccounts.isEmpty() ? Account() : mAccounts.first();
}

bool AccountManager::accountExists(const QUrl &serverUrl, const QString &username) const
{
    return std::any_of(mAccounts.cbegin(), mAccounts.cend(), [&](const Account &a) {
        return a.serverUrl == serverUrl && a.username == username;
    });
}

Account AccountManager::getAccountByHostAndUsername(const QString &host, const QString &username) const
{
    for (const Account &a : mAccounts)
        if (a.serverUrl.host(QUrl::FullyDecoded) == host && a.username == username)
            return a;
    return Account();
}

Account AccountManager::getAccountBySignature(const QString &signature) const
{
    for (const Account &a : mAccounts)
        if (a.getSignature() == signature)
            return a;
    return Account();
}

void AccountManager::setCurrentAccount(const Account &account)
{
    const Account copy = account; // the argument may live in the list
    const Account current = currentAccount();
    // Sent before the list is edited, so a receiver that asks for currentAccount() still gets the
    // one being left. The token is compared on its own to catch the same account signed in anew.
    if (copy != current || copy.token != current.token)
        emit beforeAccountSwitched();
    {
        QMutexLocker lock(&mAccountsMutex);
        // Removing before prepending moves a known account to the front without a duplicate: with
        // A, B, C, choosing C gives C, A, B. An unknown account is simply added in front.
        const int index = indexOf(copy);
        if (index >= 0)
            mAccounts.removeAt(index);
        mAccounts.prepend(copy);
    }
    // Must follow the list edit, because refresh() asks the store for its current account and
    // would otherwise fetch for the previous one.
    AccountInfoService::instance()->refresh();
    updateServerInfo(copy);
    mDb.saveAccount(mSecrets.stored(copy), nowMsec());
    emit accountsChanged();
}

int AccountManager::replaceAccount(const Account &oldAccount, const Account &newAccount)
{
    // Both arguments may refer into mAccounts. Without the copies, the assignment below could
    // overwrite the old account before the database is told which one to replace.
    const Account oldCopy = oldAccount;
    const Account newCopy = newAccount;
    {
        QMutexLocker lock(&mAccountsMutex);
        const int index = indexOf(oldCopy);
        if (index >= 0)
            mAccounts[index] = newCopy;
    }
    updateServerInfo(newCopy);
    const int result = mDb.replaceAccount(oldCopy, mSecrets.storedReplacement(oldCopy, newCopy), nowMsec());
    // Announced even if the database call failed, since the list in memory has already changed;
    // the failure reaches the caller through the return value.
    emit accountsChanged();
    return result < 0 ? -1 : 0;
}

void AccountManager::removeAccount(const Account &account)
{
    const Account copy = account;
    mSecrets.forget(copy);
    mDb.deleteAccount(copy);
    const bool wasCurrent = !mAccounts.isEmpty() && mAccounts.first() == copy;
    // Told while the removed account is still the current one: the next
    // one is current before setCurrentAccount is reached, if it is at all.
    if (wasCurrent)
        emit beforeAccountSwitched();
    {
        QMutexLocker lock(&mAccountsMutex);
        mAccounts.removeAll(copy);
    }
    // The next account has moved to the front by now: removing A from A, B, C leaves B to be
    // validated. With nobody left, an invalid Account asks for an empty login page.
    if (wasCurrent) {
        if (mAccounts.isEmpty())
            emit loginPageRequested(Account());
        else
            validateAndUseAccount(Account(mAccounts.first()));
    }
    emit accountsChanged();
}

void AccountManager::validateAndUseAccount(const Account &account)
{
    const Account copy = account;
    // Without automatic login, choosing an account means signing in again even if its token still
    // works, so the token is cleared first. With it, a valid account is used at once and an
    // invalid one goes to the login page.
    if (!copy.isAutomaticLogin) {
        clearAccountToken(copy);
        reloginAccount(copy);
    } else if (copy.isValid()) {
        setCurrentAccount(copy);
    } else {
        reloginAccount(copy);
    }
}

void AccountManager::logoutAccount(const Account &account)
{
    const Account copy = account;
    // The account stays listed and loses its tokens: first those the daemon holds for its
    // libraries, then its own through clearAccountToken(), which does not touch the daemon's.
    removeLocalReposSyncToken(copy);
    clearAccountToken(copy);
}

void AccountManager::clearAccountToken(const Account &account)
{
    const Account copy = account;
    {
        QMutexLocker lock(&mAccountsMutex);
        const int index = indexOf(copy);
        // The entry keeps its place, so a current account that loses its token is still the
        // current one.
        if (index >= 0)
            mAccounts[index].token.clear();
    }
    mSecrets.forgetToken(copy);
    mDb.clearToken(copy);
    // The empty check must come first, as calling an unset std::function throws; with no check
    // set, the change is announced.
    if (!mClosing || !mClosing())
        emit accountsChanged();
}

void AccountManager::updateAccountLastVisited(const Account &account)
{
    mDb.setLastVisited(account, nowMsec());
}

void AccountManager::invalidateCurrentLogin()
{
    // Stops a repeated call once the account is no longer logged in. The token is cleared before
    // the warning is shown, so a further expired reply meanwhile does not start a second round.
    if (mAccounts.isEmpty() || !mAccounts.first().isValid())
        return;
    const Account account = mAccounts.first();
    emit accountAboutToRelogin(account);
    removeLocalReposSyncToken(account);
    clearAccountToken(account);
    mPrompts.warning(tr("Authorization expired, please re-login"));
    // The list is tested and read again rather than reusing the copy from above, because it may
    // have changed while the warning was open.
    if (!mAccounts.isEmpty())
        emit accountRequireRelogin(Account(mAccounts.first()));
}

void AccountManager::clearManualLoginSyncTokens()
{
    // A copy: the daemon calls and their boxes run without the list's mutex.
    for (const Account &account : accountsCopy())
        if (!account.isAutomaticLogin)
            removeLocalReposSyncToken(account);
}

void AccountManager::removeLocalReposSyncToken(const Account &account)
{
    SyncedRepoRecords *records = repoRecords();
    if (!records)
        return;
    QString error;
    if (records->removeRepoTokensByAccount(serverRoot(account.serverUrl), account.username, &error) < 0)
        mPrompts.warning(tr("Failed to remove local repos sync token: %1").arg(error));
}

void AccountManager::onAboutToQuit()
{
    // Loops over a copy because clearAccountToken() edits mAccounts and may emit signals on the
    // way. Accounts with automatic login are skipped and keep their tokens for the next start.
    for (const Account &account : accountsCopy()) {
        if (account.isAutomaticLogin)
            continue;
        removeLocalReposSyncToken(account);
        clearAccountToken(account);
    }
    // The tokens just cleared leave the keyring before the program ends.
    mSecrets.settle();
}

void AccountManager::reloginAccount(const Account &account)
{
    emit loginPageRequested(account);
}

void AccountManager::showDone()
{
    // Works on whichever account is current, so the login flow must have made the new sign-in
    // current before calling this.
    fetchRepoTokens(currentAccount());
}

void AccountManager::updateServerInfo(const Account &account)
{
    // Each call has a request of its own, so replies for several accounts may overlap; the slot
    // learns from the request which account it answers.
    auto *request = new ServerInfoRequest(account);
    connect(request, &ServerInfoRequest::success, this, &AccountManager::serverInfoSuccess);
    connect(request, &ServerInfoRequest::failed, this, &AccountManager::serverInfoFailed);
    request->send();
}

void AccountManager::updateServerInfoForAllAccounts()
{
    for (const Account &account : accountsCopy())
        updateServerInfo(account);
}

void AccountManager::serverInfoSuccess(const ServerInfo &info)
{
    auto *request = qobject_cast<ServerInfoRequest *>(sender());
    if (!request)
        return;
    // Deletion waits for the event loop, so the request can still be read on the next line and can
    // finish emitting its signal.
    request->deleteLater();
    Account account = request->account();
    // What the list holds now: another reply may have come since the request left.
    const int known = indexOf(account);
    const ServerInfo previous = known >= 0 ? mAccounts[known].serverInfo : account.serverInfo;
    account.serverInfo = info;
    setServerInfoKeyValue(account, QStringLiteral("version"), info.getVersionString());
    setServerInfoKeyValue(account, QStringLiteral("encrypted_library_version"),
                          QString::number(info.encryptedLibraryVersion));
    setServerInfoKeyValue(account, QStringLiteral("features"), info.getFeatureStrings().join(QLatin1Char(',')));
    setServerInfoKeyValue(account, QStringLiteral("custom-logo"), info.customLogo);
    setServerInfoKeyValue(account, QStringLiteral("custom-brand"), info.customBrand);
    // The key values above are written on each reply, but an unchanged answer goes no further: no
    // daemon call, no list edit and no signal.
    if (info == previous)
        return;
    if (SyncedRepoRecords *records = repoRecords())
        records->setServerProperty(serverRoot(account.serverUrl).toString(), QStringLiteral("is_pro"),
                                   info.proEdition ? QStringLiteral("true") : QStringLiteral("false"));
    const int index = indexOf(account);
    if (index < 0)
        return;
    {
        QMutexLocker lock(&mAccountsMutex);
        mAccounts[index].serverInfo = info;
    }
    // Not a switch: what is open for the account stays open (a browser
    // window mid-upload) and takes the new information.
    emit serverInfoUpdated(Account(mAccounts[index]));
    if (index == 0)
        emit accountsChanged();
}

void AccountManager::serverInfoFailed(const ApiError &error)
{
    if (sender())
        sender()->deleteLater();
    qWarning("update server info failed %s\n", qUtf8Printable(error.toString()));
}

void AccountManager::updateAccountInfo(const Account &account, const AccountInfo &info)
{
    setServerInfoKeyValue(account, QStringLiteral("storage.total"), QString::number(info.totalStorage));
    setServerInfoKeyValue(account, QStringLiteral("storage.used"), QString::number(info.usedStorage));
    setServerInfoKeyValue(account, QStringLiteral("name"), info.name);
    setServerInfoKeyValue(account, QStringLiteral("email"), info.email);
    setServerInfoKeyValue(account, QStringLiteral("contact_email"), info.contactEmail);
    const int index = indexOf(account);
    // The account may have left the list while its request was under way; then there is no entry
    // to update and nothing is announced.
    if (index < 0)
        return;
    {
        QMutexLocker lock(&mAccountsMutex);
        mAccounts[index].accountInfo = info;
    }
    emit accountInfoUpdated(Account(mAccounts[index]));
}

void AccountManager::setServerInfoKeyValue(const Account &account, const QString &key, const QString &value)
{
    mDb.setServerInfoKeyValue(account, key, value);
}

void AccountManager::onAccountsChanged()
{
    // The cache is dropped whole because its entries are Account copies, which may hold an old
    // token or a removed account. Emitters release mAccountsMutex before the signal, so the two
    // locks are not held together here.
    QMutexLocker lock(&mCacheMutex);
    mRepoAccounts.clear();
}
