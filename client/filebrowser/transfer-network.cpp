/*
 * Hands out one access manager per thread and counts the replies running on it. The threads share
 * just a generation number: a reset raises it, and a thread that next asks for a manager sees the
 * difference and swaps its own. The swapped one stays in the retired set until its count of
 * replies falls to zero. Callers pair each start with one end, passing the same manager pointer.
 */
#include "client/filebrowser/transfer-network.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadStorage>
#include <atomic>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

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
        // Runs when the thread's storage is torn down, so retired managers are deleted here even
        // if replies are still counted on them.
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
    // Both conditions matter: the current manager is often idle and must survive, and a retired
    // one may still carry replies.
    if (m.retired.contains(manager) && m.running.value(manager) <= 0) {
        m.retired.remove(manager);
        m.running.remove(manager);
        manager->deleteLater();
    }
}

#ifdef Q_OS_LINUX
quint16 peerPort(int fd)
{
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_storage peer = {};
    socklen_t peerSize = sizeof peer;
    // Descriptors that are no sockets, such as files and pipes, fail the first call; unconnected
    // sockets fail the last.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM ||
        getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
        return 0;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
    return 0;
}
#endif

} // namespace

namespace TransferNetwork {

void sendWithoutDelay(quint16 port)
{
#ifdef Q_OS_LINUX
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    const int own = dirfd(fds);
    const int on = 1;
    while (const dirent *entry = readdir(fds)) {
        const int fd = atoi(entry->d_name);
        // The entries "." and ".." would read as descriptor 0 through atoi, hence the check of the
        // name.
        if (entry->d_name[0] != '.' && fd != own && peerPort(fd) == port)
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    closedir(fds);
#else
    Q_UNUSED(port);
#endif
}

QNetworkAccessManager *manager()
{
    ThreadManagers &m = managers();
    // Read once, before the manager is created: a reset arriving meanwhile leaves the stored
    // number behind, so the next call renews again.
    const int generation = gGeneration.load();
    if (m.current && m.generation == generation)
        return m.current;
    if (m.current) {
        QNetworkAccessManager *old = m.current;
        m.retired.insert(old, true);
        // With nothing running the old manager goes at once, so a caller must report replyStarted
        // before anything on this thread asks for a manager again.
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
