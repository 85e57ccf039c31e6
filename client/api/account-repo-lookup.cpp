// The account store's questions to the daemon about synced libraries: which
// account a library belongs to, which libraries of an account lack a sync
// token, and handing fresh tokens over.
#include "client/api/account-manager.h"

#include "client/api/requests-repos.h"
#include "client/utils/user-prompts.h"

namespace {

// Lookups compare hosts alone, so scheme, port and path play no part in a match. The decoding mode
// has to stay the one used on account.serverUrl below, or equal hosts could come out as different
// texts.
QString hostOf(const QString &url)
{
    return QUrl(url).host(QUrl::FullyDecoded);
}

} // namespace

Account AccountManager::getAccountByRepo(const QString &repoId)
{
    return lookupAccountByRepo(repoId, repoRecords());
}

// The first account in the copied list that fits wins, and only a match is cached. A miss returns
// a default Account and leaves no entry, so the next call asks the daemon again. A cached answer
// is returned as stored, without a look at the account list.
Account AccountManager::lookupAccountByRepo(const QString &repoId, SyncedRepoRecords *records)
{
    const QList<Account> accounts = accountsCopy();
    {
        QMutexLocker lock(&mCacheMutex);
        const auto cached = mRepoAccounts.constFind(repoId);
        if (cached != mRepoAccounts.constEnd())
            return *cached;
    }
    // The daemon is asked without either mutex held.
    QString serverUrl;
    if (!records || records->getRepoProperty(repoId, QStringLiteral("server-url"), &serverUrl) < 0)
        return Account();
    QString email;
    // A missing email is no failure: the empty text switches off the username test below, and the
    // host alone decides.
    if (records->getRepoProperty(repoId, QStringLiteral("email"), &email) < 0)
        email.clear();
    const QString host = hostOf(serverUrl);
    qDebug("lookup repo_id=%s server_host=%s account_count=%d", qUtf8Printable(repoId), qUtf8Printable(host),
           int(accounts.size()));
    for (const Account &account : accounts) {
        if (account.serverUrl.host(QUrl::FullyDecoded) != host)
            continue;
        if (!email.isEmpty() && account.username != email)
            continue;
        qDebug("matched repo_id=%s host=%s", qUtf8Printable(repoId), qUtf8Printable(host));
        // The lock was released for the daemon calls, so two threads may both miss and insert
        // here; the later insert replaces the earlier one under the same id.
        QMutexLocker lock(&mCacheMutex);
        mRepoAccounts.insert(repoId, account);
        return account;
    }
    qDebug("no account match for repo_id=%s server_host=%s", qUtf8Printable(repoId), qUtf8Printable(host));
    return Account();
}

// A failed listing gives the same empty result as a store where no library lacks a token.
QStringList AccountManager::getRepoIdsWithoutToken(const Account &account)
{
    QStringList ids;
    SyncedRepoRecords *records = repoRecords();
    QStringList repoIds;
    if (!records || records->listRepoIds(&repoIds) < 0)
        return ids;
    const QString host = account.serverUrl.host(QUrl::FullyDecoded);
    for (const QString &repoId : std::as_const(repoIds)) {
        QString value;
        // An unreadable server address drops the library, since nothing then ties it to this
        // account.
        if (records->getRepoProperty(repoId, QStringLiteral("server-url"), &value) < 0 || hostOf(value) != host)
            continue;
        // A library recorded for someone else on that server is not ours.
        value.clear();
        // Only a name that was read and differs rules the library out; a failed read lets it
        // through to the token test.
        if (records->getRepoProperty(repoId, QStringLiteral("username"), &value) >= 0 &&
            value != account.accountInfo.name)
            continue;
        value.clear();
        // A token that cannot be read counts as missing, just like an empty one.
        if (records->getRepoProperty(repoId, QStringLiteral("token"), &value) < 0 || value.isEmpty())
            ids << repoId;
    }
    return ids;
}

void AccountManager::fetchRepoTokens(const Account &account)
{
    const QStringList ids = getRepoIdsWithoutToken(account);
    if (!ids.isEmpty())
        sendGetRepoTokensRequest(account, ids, 3);
}

// The request is created without a parent here. Each of the two slots finds it through sender()
// and schedules its deletion, so a further handler that ends a request has to do the same.
void AccountManager::sendGetRepoTokensRequest(const Account &account, const QStringList &repoIds, int retries)
{
    auto *request = new GetRepoTokensRequest(account, repoIds, retries, 50);
    connect(request, &GetRepoTokensRequest::success, this, &AccountManager::onGetRepoTokensSuccess);
    connect(request, &GetRepoTokensRequest::failed, this, &AccountManager::onGetRepoTokensFailed);
    request->send();
}

void AccountManager::onGetRepoTokensSuccess()
{
    auto *request = qobject_cast<GetRepoTokensRequest *>(sender());
    if (!request)
        return;
    // Deletion waits for the event loop, so the reference to the request's token map stays valid
    // through the loop below.
    request->deleteLater();
    SyncedRepoRecords *records = repoRecords();
    const QMap<QString, QString> &tokens = request->repoTokens();
    for (auto it = tokens.cbegin(); records && it != tokens.cend(); ++it)
        records->setRepoToken(it.key(), it.value());
}

void AccountManager::onGetRepoTokensFailed(const ApiError &error)
{
    auto *request = qobject_cast<GetRepoTokensRequest *>(sender());
    if (!request)
        return;
    request->deleteLater();
    qWarning("retry get repo tokens request, error = %s", qUtf8Printable(error.toString()));
    // Read before the box: its event loop may run the deferred deletion.
    const Account account = request->account();
    const QStringList ids = request->repoIds();
    const int retries = request->remainingRetries();
    // The box appears for each failure, the last one included, and the next request goes out after
    // it returns. Each new request gets one retry less than the failed one reported, and 0 ends
    // the chain.
    mPrompts.warning(tr("Failed to get repo sync information from server: %1").arg(error.toString()));
    if (retries > 0)
        sendGetRepoTokensRequest(account, ids, retries - 1);
}
