/*
 * Answers requests for user pictures from memory or disk and refreshes them behind the caller's
 * back. getAvatar() queues an address; the timer's checkPendingRequests() takes one from the queue
 * and sends a request, and the success or failure slot stores the picture or queues the address
 * again. mRequest is non-null while a fetch is running and holds back the next one. The database
 * is optional: when it cannot be used, mDb stays null and pictures are still fetched and saved,
 * without stored times.
 */
#include "client/services/avatar-service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <sqlite3.h>

#include "client/api/account-manager.h"
#include "client/api/requests-activities.h"
#include "client/services/app-singleton.h"
#include "client/services/service-resources.h"
#include "client/utils/config-dir.h"
#include "client/utils/md5-hex.h"
#include "client/utils/sqlite-utils.h"
#include "client/utils/user-prompts.h"

namespace {

// The foreign key ties a row to its account, so deleting the account from Accounts deletes its
// rows here as well.
const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS Avatar (filename TEXT PRIMARY KEY, timestamp BIGINT, url VARCHAR(24), "
    "username VARCHAR(15), FOREIGN KEY(url, username) REFERENCES Accounts(url, username) ON DELETE CASCADE "
    "ON UPDATE CASCADE )";

bool readInt64(sqlite3_stmt *stmt, void *data)
{
    *static_cast<qint64 *>(data) = sqlite3_column_int64(stmt, 0);
    return false;
}

} // namespace

AvatarService *AvatarService::instance()
{
    return appSingleton<AvatarService>();
}

AvatarService::AvatarService() : mTimer(new QTimer(this)), mClock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    ensureServiceResources();
    connect(mTimer, &QTimer::timeout, this, &AvatarService::checkPendingRequests);
}

void AvatarService::setAccounts(AccountManager *accounts)
{
    // Without this, the previous store's account changes would go on clearing the queue and the
    // pictures.
    if (mAccounts)
        disconnect(mAccounts, nullptr, this, nullptr);
    mAccounts = accounts;
    if (mAccounts)
        connect(mAccounts, &AccountManager::accountsChanged, this, &AvatarService::onAccountChanged);
}

AvatarService::~AvatarService()
{
    closeDatabase();
}

void AvatarService::start()
{
    if (mDataDir.isEmpty()) {
        qWarning("avatars: no data directory to keep them in");
        return;
    }
    const QString dir = QDir(cacheDirFor(mDataDir)).filePath(QStringLiteral("avatars"));
    if (!QDir().mkpath(dir)) {
        qWarning("Failed to create avatars folder");
        userPrompts().fatal(tr("Failed to create avatars folder"));
        return;
    }
    mAvatarsDir = dir;
    // A second start() keeps the connection that is already open.
    if (!mDb)
        openDatabase(QDir(mDataDir).filePath(QStringLiteral("accounts.db")));
    mTimer->start(kCheckMsec);
}

void AvatarService::setCheckInterval(int msec)
{
    mTimer->setInterval(msec);
}

void AvatarService::openDatabase(const QString &path)
{
    // sqlite3_open() usually hands back a handle even when it fails; it supplies the message and
    // must still be closed, which closeDatabase() does. The handle is null when SQLite could not
    // allocate one.
    if (sqlite3_open(path.toUtf8().constData(), &mDb) != SQLITE_OK) {
        const char *message = mDb ? sqlite3_errmsg(mDb) : nullptr;
        qWarning("failed to avatar autoupdate database %s: %s", qUtf8Printable(path),
                 message ? message : "no error given");
        closeDatabase();
        return;
    }
    // SQLite enforces foreign keys per connection and normally has them off, so without this the
    // table's cascade would do nothing.
    if (sqliteExecSql(mDb, "PRAGMA foreign_keys=ON;") < 0) {
        qWarning("sqlite version is too low to support foreign key feature\n");
        qWarning("feature avatar autoupdate is disabled\n");
        closeDatabase();
        return;
    }
    if (sqliteExecSql(mDb, kCreateTable) < 0) {
        qWarning("failed to create avatar table\n");
        closeDatabase();
    }
}

void AvatarService::closeDatabase()
{
    if (mDb)
        sqlite3_close(mDb);
    mDb = nullptr;
}

Account AvatarService::accountFor(const QString &email, const QString &host) const
{
    if (!mAccounts)
        return Account();
    if (host.isEmpty())
        return mAccounts->currentAccount();
    return mAccounts->getAccountByHostAndUsername(host, email);
}

QString AvatarService::avatarPath(const QString &email, const Account &account) const
{
    // The host is part of the hashed name, so the same address on two servers gets two files.
    // Changing the composition or kAvatarSize orphans the files and rows already stored.
    const QString name = md5Hex(account.serverUrl.host() + email + QLatin1Char('/') + QString::number(kAvatarSize));
    return QDir(mAvatarsDir).filePath(name);
}

qint64 AvatarService::storedMtime(const QString &path) const
{
    // Stays -1 when there is no database or no row for the file.
    qint64 mtime = -1;
    if (mDb)
        sqliteForeachSelectedRow(mDb, "SELECT timestamp FROM Avatar WHERE filename = ?", {path}, readInt64, &mtime);
    return mtime;
}

QImage AvatarService::getAvatar(const QString &email, const QString &host)
{
    QImage image;
    const auto cached = mCache.constFind(email);
    if (cached != mCache.constEnd()) {
        image = *cached;
    } else {
        const QString path = avatarPath(email, accountFor(email, host));
        if (QFile::exists(path)) {
            // A file that cannot be decoded gives a null image; the caller then gets the default
            // picture and the address is queued below.
            image = QImage(path);
            mCache.insert(email, image);
        } else if (mDb) {
            // The file is gone, so its time must go too; otherwise the next request would carry
            // the time of a picture no longer on disk.
            sqliteExecSql(mDb, "DELETE FROM Avatar WHERE filename = ?", {path});
        }
    }
    // With a database even a picture at hand is queued, to be checked against its stored time;
    // without one, just a missing picture is. An address being fetched right now is not queued
    // again.
    if ((mDb || image.isNull()) && (!mRequest || mRequest->email() != email)) {
        mHosts.insert(email, host);
        mQueue.enqueue(email, mClock());
    }
    return image.isNull() ? QImage(QStringLiteral(":/images/account.png")) : image;
}

void AvatarService::checkPendingRequests()
{
    // Runs on each check, even while a request is out, so it has to stay ahead of the early
    // returns.
    mQueue.tick();
    if (mRequest)
        return;
    const QString email = mQueue.dequeue();
    if (email.isEmpty() || !mAccounts || !mAccounts->hasAccount())
        return;
    // The picture is asked of the server it belongs to, with that
    // server's own login.
    const Account account = accountFor(email, mHosts.value(email));
    if (!account.isValid()) {
        qDebug("no logged-in account for the avatar of %s", qUtf8Printable(email));
        return;
    }
    mRequest = new GetAvatarRequest(account, email, storedMtime(avatarPath(email, account)), kAvatarSize);
    connect(mRequest, &GetAvatarRequest::success, this, &AvatarService::onGetAvatarSuccess);
    connect(mRequest, &GetAvatarRequest::failed, this, &AvatarService::onGetAvatarFailed);
    mRequest->send();
}

void AvatarService::onGetAvatarSuccess(const QImage &img)
{
    if (!mRequest)
        return;
    const QString email = mRequest->email();
    // A success without a picture leaves memory, file and row as they are and announces nothing.
    if (!img.isNull()) {
        const Account &account = mRequest->account();
        mCache.insert(email, img);
        const QString path = avatarPath(email, account);
        if (!img.save(path, "PNG"))
            qWarning("Unable to save new avatar file %s", qUtf8Printable(path));
        // The file name is the primary key, so REPLACE overwrites the earlier row. The url and
        // username must match a row in Accounts, or the foreign key makes SQLite refuse the
        // insert.
        if (mDb)
            sqliteExecSql(mDb, "REPLACE INTO Avatar(filename, timestamp, url, username) VALUES (?, ?, ?, ?)",
                          {path, QString::number(mRequest->mtime()), QString::fromUtf8(account.serverUrl.toEncoded()),
                           account.username});
        emit avatarUpdated(email, img);
    }
    finishRequest();
    mQueue.clearRetry(email);
}

void AvatarService::onGetAvatarFailed(const ApiError &)
{
    if (!mRequest)
        return;
    // Copied before finishRequest() clears mRequest, since the queue calls below still need it.
    const QString email = mRequest->email();
    finishRequest();
    mQueue.backOff(email);
    mQueue.enqueue(email, mClock());
}

void AvatarService::finishRequest()
{
    // Callers make sure mRequest is set. Deletion is deferred because the slots run inside the
    // request's own signal; clearing the pointer lets the next check start another fetch.
    mRequest->deleteLater();
    mRequest = nullptr;
}

void AvatarService::onAccountChanged()
{
    // Addresses queued without a host resolve to the current account, which may now be another
    // one, so the queue, hosts and running fetch are all dropped. Files and rows on disk stay.
    mQueue.clear();
    mHosts.clear();
    if (mRequest)
        finishRequest();
    mCache.clear();
}
