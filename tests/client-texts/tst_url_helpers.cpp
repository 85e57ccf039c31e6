/*
 * Tests how a base URL and a path are joined, how parameters become a query or a form body, and
 * when two URLs count as one origin. Most tests take their rows from the _data function of the
 * same name and run once for each row. Parameters come in a QHash, whose order is not fixed, so
 * the tests either pass a single one or sort the result.
 */
#include <QTest>
#include <QUrlQuery>

#include "client/utils/url-helpers.h"
#include "tests/support/qt-test-main.h"

class TestUrlHelpers : public QObject
{
    Q_OBJECT
private slots:
    void urlJoinSeams_data();
    void urlJoinSeams();
    void queryParamsAreEncoded_data();
    void queryParamsAreEncoded();
    void queryReplacesOldQuery();
    void formDataOfSeveralParams();
    void originsOfServers_data();
    void originsOfServers();
};

void TestUrlHelpers::urlJoinSeams_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::newRow("no slashes") << "https://host.example/drovhttp" << "api2/repos/";
    QTest::newRow("base slash") << "https://host.example/drovhttp/" << "api2/repos/";
    QTest::newRow("path slash") << "https://host.example/drovhttp" << "/api2/repos/";
    QTest::newRow("both") << "https://host.example/drovhttp/" << "/api2/repos/";
    // Extra leading slashes must collapse to one, or the result would hold "drovhttp//api2".
    QTest::newRow("two path slashes") << "https://host.example/drovhttp/" << "//api2/repos/";
    QTest::newRow("three path slashes") << "https://host.example/drovhttp" << "///api2/repos/";
}

void TestUrlHelpers::urlJoinSeams()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    const QUrl joined = urlJoin(QUrl(base), path);
    // The base's own path has to survive. Plain QUrl::resolved would not do: "/api2/repos/"
    // resolved against this base drops "drovhttp".
    QCOMPARE(joined, QUrl("https://host.example/drovhttp/api2/repos/"));
    // A base without any path still needs a slash between host and path.
    QCOMPARE(urlJoin(QUrl("https://host.example"), "api2/").toString(), QString("https://host.example/api2/"));
}

void TestUrlHelpers::queryParamsAreEncoded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("ampersand and equals") << "a&b=c" << "a%26b%3Dc";
    // Form decoders read a bare "+" as a blank, so a real plus must be sent as %2B and the blank
    // goes as %20.
    QTest::newRow("blank and plus") << "a b+c" << "a%20b%2Bc";
    // Each byte of the UTF-8 form is escaped by itself: ü is C3 BC and ß is C3 9F.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße") << "Gr%C3%BC%C3%9Fe";
    QTest::newRow("slash and hash") << "/dir/#x?" << "%2Fdir%2F%23x%3F";
    QTest::newRow("unreserved kept") << "A-z_0.9~" << "A-z_0.9~";
    QTest::newRow("empty") << "" << "";
}

void TestUrlHelpers::queryParamsAreEncoded()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    // The blank in the name checks that names are encoded as well as values.
    const QHash<QString, QString> params{{QStringLiteral("p q"), value}};
    const QUrl url = includeQueryParams(QUrl("https://host.example/api2/search/"), params);
    QCOMPARE(url.query(QUrl::FullyEncoded), "p%20q=" + encoded);
    QCOMPARE(QString::fromUtf8(buildFormData(params)), "p%20q=" + encoded);
    // The server decodes it back to what was given.
    QCOMPARE(QUrlQuery(url).queryItemValue("p q", QUrl::FullyDecoded), value);
}

void TestUrlHelpers::queryReplacesOldQuery()
{
    const QUrl base("https://host.example/api2/repos/?type=mine&x=1");
    const QUrl cleared = includeQueryParams(base, {});
    // hasQuery() is true even for a bare "?" at the end, so the question mark must go too.
    QVERIFY(!cleared.hasQuery());
    QCOMPARE(cleared.toString(), QString("https://host.example/api2/repos/"));

    // The new parameters replace the whole query and are not merged into it: x=1 disappears along
    // with the old type.
    const QUrl replaced = includeQueryParams(base, {{"type", "shared"}});
    QCOMPARE(replaced.query(QUrl::FullyEncoded), QString("type=shared"));
    QCOMPARE(buildFormData({}), QByteArray());
}

void TestUrlHelpers::formDataOfSeveralParams()
{
    const QHash<QString, QString> params{{"username", "me@example.com"}, {"password", "p&ss=1"}, {"x", ""}};
    const QByteArray body = buildFormData(params);
    // Splitting at "&" works only because the one inside the password is escaped: "p&ss=1" becomes
    // "p%26ss%3D1". Left bare, it would make four items out of three.
    QStringList items = QString::fromUtf8(body).split('&');
    items.sort();
    QCOMPARE(items, QStringList({"password=p%26ss%3D1", "username=me%40example.com", "x="}));
}

// A token or a consent given to one server never goes to another: same
// scheme, host and port, whatever the path or the case.
void TestUrlHelpers::originsOfServers_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("other path") << "https://files.example.org/a/" << "https://files.example.org/b?x=1" << true;
    // A URL without a port counts as having its scheme's default, here 443.
    QTest::newRow("default https port") << "https://files.example.org/" << "https://files.example.org:443/" << true;
    QTest::newRow("default http port") << "http://files.example.org/" << "http://files.example.org:80/" << true;
    QTest::newRow("host case") << "https://Files.Example.org/" << "https://files.example.org/" << true;
    QTest::newRow("other port") << "http://127.0.0.1:8000/" << "http://127.0.0.1:8001/" << false;
    QTest::newRow("other scheme") << "http://files.example.org/" << "https://files.example.org/" << false;
    // The second host begins with the whole first one, so a prefix comparison would wrongly match.
    QTest::newRow("other host") << "https://files.example.org/" << "https://files.example.org.evil.example/"
                                << false;
    // Both sides come to port 80 on the same host, so only the scheme tells them apart.
    QTest::newRow("https on port 80") << "http://files.example.org/" << "https://files.example.org:80/" << false;
    QTest::newRow("no address") << "" << "" << false;
}

void TestUrlHelpers::originsOfServers()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameOrigin(QUrl(a), QUrl(b)), same);
    // The answer must not depend on the order of the arguments.
    QCOMPARE(sameOrigin(QUrl(b), QUrl(a)), same);
    // The origin text has scheme and host in lower case, always names the port here although the
    // URL gave none, and drops the path.
    QCOMPARE(urlOrigin(QUrl("HTTPS://Files.Example.org/x")), QString("https://files.example.org:443"));
}

ZELVORA_TEST_GUILESS_MAIN(TestUrlHelpers)
#include "tst_url_helpers.moc"
