/*
 * Answers thumbnail requests from QPixmapCache and fetches what is missing, at most one request
 * per key at a time. One key from cacheKey serves both the cache and mInFlight; the reply handlers
 * rebuild it from the request's own fields, so these must match what getThumbnail was given.
 */
#include "client/filebrowser/thumbnail-service.h"

#include <QPixmapCache>

#include "client/api/account-manager.h"
#include "client/api/requests-account.h"
#include "client/utils/md5-hex.h"

ThumbnailService *ThumbnailService::instance()
{
    static ThumbnailService *service = new ThumbnailService;
    return service;
}

Account ThumbnailService::firstAccount() const
{
    // Without a store or an account the result is a default Account, which getThumbnail tests with
    // isValid before sending anything.
    if (!mAccounts || mAccounts->accounts().isEmpty())
        return Account();
    return mAccounts->accounts().first();
}

QString ThumbnailService::cacheKey(const QString &repoId, const QString &path, const QString &fileId,
                                   int size) const
{
    const Account account = firstAccount();
    // The file id gives a changed file a new key, so its old picture is not found, and each size
    // is cached separately.
    return md5Hex(account.serverUrl.host(QUrl::FullyDecoded) + account.username + repoId + path + fileId +
                  QString::number(size));
}

QPixmap ThumbnailService::getThumbnail(const QString &repoId, const QString &path, const QString &fileId,
                                       const QPixmap &fallback, int size)
{
    QPixmap cached;
    const QString key = cacheKey(repoId, path, fileId, size);
    if (QPixmapCache::find(key, &cached))
        return cached;
    const Account account = firstAccount();
    // No request goes out without a valid account, or while one for the same key is pending; the
    // caller gets its fallback either way.
    if (!account.isValid() || mInFlight.contains(key))
        return fallback;
    mInFlight.insert(key);
    auto *request = new GetThumbnailRequest(account, repoId, path, fileId, uint(size));
    connect(request, &GetThumbnailRequest::success, this, &ThumbnailService::onGetThumbnailSuccess);
    connect(request, &DrovikApiRequest::failed, this, &ThumbnailService::onGetThumbnailFailed);
    request->send();
    return fallback;
}

void ThumbnailService::onGetThumbnailSuccess(const QPixmap &thumbnail)
{
    auto *request = qobject_cast<GetThumbnailRequest *>(sender());
    if (!request)
        return;
    const QString key = cacheKey(request->repoId(), request->path(), request->objectId(), int(request->size()));
    mInFlight.remove(key);
    // Cached before the signal, so that a view repainting in response finds the picture at once.
    QPixmapCache::insert(key, thumbnail);
    emit thumbnailUpdated(thumbnail, request->path());
    request->deleteLater();
}

void ThumbnailService::onGetThumbnailFailed(const ApiError &)
{
    auto *request = qobject_cast<GetThumbnailRequest *>(sender());
    if (!request)
        return;
    const QString key = cacheKey(request->repoId(), request->path(), request->objectId(), int(request->size()));
    // Nothing is cached or announced, but freeing the key lets the next getThumbnail call try
    // again.
    mInFlight.remove(key);
    request->deleteLater();
}
