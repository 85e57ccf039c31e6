#include "client/api/tls-trust.h"

namespace {

bool isTrustError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

} // namespace

bool sslErrorsCoveredByTrust(const QList<QSslError> &errors, const QSslCertificate &cert,
                             const QList<QSslCertificate> &chain)
{
    for (const QSslError &error : errors) {
        const QSslCertificate about = error.certificate();
        if (!isTrustError(error.error()) || (!about.isNull() && about != cert && !chain.contains(about)))
            return false;
    }
    return true;
}
