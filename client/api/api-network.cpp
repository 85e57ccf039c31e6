#include "client/api/api-network.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>

#include "client/api/api-hooks.h"

namespace {

constexpr int kTransferTimeoutMsec = 30000;

QPointer<QNetworkAccessManager> gCurrent;
QHash<QNetworkAccessManager *, int> gRunning;
QSet<QNetworkAccessManager *> gRetired;

// Before the application object goes: a manager's thread still delivers
// events while the manager is destroyed, and once the application's own
// children are deleted there is no application left to deliver them
// through (a crash at exit, now and then).
void deleteManagersAtExit()
{
    QList<QNetworkAccessManager *> managers = gRetired.values();
    if (gCurrent)
        managers.append(gCurrent);
    qDeleteAll(managers);
}

QNetworkAccessManager *createManager()
{
    static const bool deletedAtExit = (qAddPostRoutine(deleteManagersAtExit), true);
    Q_UNUSED(deletedAtExit);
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
