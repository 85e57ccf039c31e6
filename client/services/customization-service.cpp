/*
 * Gives the API client's network manager a disk cache inside the data folder. setDataDir() must
 * come before start(), which otherwise does nothing and leaves diskCache() returning null.
 */
#include "client/services/customization-service.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

#include "client/api/api-network.h"

CustomizationService *CustomizationService::instance()
{
    return appSingleton<CustomizationService>();
}

CustomizationService::CustomizationService() = default;

void CustomizationService::start()
{
    if (mDataDir.isEmpty())
        return;
    mFolder = QDir(mDataDir).filePath(QStringLiteral("customization"));
    ApiNetwork::manager()->setCache(diskCache());
}

QNetworkDiskCache *CustomizationService::diskCache()
{
    if (mFolder.isEmpty())
        return nullptr;
    // A network manager owns the cache it is given; the QPointer turns null when that owner
    // deletes it.
    if (!mDiskCache) {
        mDiskCache = new QNetworkDiskCache;
        mDiskCache->setCacheDirectory(mFolder);
    }
    return mDiskCache;
}

QPixmap CustomizationService::getServerLogo(const Account &) const
{
    return QPixmap(QStringLiteral(":/images/zelvora.png"));
}
