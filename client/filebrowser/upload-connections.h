#pragma once
// The idle connections that upload requests leave behind, one per server
// origin and thread, for the next request to the same origin: a chunked
// upload over TLS on a slow link would otherwise pay a TCP and a TLS
// handshake per chunk. A connection is kept only after a whole answer that
// let it stay open, for a few seconds at most, and taken only while it is
// still connected with nothing unread on it. Used on one thread each: every
// thread has its own.
#include <QUrl>

class QAbstractSocket;

namespace UploadConnections {

// How long a connection may wait for its next request.
constexpr int kIdleMsec = 5000;

// A connected socket to the url's origin, now the caller's; or null.
QAbstractSocket *take(const QUrl &url);
// Keeps `socket` (unparented, its signals disconnected) for the next
// request to the url's origin; an older one of the same origin is closed.
void keep(const QUrl &url, QAbstractSocket *socket);

} // namespace UploadConnections
