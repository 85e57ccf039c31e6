#include "client/api/api-network.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>

#include "client/api/api-hooks.h"

namespace {

constexpr int kTransferTimeoutMsec = 30000;

QPointer<QNetworkAccessManager> gCurrent;
QHash<QNetworkAccessManager *, int> gRunning;
QSet<QNetworkAccessManager *> gRetired;

QNetworkAccessManager *createManager()
{
    auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
    manager->setTransferTimeout(kTransferTimeoutMsec);
    // Redirects are ours to follow: they must not carry the token elsewhere.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    apiHooks().network->setUpManager(manager);
    QObject::connect(manager, &QObject::destroyed, [manager] {
        gRunning.remove(manager);
        gRetired.remove(manager);
    });
    return manager;
}

void deleteWhenIdle(QNetworkAccessManager *manager)
{
    if (gRetired.contains(manager) && gRunning.value(manager) <= 0) {
        gRetired.remove(manager);
        manager->deleteLater();
    }
}

} // namespace

namespace ApiNetwork {

QNetworkAccessManager *manager()
{
    if (!gCurrent)
        gCurrent = createManager();
    return gCurrent;
}

void reset()
{
    QNetworkAccessManager *old = gCurrent;
    gCurrent = createManager();
    if (old) {
        gRetired.insert(old);
        deleteWhenIdle(old);
    }
}

void replyStarted(QNetworkAccessManager *manager)
{
    ++gRunning[manager];
}

void replyEnded(QNetworkAccessManager *manager)
{
    if (!gRunning.contains(manager))
        return;
    --gRunning[manager];
    deleteWhenIdle(manager);
}

} // namespace ApiNetwork
