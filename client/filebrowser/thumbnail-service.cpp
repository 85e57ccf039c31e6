#include "client/filebrowser/thumbnail-service.h"

#include <QPixmapCache>

#include "client/api/account-manager.h"
#include "client/api/requests-account.h"
#include "client/core/applet.h"
#include "client/utils/md5-hex.h"

namespace {

Account currentAccount()
{
    if (!gApplet || gApplet->accountManager()->accounts().isEmpty())
        return Account();
    return gApplet->accountManager()->accounts().first();
}

} // namespace

ThumbnailService *ThumbnailService::instance()
{
    static ThumbnailService *service = new ThumbnailService;
    return service;
}

QString ThumbnailService::cacheKey(const QString &repoId, const QString &path, const QString &fileId, int size)
{
    const Account account = currentAccount();
    return md5Hex(account.serverUrl.host(QUrl::FullyDecoded) + account.username + repoId + path + fileId +
                  QString::number(size));
}

QPixmap ThumbnailService::getThumbnail(const QString &repoId, const QString &path, const QString &fileId,
                                       const QPixmap &fallback, int size)
{
    QPixmap cached;
    if (QPixmapCache::find(cacheKey(repoId, path, fileId, size), &cached))
        return cached;
    const Account account = currentAccount();
    if (!account.isValid())
        return fallback;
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
    QPixmapCache::insert(cacheKey(request->repoId(), request->path(), request->objectId(), int(request->size())),
                         thumbnail);
    emit thumbnailUpdated(thumbnail, request->path());
    request->deleteLater();
}

void ThumbnailService::onGetThumbnailFailed(const ApiError &)
{
    if (QObject *request = sender())
        request->deleteLater();
}
