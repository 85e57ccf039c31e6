// Automatic login into web pages (against the stand-in server), the
// automatic-update choice and notices, and the HTTP cache and logo.
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QSettings>

#include "api-test-env.h"
#include "bg-test-hooks.h"
#include "client/api/api-network.h"
#include "client/services/auto-login-service.h"
#include "client/services/auto-update-service.h"
#include "client/services/customization-service.h"
#include "client/services/linux-auto-update-adapter.h"
#include "client/utils/brand.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

// Runs the web-facing services inside one test process and checks the addresses, settings, notices
// and cache they produce. The environment, server and applet are built once and live for the whole
// run, while a recording desktop and tray, hooked into the services, catch what would reach the
// user's screen. Login tests first call useAccount() to pick the server version and login state,
// then start the service and read the recorded addresses and requests. The update tests work
// through stored settings, so each puts the choice it needs in place first.
class TestWebServices : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    RecordingDesktop desktop;
    RecordingTray tray;
    QString token;

    // A logged-out account is one with an empty token. Requests and the recorded desktop are
    // cleared after the switch, so the counts a test checks start from zero and leave out what the
    // switch itself had already sent.
    void useAccount(const char *version, bool loggedIn = true)
    {
        Account account(server->url, kUser, loggedIn ? token : QString());
        account.serverInfo.parseVersionFromString(version);
        applet->accounts()->setCurrentAccount(account);
        server->clearRequests();
        desktop = RecordingDesktop();
    }

    // A null value removes the key, which is a different state from a key holding some unknown
    // word; autoUpdateChoice() relies on that difference.
    void preconfigure(const QString &value)
    {
        QSettings ini(QDir::home().filePath("zelvora.ini"), QSettings::IniFormat);
        if (value.isNull())
            ini.remove("preconfigure/PreconfigureEnableAutoUpdate");
        else
            ini.setValue("preconfigure/PreconfigureEnableAutoUpdate", value);
        ini.sync();
    }

    // An absent flag reads as false, so removing the "Misc" group brings back the state before the
    // first start.
    bool enabledByDefaultFlag() { return QSettings().value("Misc/SparkleAlreadyEnableUpdateByDefault").toBool(); }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        // A default-constructed QSettings finds its store by these two names, so they have to be
        // set before any test reads or writes a setting.
        QCoreApplication::setOrganizationName("zelvora-test");
        QCoreApplication::setApplicationName("web-services");
        server = new TestServer;
        applet = new TestApplet(*env);
        serviceHooks().desktop = &desktop;
        serviceHooks().tray = &tray;
        token = server->login();
        // The account's version is the test's, not the server's.
        server->addFault({{"path", "/api2/server-info/"}, {"status", 500}});
    }
    void cleanupTestCase()
    {
        // The hooks point at members of this object, so they are dropped before the rest is taken
        // down in reverse order of creation.
        resetServiceHooks();
        delete applet;
        delete server;
        delete env;
    }

    void nextValue_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("value");
        const QString s = "https://srv.example";
        QTest::newRow("root") << s << "/" << s + "/" << "/";
        QTest::newRow("no leading slash") << s << "lib/1/file/a.txt" << s + "/lib/1/file/a.txt" << "/lib/1/file/a.txt";
        // The expected texts are in QUrl::toString() form, which shows %20 as a blank but leaves
        // %2F encoded, as decoding it could change the meaning.
        QTest::newRow("query kept") << s << "/repo/history/?p=%2Fa%20b.txt" << s + "/repo/history/?p=%2Fa b.txt"
                                    << "/repo/history/?p=%2Fa b.txt";
        // The slash ending the server's path and the one starting the page's path merge into one,
        // and the server's own path stays in front of the value.
        QTest::newRow("server with a path") << s + "/drovik/" << "/lib/" << s + "/drovik/lib/" << "/drovik/lib/";
        QTest::newRow("another host: path only") << s << "https://other.example/x/y?z=1#f"
                                                 << "https://other.example/x/y?z=1#f" << "/x/y?z=1#f";
        QTest::newRow("user info dropped") << s << "https://u:p@other.example/x" << "https://u:p@other.example/x"
                                           << "/x";
        // A value starting with two slashes would be read as a host name when resolved as a
        // relative address, so the leading slashes shrink to one.
        QTest::newRow("no second host") << s << "https://other.example//evil.example/p"
                                        << "https://other.example//evil.example/p" << "/evil.example/p";
    }
    void nextValue()
    {
        QFETCH(QString, server);
        QFETCH(QString, next);
        QFETCH(QString, page);
        QFETCH(QString, value);
        const Account account(QUrl(server), kUser, "t");
        // The value is taken from the finished page address, not from the raw input, so both steps
        // are checked in the order a login uses them.
        const QUrl pageUrl = AutoLoginService::pageUrl(account, next);
        QCOMPARE(pageUrl.toString(), page);
        QCOMPARE(AutoLoginService::nextValue(pageUrl), value);
    }

    // "asked" and "withToken" are separate columns because a refused token request is still sent:
    // the server sees one request, yet the page opens without a token.
    void autoLogin_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("tokenFails");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("4.2.0") << "4.2.0" << true << false << true << true;
        // Guards against comparing versions as text, where "10.0.1" would sort before "4.2.0" and
        // lose the login.
        QTest::newRow("10.0.1") << "10.0.1" << true << false << true << true;
        QTest::newRow("4.1.9") << "4.1.9" << true << false << false << false;
        // The version is high enough here, so the missing account token alone decides that nothing
        // is asked.
        QTest::newRow("logged out") << "9.0.0" << false << false << false << false;
        QTest::newRow("token refused") << "9.0.0" << true << true << true << false;
    }
    void autoLogin()
    {
        QFETCH(QString, version);
        QFETCH(bool, loggedIn);
        QFETCH(bool, tokenFails);
        QFETCH(bool, asked);
        QFETCH(bool, withToken);
        useAccount(version.toLatin1().constData(), loggedIn);
        if (tokenFails) {
            // The fault is limited to one request and its pattern is anchored at both ends, so it
            // hits the token request and nothing else.
            server->addFault({{"path", "^/api2/client-login/$"}, {"status", 500}, {"times", 1}});
            // Must be announced before the call that logs it. Qt Test also fails the test if the
            // warning does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^get login token failed: "));
        }
        AutoLoginService::instance()->startAutoLogin("repo/history/?p=/a b.txt");
        // With a token the page opens after the server's reply has arrived, so the check polls
        // instead of looking once.
        QTRY_COMPARE(desktop.urls.size(), 1);
        const QUrl opened = desktop.urls[0];
        QCOMPARE(server->requestsTo("/api2/client-login/").size(), asked ? 1 : 0);
        const QUrlQuery query(opened);
        const QString page = server->url.toString() + "/repo/history/?p=/a%20b.txt";
        if (withToken) {
            QCOMPARE(opened.adjusted(QUrl::RemoveQuery), server->url.resolved(QUrl("/client-login/")));
            // The page travels as a query value inside another address; full decoding gives back
            // the blank and shows that a leading slash was added to the input.
            QCOMPARE(query.queryItemValue("next", QUrl::FullyDecoded), QString("/repo/history/?p=/a b.txt"));
            QCOMPARE(query.queryItemValue("token").size(), 32);
            const QJsonObject request = server->requestsTo("/api2/client-login/").value(0);
            // The account's long-lived token goes in the request header, while the address that is
            // opened carries the separate 32-character one.
            QCOMPARE(request.value("headers").toObject().value("Authorization").toString(), "Token " + token);
        } else {
            QCOMPARE(opened, QUrl(page));
            QVERIFY(!query.hasQueryItem("token"));
        }
    }

    // Without a browser the user learns so, with the page's address to open
    // by hand, never with the one-time login token.
    void noBrowserTellsTheUser_data()
    {
        QTest::addColumn<QString>("version");
        // The two versions lie on either side of the 4.2.0 limit, so the warning is checked on
        // both paths.
        QTest::newRow("page with a login token") << "11.0.0";
        QTest::newRow("page without one") << "4.1.0";
    }
    void noBrowserTellsTheUser()
    {
        QFETCH(QString, version);
        useAccount(version.toLatin1().constData());
        // Has to follow useAccount(), which replaces the desktop with a fresh one and would undo
        // this.
        desktop.canOpenUrl = false;
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        AutoLoginService::instance()->startAutoLogin("repo/history/");
        // The recording desktop notes the attempt even when it reports failure, so one address is
        // expected here too.
        QTRY_COMPARE(desktop.urls.size(), 1);
        QCOMPARE(prompts.texts("warning").size(), 1);
        const QString text = prompts.texts("warning").first();
        QVERIFY2(text.contains(server->url.toString() + "/repo/history/"), qPrintable(text));
        QVERIFY2(!text.contains("token"), qPrintable(text));
        desktop.canOpenUrl = true;
    }

    void autoUpdateChoice()
    {
        AutoUpdateService *updates = AutoUpdateService::instance();
        QSettings().remove("Misc");
        // Starts from "off", so that finding it on after start() proves that start() changed it.
        updates->setAutoUpdateEnabled(false);
        // The first start switches automatic checks on, once.
        updates->start();
        QVERIFY(updates->autoUpdateEnabled());
        QVERIFY(enabledByDefaultFlag());
        updates->setAutoUpdateEnabled(false);
        // The flag from the first start is still set, so the user's "off" survives this second
        // start.
        updates->start();
        QVERIFY(!updates->autoUpdateEnabled());
        // A preconfigured "1" or "0" wins at every start.
        preconfigure("1");
        updates->start();
        QVERIFY(updates->autoUpdateEnabled());
        preconfigure("0");
        updates->start();
        QVERIFY(!updates->autoUpdateEnabled());
        // Anything else changes nothing, not even on a fresh machine.
        QSettings().remove("Misc");
        preconfigure("yes");
        updates->start();
        QVERIFY(!updates->autoUpdateEnabled());
        // The flag stays unset, which shows that an unknown value also holds back the switching-on
        // of a first start.
        QVERIFY(!enabledByDefaultFlag());
        preconfigure(QString());
        QCOMPARE(updates->isAutoUpdateAvailable(), getBrand() == "zelvora");
    }

    void newVersionNotices()
    {
        AutoUpdateService *updates = AutoUpdateService::instance();
        // Collects the announcements from here on. The check made while updates are off must add
        // none, so the background and the manual check together give two.
        QSignalSpy told(updates->adapter(), &LinuxAutoUpdateAdapter::newVersionAnnounced);
        tray.shown.clear();
        updates->setAutoUpdateEnabled(false);
        updates->checkNow(false);
        QVERIFY(tray.shown.isEmpty());
        updates->setAutoUpdateEnabled(true);
        updates->checkNow(false);
        QCOMPARE(tray.shown.size(), 1);
        QVERIFY(tray.shown[0].message.contains("new version"));
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        // A check the user asked for answers in a message prompt instead of the tray, and the
        // signal's argument is true for it. The results are read without waiting, so the
        // announcement has to come within the call.
        updates->checkNow(true);
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[1][0].toBool(), true);
        QCOMPARE(prompts.texts("message").size(), 1);
        QVERIFY(prompts.texts("message").first().contains("new version"));
    }

    void feedUrl()
    {
        qputenv("DROVIK_CLIENT_APPCAST_URI", "");
        QVERIFY(LinuxAutoUpdateAdapter::feedUrl().endsWith("/sync-client/windows/update.xml"));
        qputenv("DROVIK_CLIENT_APPCAST_URI", "http://127.0.0.1:9/feed.xml");
        QTest::ignoreMessage(QtWarningMsg,
                             "winsparkle: using app cast url from DROVIK_CLIENT_APPCAST_URI: http://127.0.0.1:9/feed.xml");
        QCOMPARE(LinuxAutoUpdateAdapter::feedUrl(), QString("http://127.0.0.1:9/feed.xml"));
        // The environment belongs to the whole process, so the override is removed before other
        // tests run.
        qunsetenv("DROVIK_CLIENT_APPCAST_URI");
    }

    void httpCacheAndLogo()
    {
        // Holds as long as nothing earlier in the run has started the customization service.
        QVERIFY(!CustomizationService::instance()->diskCache());
        QVERIFY(!ApiNetwork::manager()->cache());
        CustomizationService::instance()->start();
        QNetworkDiskCache *cache = CustomizationService::instance()->diskCache();
        QCOMPARE(ApiNetwork::manager()->cache(), cache);
        // QNetworkDiskCache reports its directory with a slash at the end, hence the added one.
        QCOMPARE(cache->cacheDirectory(), QDir(env->dataDir).filePath("customization") + "/");
        ApiNetwork::reset();
        // The same cache object must be back in place after the reset, so it has to outlive
        // whatever the reset drops.
        QCOMPARE(ApiNetwork::manager()->cache(), cache);

        Account a(QUrl("https://one.example"), "a", "t");
        a.serverInfo.customLogo = "https://one.example/logo.png";
        const QImage builtin = QPixmap(":/images/zelvora.png").toImage();
        // Without this check a missing resource would make the comparisons below pass, as two null
        // images are equal.
        QVERIFY(!builtin.isNull());
        // The custom logo has not been fetched yet, so the built-in one is returned at once.
        // Images are compared because QPixmap has no equality operator.
        QCOMPARE(CustomizationService::instance()->getServerLogo(a).toImage(), builtin);
        QCOMPARE(CustomizationService::instance()->getServerLogo(Account()).toImage(), builtin);
    }
};

ZELVORA_TEST_MAIN(TestWebServices)
#include "tst_web_services.moc"
