#pragma once
// Readable texts of SSL errors, ciphers and certificates for the log and the
// certificate confirmation dialog.
#include <QCryptographicHash>
#include <QList>
#include <QString>

class QSslCertificate;
class QSslCipher;
class QSslError;

// Each error's text followed by "\n".
QString dumpSslErrors(const QList<QSslError> &errors);
QString dumpCipher(const QSslCipher &cipher);
// "\n", the readable text, "\n\n" and the PEM form; "\n-\n" for a null one.
QString dumpCertificate(const QSslCertificate &cert);
// Upper-case hexadecimal pairs joined by ":"; "" for a null certificate.
QString certificateFingerprint(const QSslCertificate &cert, QCryptographicHash::Algorithm algorithm);
