#pragma once
// Which TLS failures a user's acceptance of a server certificate may cover:
// only those saying the certificate's issuer is not trusted here, and only
// about that certificate or its chain. A name mismatch, an expired or a
// revoked certificate never is.
#include <QList>
#include <QSslCertificate>
#include <QSslError>

bool sslErrorsCoveredByTrust(const QList<QSslError> &errors, const QSslCertificate &cert,
                             const QList<QSslCertificate> &chain);
