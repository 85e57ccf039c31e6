/*
 * Turns Qt's SSL objects into text by querying each one and joining the answers; nothing is kept
 * between calls. Null certificates are caught before their contents are read and get a fixed text.
 */
#include "client/utils/cert-helpers.h"

#include <QSslCertificate>
#include <QSslCipher>
#include <QSslError>

QString dumpSslErrors(const QList<QSslError> &errors)
{
    QString text;
    for (const QSslError &error : errors)
        text += error.errorString() + QLatin1Char('\n');
    return text;
}

QString dumpCipher(const QSslCipher &cipher)
{
    // The leading line break starts the block on a line of its own, whatever text it is appended
    // to.
    QString text = QStringLiteral("\n");
    text += QStringLiteral("Authentication:  %1\n").arg(cipher.authenticationMethod());
    text += QStringLiteral("Encryption:      %1\n").arg(cipher.encryptionMethod());
    text += QStringLiteral("Key Exchange:    %1\n").arg(cipher.keyExchangeMethod());
    text += QStringLiteral("Cipher Name:     %1\n").arg(cipher.name());
    text += QStringLiteral("Protocol:        %1\n").arg(cipher.protocolString());
    text += QStringLiteral("Supported Bits:  %1\n").arg(cipher.supportedBits());
    text += QStringLiteral("Used Bits:       %1\n").arg(cipher.usedBits());
    return text;
}

QString dumpCertificate(const QSslCertificate &cert)
{
    if (cert.isNull())
        return QStringLiteral("\n-\n");
    return QLatin1Char('\n') + cert.toText() + QLatin1String("\n\n") + QString::fromLatin1(cert.toPem());
}

QString certificateFingerprint(const QSslCertificate &cert, QCryptographicHash::Algorithm algorithm)
{
    if (cert.isNull())
        return QString();
    // The digest is raw bytes, so it is made readable first: the bytes 0a and ff become "0A:FF". A
    // SHA-256 digest gives 32 pairs, 95 characters with the colons.
    return QString::fromLatin1(cert.digest(algorithm).toHex(':')).toUpper();
}
