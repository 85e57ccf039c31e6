// The remote wipe of the library service: a failed library-list reply whose
// "X-Drovik-Wiped" header orders it unsyncs the ordering account's
// libraries, deletes their folders and the account's cached cloud files on
// the thread pool, reports the wipe to the server once and drops the login.
#include <QDir>
#include <QThreadPool>
#include <QTimer>

#include "client/api/account-manager.h"
#include "client/api/requests-account.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/remote-wipe.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"

namespace {

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// The same server: scheme, host and port.
bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host(QUrl::FullyDecoded).compare(b.host(QUrl::FullyDecoded), Qt::CaseInsensitive) == 0 &&
           portOf(a) == portOf(b);
}

// Folders a wipe never deletes, nor anything above them.
QStringList protectedDirs(const QString &configDir, const QString &dataDir)
{
    QStringList dirs{QDir::homePath()};
    for (const QString &dir : {configDir, dataDir})
        if (!dir.isEmpty())
            dirs << dir;
    return dirs;
}

} // namespace

bool RepoService::isWipeOrder(const QByteArray &headerValue)
{
    const QByteArray value = headerValue.trimmed().toLower();
    return value == "true" || value == "1";
}

void RepoService::startRemoteWipe(const Account &account)
{
    mWipeInProgress = true;
    mWipeComplete = true;
    mWipeAccount = account;
    DrovikRpcClient *rpc = this->rpc();
    QList<LocalRepo> repos;
    if (!rpc || rpc->getRepoList(&repos) < 0) {
        // Nothing may be deleted while the daemon may still sync it.
        qWarning("remote wipe: the daemon did not list its libraries; trying again later");
        mWipeInProgress = false;
        scheduleRetry();
        return;
    }
    {
        QMutexLocker lock(&mMutex);
        mLocalRepos = repos;
    }
    QList<WipeTarget> targets;
    for (const LocalRepo &repo : std::as_const(repos)) {
        QString url;
        QString email;
        if (rpc->getRepoProperty(repo.id, QStringLiteral("server-url"), &url) < 0 ||
            rpc->getRepoProperty(repo.id, QStringLiteral("email"), &email) < 0)
            continue;
        if (!sameServer(QUrl(url, QUrl::TolerantMode), account.serverUrl) || email != account.username)
            continue;
        // A folder the daemon still syncs is never deleted: its files
        // would go from the server too.
        if (rpc->destroyRepo(repo.id) < 0) {
            qWarning("remote wipe: failed to unsync library %s", qUtf8Printable(repo.id));
            mWipeComplete = false;
            continue;
        }
        targets.append({repo.name, repo.worktree});
    }
    QStringList files;
    CloudFiles *cache = serviceHooks().cloudFiles;
    const QString signature = account.getSignature();
    for (const CachedFileRow &row : cache->cachedFiles())
        if (row.accountSignature == signature)
            files << cache->cacheFilePath(row.repoId, row.path);

    auto *wiper = new WipeFilesThread(targets, files, protectedDirs(mConfigDir, mDataDir));
    connect(wiper, &WipeFilesThread::done, this, &RepoService::onWiperDone);
    QThreadPool::globalInstance()->start(wiper);
}

void RepoService::onWiperDone()
{
    // The pool deletes the runnable; it is not touched here.
    emit remoteWipeDone(mWipeComplete);
    if (!mWipeComplete) {
        // The order stands until every library of the account is gone.
        mWipeInProgress = false;
        scheduleRetry();
        return;
    }
    auto *report = new RemoteWipeReportRequest(mWipeAccount);
    connect(report, &RemoteWipeReportRequest::success, this, &RepoService::onRemoteWipeReportSuccess);
    connect(report, &RemoteWipeReportRequest::failed, this, &RepoService::onRemoteWipeReportFailed);
    report->send();
}

void RepoService::onRemoteWipeReportSuccess()
{
    endRemoteWipe(sender());
}

void RepoService::onRemoteWipeReportFailed(const ApiError &error)
{
    qWarning("failed to report the remote wipe: %s", qUtf8Printable(error.toString()));
    endRemoteWipe(sender());
}

void RepoService::endRemoteWipe(QObject *report)
{
    mWipeInProgress = false;
    if (report)
        report->deleteLater();
    if (!mAccounts)
        return;
    if (mAccounts->currentAccount() == mWipeAccount)
        mAccounts->invalidateCurrentLogin();
    else
        mAccounts->logoutAccount(mWipeAccount);
}
