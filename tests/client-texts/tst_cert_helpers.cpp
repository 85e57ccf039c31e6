/*
 * Checks the helpers that turn certificates, TLS errors and ciphers into text for people to read.
 * A fixed certificate built into the code serves as input, so fingerprints can be compared with
 * known values and the text with the PEM itself. Empty input is covered too: a null certificate,
 * an empty error list and a null cipher must give a defined text. The tests share nothing but that
 * constant and can run in any order.
 */
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslError>
#include <QTest>

#include "client/utils/cert-helpers.h"
#include "tests/support/qt-test-main.h"

namespace {

// A self-signed test certificate (CN=zelvora-test, ECDSA P-256).
const char kPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBhDCCASugAwIBAgIUWz0wx37V5MZrQXBt3Bqhyn32ekkwCgYIKoZIzj0EAwIw\n"
    "FzEVMBMGA1UEAwwMemVsdm9yYS10ZXN0MCAXDTI2MTIxMzE4MjE1OVoYDzIxMjYx\n"
    "MTE5MTgyMTU5WjAXMRUwEwYDVQQDDAx6ZWx2b3JhLXRlc3QwWTATBgcqhkjOPQIB\n"
    "BggqhkjOPQMBBwNCAATekX3C2xXLH1s6otZ5r0fHQkbLYd+wcckSrPi+JUGu1YLc\n"
    "ELyOF6pbdezZ78r3z5CubnNu2qsAYJdItHO1bZ2ko1MwUTAdBgNVHQ4EFgQUuirN\n"
    "CFKiHzGGULgDvVIWW0oPCeIwHwYDVR0jBBgwFoAUuirNCFKiHzGGULgDvVIWW0oP\n"
    "CeIwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAzuKtLNFmFhnMQ\n"
    "rxEFH8PFQElofUIo8lRZZYC0iWgDqQIgYvHdyMquHtR5g9KStKJwKiFSl0VB18L2\n"
    "PkbTViBqPeU=\n"
    "-----END CERTIFICATE-----\n";

} // namespace

class TestCertHelpers : public QObject
{
    Q_OBJECT
private slots:
    void fingerprint_data();
    void fingerprint();
    void nullCertificate();
    void certificateText();
    void sslErrorsAndCipher();
};

void TestCertHelpers::fingerprint_data()
{
    // The algorithm travels as an int and is cast back in fingerprint(). The expected form is
    // upper-case hex pairs with colons between them: 20 pairs for SHA-1, 32 for SHA-256.
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("expected");
    // Digests as "openssl x509 -fingerprint" prints them.
    QTest::newRow("sha1") << int(QCryptographicHash::Sha1)
                          << "E6:FA:D5:75:00:08:CF:85:CF:4F:72:5B:62:FD:00:B9:03:C7:79:D7";
    QTest::newRow("sha256") << int(QCryptographicHash::Sha256)
                            << "FC:97:BB:BA:F9:48:C3:A8:85:7C:D4:EE:CF:F4:00:3C:"
                               "10:7D:7C:89:07:68:E1:3C:3B:8A:03:F0:C5:74:96:94";
}

void TestCertHelpers::fingerprint()
{
    QFETCH(int, algorithm);
    QFETCH(QString, expected);
    const QSslCertificate cert(QByteArray(kPem), QSsl::Pem);
    // Fails here if the PEM text cannot be read, since a null certificate would give an empty
    // fingerprint and a misleading message.
    QVERIFY(!cert.isNull());
    QCOMPARE(certificateFingerprint(cert, QCryptographicHash::Algorithm(algorithm)), expected);
}

void TestCertHelpers::nullCertificate()
{
    QCOMPARE(certificateFingerprint(QSslCertificate(), QCryptographicHash::Sha1), QString());
    // Without a certificate the text shrinks to a dash on its own line, while the fingerprint is
    // empty.
    QCOMPARE(dumpCertificate(QSslCertificate()), QString("\n-\n"));
}

void TestCertHelpers::certificateText()
{
    const QSslCertificate cert(QByteArray(kPem), QSsl::Pem);
    const QString text = dumpCertificate(cert);
    QVERIFY(text.startsWith('\n'));
    QVERIFY(text.contains("zelvora-test"));
    // The PEM form closes the text after a blank line and must match the input to the last
    // newline.
    QVERIFY(text.endsWith("\n\n" + QString::fromLatin1(kPem)));
}

void TestCertHelpers::sslErrorsAndCipher()
{
    const QList<QSslError> errors{QSslError(QSslError::SelfSignedCertificate),
                                  QSslError(QSslError::HostNameMismatch)};
    // Errors keep their order and each one ends with a newline, the last included. No errors give
    // an empty text, not a blank line.
    QCOMPARE(dumpSslErrors(errors), errors[0].errorString() + "\n" + errors[1].errorString() + "\n");
    QCOMPARE(dumpSslErrors({}), QString());

    const QStringList lines = dumpCipher(QSslCipher()).split('\n');
    QCOMPARE(lines.size(), 9); // leading "\n", seven lines, trailing "\n"
    QCOMPARE(lines.first(), QString());
    // Labels are filled up to 17 characters so that the values line up: "Authentication:" has 15
    // and gets two spaces, "Used Bits:" has 10 and gets seven. They appear even when the cipher
    // has no values.
    QVERIFY(lines[1].startsWith("Authentication:  "));
    QVERIFY(lines[7].startsWith("Used Bits:       "));
}

ZELVORA_TEST_GUILESS_MAIN(TestCertHelpers)
#include "tst_cert_helpers.moc"
