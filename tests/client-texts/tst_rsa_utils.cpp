/*
 * Tests the RSA helpers on one key that is made before the first test and shared by the key tests,
 * then the hex and SHA-1 helpers on fixed input. Qt Test runs none of the tests when initTestCase
 * fails, so they use mKey without a null check.
 */
#include <QTest>
#include <openssl/core_names.h>

#include "client/utils/rsa-utils.h"
#include "tests/support/qt-test-main.h"

class TestRsaUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void publicKeyTextHasModulusAndExponent();
    void idIsStableAcrossPublicHalf();
    void hexAndSha1_data();
    void hexAndSha1();

private:
    EVP_PKEY *mKey = nullptr;
};

void TestRsaUtils::initTestCase()
{
    mKey = generateRsaKey(1024);
    QVERIFY(mKey);
    QCOMPARE(EVP_PKEY_get_bits(mKey), 1024);
}

void TestRsaUtils::cleanupTestCase()
{
    // mKey is still null if no key could be made; EVP_PKEY_free accepts that.
    EVP_PKEY_free(mKey);
}

void TestRsaUtils::publicKeyTextHasModulusAndExponent()
{
    GString *text = publicKeyToText(mKey);
    const QList<QByteArray> parts = QByteArray(text->str).split(' ');
    // The QByteArray holds its own copy of the characters, so the parts outlive the GString.
    g_string_free(text, TRUE);
    QCOMPARE(parts.size(), 2);
    // 1024 bits / 8 = 128 bytes; a zero byte put before the set top bit would make it 129.
    QCOMPARE(QByteArray::fromBase64(parts[0]).size(), 128); // 1024-bit modulus, no sign byte
    QCOMPARE(parts[1], QByteArray("Iw==")); // the single byte 35
}

void TestRsaUtils::idIsStableAcrossPublicHalf()
{
    EVP_PKEY *pub = rsaPublicKeyOf(mKey);
    QVERIFY(pub);
    BIGNUM *d = nullptr;
    // When the parameter is absent d stays null, which BN_free ignores.
    QCOMPARE(EVP_PKEY_get_bn_param(pub, OSSL_PKEY_PARAM_RSA_D, &d), 0); // no private part
    BN_free(d);

    char *id = publicKeyId(mKey);
    char *again = publicKeyId(mKey);
    char *pubId = publicKeyId(pub);
    QCOMPARE(strlen(id), size_t(40));
    QVERIFY(QByteArray(id).toLower() == QByteArray(id));
    QCOMPARE(QByteArray(again), QByteArray(id));
    QCOMPARE(QByteArray(pubId), QByteArray(id));

    // A second key rules out an id that is the same for every key.
    EVP_PKEY *other = generateRsaKey(1024);
    char *otherId = publicKeyId(other);
    QVERIFY(QByteArray(otherId) != QByteArray(id));
    g_free(otherId);
    EVP_PKEY_free(other);
    g_free(pubId);
    g_free(again);
    g_free(id);
    EVP_PKEY_free(pub);
}

void TestRsaUtils::hexAndSha1_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sha1");
    QTest::newRow("empty") << QByteArray("") << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
}

void TestRsaUtils::hexAndSha1()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sha1);
    unsigned char digest[20];
    sha1OfString(text.constData(), digest);
    char hex[41];
    // The filler keeps hex[40] from being zero by chance, so the comparison relies on bytesToHex
    // writing the terminator itself.
    memset(hex, 'X', sizeof hex);
    bytesToHex(digest, sizeof digest, hex);
    QCOMPARE(QByteArray(hex), sha1);

    // 0x0f must keep its leading zero and 0xff must not be sign-extended; 4 bytes give 8 digits,
    // plus the terminator makes 9.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    char small[9];
    bytesToHex(bytes, sizeof bytes, small);
    QCOMPARE(QByteArray(small), QByteArray("000fa5ff"));
}

ZELVORA_TEST_GUILESS_MAIN(TestRsaUtils)
#include "tst_rsa_utils.moc"
