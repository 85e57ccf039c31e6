/*
 * Stores sockets between requests in a per-thread hash keyed by origin, each with the time it was
 * put there. Taking one removes its entry before its state is judged, so a socket never has two
 * users; an unfit one is closed instead of returned. Keeping one hands it over to the hash.
 */
#include "client/filebrowser/upload-connections.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QThreadStorage>

namespace {

struct Idle {
    QPointer<QAbstractSocket> socket;
    QElapsedTimer since;
};

struct IdleConnections {
    QHash<QString, Idle> byOrigin;

    ~IdleConnections()
    {
        // A socket deleted elsewhere has left a null pointer here, and deleting null does nothing.
        for (const Idle &idle : std::as_const(byOrigin))
            delete idle.socket.data();
    }
};

QThreadStorage<IdleConnections *> gIdle;

IdleConnections &idleConnections()
{
    if (!gIdle.hasLocalData())
        gIdle.setLocalData(new IdleConnections);
    return *gIdle.localData();
}

QString originOf(const QUrl &url)
{
    const bool tls = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

void close(QAbstractSocket *socket)
{
    if (!socket)
        return;
    socket->abort();
    socket->deleteLater();
}

} // namespace

namespace UploadConnections {

QAbstractSocket *take(const QUrl &url)
{
    const Idle idle = idleConnections().byOrigin.take(originOf(url));
    QAbstractSocket *socket = idle.socket;
    if (!socket)
        return nullptr;
    // Unread bytes would be taken for the start of the next answer, so such a socket is not
    // reused.
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0 &&
        idle.since.isValid() && idle.since.elapsed() < kIdleMsec)
        return socket;
    close(socket);
    return nullptr;
}

void keep(const QUrl &url, QAbstractSocket *socket)
{
    Idle &idle = idleConnections().byOrigin[originOf(url)];
    // Keeping the same socket twice must only restart its clock, not close it.
    if (idle.socket != socket)
        close(idle.socket);
    idle.socket = socket;
    idle.since.start();
}

} // namespace UploadConnections
