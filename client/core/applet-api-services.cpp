#include "client/core/applet-api-services.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

#include "client/services/customization-service.h"
#include "client/services/network-manager.h"
#include "client/services/network-status-detector.h"
#include "client/services/repo-service.h"
#include "client/services/server-status-service.h"

void AppletApiServices::setUpManager(QNetworkAccessManager *manager)
{
    NetworkManager::instance()->addWatch(manager);
    // Each new manager takes the one disk cache over from the one before
    // (the cache has no parent of its own: its manager owns it).
    if (QNetworkDiskCache *cache = CustomizationService::instance()->diskCache())
        manager->setCache(cache);
}

bool AppletApiServices::shouldRetry(QNetworkReply::NetworkError error)
{
    return NetworkManager::instance()->shouldRetry(error);
}

void AppletApiServices::serverAnswered(const QUrl &url)
{
    ServerStatusService::instance()->updateOnSuccessfullRequest(url);
    NetworkStatusDetector::instance()->setNetworkSuccess();
}

void AppletApiServices::serverUnreachable(const QUrl &url, QNetworkReply::NetworkError error)
{
    ServerStatusService::instance()->updateOnFailedRequest(url);
    NetworkStatusDetector::instance()->setNetworkFailure(error);
}

QString AppletApiServices::libraryName(const QString &repoId) const
{
    return RepoService::instance()->getRepo(repoId).name;
}
