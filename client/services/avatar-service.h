#pragma once
// User pictures by e-mail address. A view gets an image at once (from
// memory, from the "avatars" folder of the data directory, or the default
// picture); behind that answer the service fetches pictures one request at
// a time with the account of the server the picture belongs to, keeps them
// as PNG files, remembers the server's modification time in accounts.db
// (table Avatar) and announces each new picture with avatarUpdated.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/services/app-singleton.h"
#include "client/services/pending-avatar-queue.h"

class AccountManager;
class GetAvatarRequest;
class QTimer;
struct sqlite3;

class AvatarService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 256;
    static constexpr int kCheckMsec = 1000;
    using Clock = std::function<qint64()>;

    static AvatarService *instance();

    // Pictures are fetched with the accounts of this store; a change of its
    // accounts drops the pictures in memory.
    void setAccounts(AccountManager *accounts);
    // The data directory the pictures and their table go into; start()
    // reads it.
    void setDataDir(const QString &dataDir) { mDataDir = dataDir; }

    // Creates the folder (fatal when it cannot), opens the table and starts
    // the check timer.
    void start();
    // An empty host means the current account's server.
    QImage getAvatar(const QString &email, const QString &host = QString());

    const PendingAvatarQueue &queue() const { return mQueue; }
    bool hasDatabase() const { return mDb != nullptr; }
    bool fetching() const { return !mRequest.isNull(); }
    void setClock(Clock clock) { mClock = std::move(clock); }
    void setCheckInterval(int msec);

signals:
    void avatarUpdated(const QString &email, const QImage &avatar);

public slots:
    void checkPendingRequests();
    void onGetAvatarSuccess(const QImage &img);
    void onGetAvatarFailed(const ApiError &error);
    void onAccountChanged();

private:
    template <typename T> friend T *appSingleton();
    AvatarService();
    ~AvatarService() override;
    // The account whose server the picture of (email, host) belongs to.
    Account accountFor(const QString &email, const QString &host) const;
    QString avatarPath(const QString &email, const Account &account) const;
    qint64 storedMtime(const QString &path) const;
    void openDatabase(const QString &path);
    void closeDatabase();
    void finishRequest();

    AccountManager *mAccounts = nullptr;
    QString mDataDir;
    QString mAvatarsDir;
    QHash<QString, QImage> mCache;
    // The host each queued address was asked for with.
    QHash<QString, QString> mHosts;
    PendingAvatarQueue mQueue;
    QTimer *mTimer;
    QPointer<GetAvatarRequest> mRequest;
    sqlite3 *mDb = nullptr;
    Clock mClock;
};
