#pragma once
// Server URLs and request bodies for the API requests, and the origin test
// that keeps a server's secrets to that server.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

// base + "/" + path with exactly one "/" at the seam.
QUrl urlJoin(const QUrl &base, const QString &path);
// A copy of url whose query is exactly the given parameters (any earlier
// query is dropped); names and values are fully percent-encoded.
QUrl includeQueryParams(const QUrl &url, const QHash<QString, QString> &params);
// "name=value&..." with the same encoding, as UTF-8 bytes.
QByteArray buildFormData(const QHash<QString, QString> &params);

// scheme://host:port in lower case, the default port filled in.
QString urlOrigin(const QUrl &url);
// Both valid, with the same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);
