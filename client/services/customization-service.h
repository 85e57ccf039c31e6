#pragma once
// The cloud view's header logo and the on-disk HTTP cache of the client's
// API requests. Every account gets the built-in logo: no logo is fetched
// from a server. The cache lives in "customization" of the data directory;
// once the service has started, each network access manager the API client
// makes takes it over from the one before.
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "client/api/account.h"
#include "client/services/app-singleton.h"

class QNetworkDiskCache;

class CustomizationService : public QObject
{
    Q_OBJECT
public:
    static CustomizationService *instance();

    // The data directory the cache goes into; start() reads it.
    void setDataDir(const QString &dataDir) { mDataDir = dataDir; }

    // Sets the cache's folder and hands the cache to the API client's
    // current network access manager.
    void start();
    // Null before start (a cache without a folder only complains); made
    // anew should its last owner have deleted it.
    QNetworkDiskCache *diskCache();
    QPixmap getServerLogo(const Account &account) const;

private:
    template <typename T> friend T *appSingleton();
    CustomizationService();

    QPointer<QNetworkDiskCache> mDiskCache;
    QString mDataDir;
    QString mFolder;
};
