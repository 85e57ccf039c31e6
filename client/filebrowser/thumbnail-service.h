#pragma once
// Thumbnails of image files for the file table: answered at once from the
// in-memory picture cache, else the caller's fallback while the thumbnail
// is fetched; thumbnailUpdated announces its arrival. GUI thread only.
#include <QObject>
#include <QPixmap>
#include <QSet>

#include "client/api/account.h"

class AccountManager;
class ApiError;

class ThumbnailService : public QObject
{
    Q_OBJECT
public:
    static ThumbnailService *instance();
    void start() {}
    // Thumbnails are fetched with the first account of this store.
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }

    QPixmap getThumbnail(const QString &repoId, const QString &path, const QString &fileId,
                         const QPixmap &fallback, int size);

    // The picture-cache key: account host and user, library, path, file
    // version and size.
    QString cacheKey(const QString &repoId, const QString &path, const QString &fileId, int size) const;
    // A request for that thumbnail is out.
    bool isFetching(const QString &repoId, const QString &path, const QString &fileId, int size) const
    {
        return mInFlight.contains(cacheKey(repoId, path, fileId, size));
    }

signals:
    void thumbnailUpdated(const QPixmap &thumbnail, const QString &path);

private slots:
    void onGetThumbnailSuccess(const QPixmap &thumbnail);
    void onGetThumbnailFailed(const ApiError &error);

private:
    ThumbnailService() = default;
    Account firstAccount() const;

    // Keys of the thumbnails being fetched: a cell is painted many times
    // before its thumbnail arrives, and each paint must not ask again.
    QSet<QString> mInFlight;
    AccountManager *mAccounts = nullptr;
};
