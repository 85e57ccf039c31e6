#pragma once
// The client's store of server accounts: the list (current account first,
// then by last use) kept in accounts.db, switching, replacing, logging out
// and removing accounts, fresh server information, the daemon's library
// sync tokens across logins, and which account a synced library belongs to.
//
// The list has one mutex, the library-to-account cache a second; neither is
// held while the daemon is called or a box is open, and never both at once.
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <functional>

#include "client/api/account-secrets.h"
#include "client/api/account.h"
#include "client/api/accounts-db.h"
#include "client/api/api-error.h"
#include "client/api/synced-repo-records.h"

class GetRepoTokensRequest;
class SecretStore;
class UserPrompts;

class AccountManager : public QObject
{
    Q_OBJECT
public:
    // The prompts tell of failures and of a fatal database error; the
    // secret store keeps the tokens (account-secrets.h).
    AccountManager(UserPrompts &prompts, SecretStore &secrets);
    ~AccountManager() override;

    // The daemon's library records, asked anew at each use (null: none).
    void setRepoRecordsSource(SyncedRepoRecordsSource records) { mRecords = std::move(records); }
    // While it holds, a cleared token is not announced (the program is ending).
    void setClosingCheck(std::function<bool()> closing) { mClosing = std::move(closing); }

    // Opens accounts.db in the data directory and loads the accounts, their
    // tokens read from the keyring (a bounded wait, see secret-store.h). A
    // file that cannot be opened is fatal for the client. 0 or -1.
    int start(const QString &dataDir);

    // GUI thread.
    const QList<Account> &accounts() const { return mAccounts; }
    Account currentAccount() const;
    bool hasAccount() const { return !mAccounts.isEmpty(); }
    bool accountExists(const QUrl &serverUrl, const QString &username) const;
    Account getAccountByHostAndUsername(const QString &host, const QString &username) const;
    Account getAccountBySignature(const QString &signature) const;
    Account getAccountByRepo(const QString &repoId);
    // Any thread, with records that thread may read (null: none).
    Account lookupAccountByRepo(const QString &repoId, SyncedRepoRecords *records);

    void setCurrentAccount(const Account &account);
    int replaceAccount(const Account &oldAccount, const Account &newAccount);
    void removeAccount(const Account &account);
    void validateAndUseAccount(const Account &account);
    void logoutAccount(const Account &account);
    void clearAccountToken(const Account &account);
    void updateAccountLastVisited(const Account &account);
    void invalidateCurrentLogin();
    void clearManualLoginSyncTokens();
    void removeLocalReposSyncToken(const Account &account);

    void updateServerInfo(const Account &account);
    void updateServerInfoForAllAccounts();
    void updateAccountInfo(const Account &account, const AccountInfo &info);
    void setServerInfoKeyValue(const Account &account, const QString &key, const QString &value);

    // After a re-login: tokens for the account's synced libraries that lack one.
    void fetchRepoTokens(const Account &account);
    void sendGetRepoTokensRequest(const Account &account, const QStringList &repoIds, int retries);
    QStringList getRepoIdsWithoutToken(const Account &account);

public slots:
    // Asks for the login page, filled in for the account.
    void reloginAccount(const Account &account);
    // The login flow calls it once a re-login succeeded: the daemon gets the
    // tokens the account's synced libraries lack.
    void showDone();

signals:
    // The current account is about to become another one, or the same one
    // signed in anew (another token): what was opened for the old one goes.
    // Choosing the account in use again, or fresh server information, is
    // no switch.
    void beforeAccountSwitched();
    void accountsChanged();
    // Fresh server information (version, edition, features) of an account
    // of the list, which holds it already; for the current account
    // accountsChanged follows.
    void serverInfoUpdated(const Account &account);
    void accountAboutToRelogin(const Account &account);
    void accountRequireRelogin(const Account &account);
    void requireAddAccount();
    void accountInfoUpdated(const Account &account);
    // The login page is to be shown: for a re-login of the account, or for a
    // new login when the account is invalid and has no server.
    void loginPageRequested(const Account &account);

private slots:
    void serverInfoSuccess(const ServerInfo &info);
    void serverInfoFailed(const ApiError &error);
    void onAccountsChanged();
    void onAboutToQuit();
    void onGetRepoTokensSuccess();
    void onGetRepoTokensFailed(const ApiError &error);

private:
    SyncedRepoRecords *repoRecords() const;
    QList<Account> accountsCopy() const;
    int indexOf(const Account &account) const;
    void sortAccounts();

    UserPrompts &mPrompts;
    SyncedRepoRecordsSource mRecords;
    std::function<bool()> mClosing;
    QList<Account> mAccounts;
    mutable QMutex mAccountsMutex;
    QHash<QString, Account> mRepoAccounts;
    QMutex mCacheMutex;
    AccountsDatabase mDb;
    AccountSecrets mSecrets;
};
