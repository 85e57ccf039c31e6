#include "client/filebrowser/transfer-network.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadStorage>
#include <atomic>

#include "client/services/network-manager.h"

namespace {

constexpr int kTransferTimeoutMsec = 30000;

std::atomic<int> gGeneration{0};

struct ThreadManagers {
    QPointer<QNetworkAccessManager> current;
    int generation = -1;
    QHash<QNetworkAccessManager *, int> running;
    QHash<QNetworkAccessManager *, bool> retired;

    ~ThreadManagers()
    {
        delete current.data();
        for (auto it = retired.cbegin(); it != retired.cend(); ++it)
            delete it.key();
    }
};

QThreadStorage<ThreadManagers *> gManagers;

ThreadManagers &managers()
{
    if (!gManagers.hasLocalData())
        gManagers.setLocalData(new ThreadManagers);
    return *gManagers.localData();
}

QNetworkAccessManager *createManager()
{
    auto *manager = new QNetworkAccessManager;
    manager->setTransferTimeout(kTransferTimeoutMsec);
    // Redirects are checked and followed by the transfer itself.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    NetworkManager::instance()->addWatch(manager);
    return manager;
}

void deleteWhenIdle(ThreadManagers &m, QNetworkAccessManager *manager)
{
    if (m.retired.contains(manager) && m.running.value(manager) <= 0) {
        m.retired.remove(manager);
        m.running.remove(manager);
        manager->deleteLater();
    }
}

} // namespace

namespace TransferNetwork {

QNetworkAccessManager *manager()
{
    ThreadManagers &m = managers();
    const int generation = gGeneration.load();
    if (m.current && m.generation == generation)
        return m.current;
    if (m.current) {
        QNetworkAccessManager *old = m.current;
        m.retired.insert(old, true);
        deleteWhenIdle(m, old);
    }
    m.current = createManager();
    m.generation = generation;
    return m.current;
}

void reset()
{
    ++gGeneration;
}

void replyStarted(QNetworkAccessManager *manager)
{
    ++managers().running[manager];
}

void replyEnded(QNetworkAccessManager *manager)
{
    ThreadManagers &m = managers();
    if (!m.running.contains(manager))
        return;
    --m.running[manager];
    deleteWhenIdle(m, manager);
}

} // namespace TransferNetwork
