// Single sign-on of the login dialog: the browser way against the stand-in
// server (status poll to exactly one account, nothing secret in the log, the
// poll ending with the dialog or after its time, the link offered on the
// clipboard, never shown, when no browser opens), and the login cookie's
// value and host rules.
#include <QClipboard>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QNetworkCookie>
#include <QSignalSpy>

#include "client/api/account-manager.h"
#include "client/ui/login/sso-cookie.h"
#include "client/services/service-hooks.h"
#include "login-test-env.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-desktop.h"

namespace {

// Takes the dialog through a browser sign-on without a browser: the link it opens is caught, the
// token is cut from the link's path, and the test server's admin call plays the user who signs in
// or is denied. The dialog meanwhile polls the server for that token until it gets an answer, is
// cancelled or runs out of time. Messages logged during a sign-on are gathered in this list, so
// tests can check that the token never reaches the log. The last two tests need no dialog and
// check the rules for the login cookie's value and host.
QStringList gLog;

// Has to be a plain function, as qInstallMessageHandler() takes a function pointer; that is why
// the list it fills sits at file level. While it is installed, messages are only collected, not
// printed.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    gLog << text;
}

} // namespace

// Takes the links that would open in the browser.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the name given to setUrlHandler(), so renaming it means
    // changing the strings in initTestCase() too.
    void open(const QUrl &url) { opened << url; }
};

class TestLoginSso : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    BrowserStandIn browser;

    // The server signs on through the browser; the dialog finds it in the
    // preconfiguration and asks nothing.
    void browserSignOnServer()
    {
        // Answers the server-info request with a feature list that names sign-on through the local
        // browser. init() clears this fault, so each test that needs it calls this again.
        server->addFault({{"path", "^/api2/server-info/$"},
                          {"status", 200},
                          {"body", R"({"version": "11.0.0", "features": ["client-sso-via-local-browser"]})"}});
    }
    // Returns the token of the started sign-on, or an empty string if no link was opened within
    // ten seconds. Callers check for that before using it.
    QString startSignOn(LoginDialog &dialog)
    {
        // Drops links from earlier tests, since the wait below ends as soon as the list holds
        // anything.
        browser.opened.clear();
        dialog.enterpriseBox()->setChecked(true);
        emit dialog.ssoLink()->linkActivated(QStringLiteral("#"));
        if (!QTest::qWaitFor([this] { return !browser.opened.isEmpty(); }, 10000))
            return QString();
        // The path starts with a slash, so section 0 is empty: for /a/b/ section 1 is a and
        // section 2 is b, the place of the token.
        return browser.opened.first().path().section('/', 2, 2);
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
        QFile ini(qEnvironmentVariable("HOME") + "/zelvora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[preconfigure]\nPreconfigureShibbolethLoginUrl=" + server->url.toString().toUtf8() + "\n");
        // Closing writes the buffered text out, so the file is complete before a dialog reads it.
        ini.close();
        allowPlainHttp(server->url);
        QDesktopServices::setUrlHandler("http", &browser, "open");
        QDesktopServices::setUrlHandler("https", &browser, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        server->clearRequests();
        server->clearFaults();
    }

    // Follows one sign-on from the link to the stored account, then keeps watching for a while to
    // catch a late poll that would log in a second time.
    void browserSignOnEndsInOneAccount()
    {
        browserSignOnServer();
        // Installed before the dialog exists, so that anything logged from its construction on is
        // searched for the token.
        qInstallMessageHandler(keepMessage);
        gLog.clear();
        LoginDialog dialog(applet->windows(), nullptr, true);
        QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
        const QString token = startSignOn(dialog);
        QVERIFY(!token.isEmpty());
        QVERIFY(dialog.ssoPolling());
        // Waits for one poll to arrive while the sign-on is still open. This shows that an
        // unfinished answer keeps the dialog polling.
        QTRY_VERIFY_WITH_TIMEOUT(server->requestsTo("/api2/client-sso-link/" + token + "/").size() >= 1, 8000);
        // Plays the browser's part: marks this token as signed in for the user, which a later poll
        // then finds.
        server->admin("POST", "sso/" + token, {{"email", kUser}});
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
        QVERIFY(!dialog.ssoPolling());
        QTest::qWait(3500);  // a poll that overtook changes nothing
        // One from the sign-on, one from the account store refreshing its
        // new current account.
        QCOMPARE(server->requestsTo("/api2/account/info/").size(), 2);
        QCOMPARE(applet->accounts()->currentAccount().username, QString(kUser));
        // Collecting stops before the loop, so the list can't grow while it is being walked.
        qInstallMessageHandler(nullptr);
        for (const QString &line : gLog)
            QVERIFY2(!line.contains(token), qPrintable(line));
        // Proves that the log was being captured at all; with an empty list the loop above would
        // pass without checking anything.
        QVERIFY(gLog.contains("open sso link in browser"));
    }

    void withoutBrowserTheLinkGoesToTheClipboard_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("copied") << true;
        QTest::newRow("cancelled") << false;
    }
    // Both rows fail to open a browser and get the same question. Yes must copy the link and go on
    // polling; no must leave the clipboard alone and stop.
    void withoutBrowserTheLinkGoesToTheClipboard()
    {
        QFETCH(bool, copy);
        browserSignOnServer();
        RecordingDesktop noBrowser;
        noBrowser.canOpenUrl = false;
        DesktopOpener *before = serviceHooks().desktop;
        serviceHooks().desktop = &noBrowser;
        // A failed check returns from the test at once, so the old hook is restored by a guard.
        // Being declared after noBrowser, it runs before that object is destroyed.
        const auto restore = qScopeGuard([before] { serviceHooks().desktop = before; });
        // A known text, so the cancelled row can tell an untouched clipboard from a changed one.
        QGuiApplication::clipboard()->setText("before");
        qInstallMessageHandler(keepMessage);
        gLog.clear();
        BoxAnswerer boxes;
        boxes.yes = copy;
        LoginDialog dialog(applet->windows(), nullptr, true);
        QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
        dialog.enterpriseBox()->setChecked(true);
        emit dialog.ssoLink()->linkActivated(QStringLiteral("#"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
        QCOMPARE(noBrowser.urls.size(), 1);
        const QUrl link = noBrowser.urls.first();
        const QString token = link.path().section('/', 2, 2);
        QVERIFY(!token.isEmpty());
        QVERIFY2(boxes.texts.first().startsWith("No web browser could be opened to sign in."),
                 qPrintable(boxes.texts.first()));
        // The link contains the token, so the box may show neither the token nor the server's
        // host.
        QVERIFY(!boxes.texts.first().contains(token));
        QVERIFY(!boxes.texts.first().contains(server->url.host()));
        if (copy) {
            // The user signs in from the pasted link; the dialog goes on.
            QTRY_VERIFY(dialog.ssoPolling());
            QCOMPARE(QGuiApplication::clipboard()->text(), link.toString());
            server->admin("POST", "sso/" + token, {{"email", kUser}});
            QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
            // The copied link is taken off the clipboard once the sign-on is done, because it
            // carries the token.
            QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        } else {
            // Polling that must not start gives nothing to wait for, so a wrong start gets 200 ms
            // to show itself.
            QTest::qWait(200);
            QVERIFY(!dialog.ssoPolling());
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        }
        qInstallMessageHandler(nullptr);
        for (const QString &line : gLog)
            QVERIFY2(!line.contains(token), qPrintable(line));
    }

    void pollEndsWithTheDialog()
    {
        browserSignOnServer();
        LoginDialog dialog(applet->windows(), nullptr, true);
        QVERIFY(!startSignOn(dialog).isEmpty());
        QVERIFY(dialog.ssoPolling());
        dialog.cancelButton()->click();
        // Checked straight after the click with no wait, so cancelling has to stop the poll at
        // once.
        QVERIFY(!dialog.ssoPolling());
    }

    void pollGivesUp()
    {
        browserSignOnServer();
        BoxAnswerer boxes;
        LoginDialog dialog(applet->windows(), nullptr, true);
        // Short enough to run out within the five seconds QTRY_COMPARE waits by default.
        dialog.setSsoTimeout(300);
        QVERIFY(!startSignOn(dialog).isEmpty());
        QTRY_COMPARE(boxes.texts, QStringList{"Single sign-on did not finish in time. Please try again."});
        QVERIFY(!dialog.ssoPolling());
    }

    void failedSignOnStopsThePoll()
    {
        browserSignOnServer();
        BoxAnswerer boxes;
        LoginDialog dialog(applet->windows(), nullptr, true);
        const QString token = startSignOn(dialog);
        server->admin("POST", "sso/" + token, {{"status", "denied"}});
        // The dialog learns of the denial only from its next poll, hence the longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"SSO login failed."}, 10000);
        QVERIFY(!dialog.ssoPolling());
    }

    void cookieValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ann@tok" << "ann" << "tok" << true;
        QTest::newRow("quoted") << "\"ann@tok\"" << "ann" << "tok" << true;
        QTest::newRow("e-mail user splits at the last @") << "ann@corp.example@tok" << "ann@corp.example" << "tok"
                                                          << true;
        // With one half missing the other is still handed back; only isValid() tells that the pair
        // can't be used.
        QTest::newRow("no user") << "@tok" << "" << "tok" << false;
        QTest::newRow("no token") << "ann@" << "ann" << "" << false;
        // One character can't be an opening and a closing quote at once, so this must give empty
        // parts and not be cut as a quoted value.
        QTest::newRow("single quote character") << "\"" << "" << "" << false;
        QTest::newRow("no @") << "whole" << "whole" << "whole" << true;
    }
    void cookieValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, user);
        QFETCH(QString, token);
        QFETCH(bool, valid);
        const SsoCredentials credentials = parseSsoCookieValue(value);
        QCOMPARE(credentials.username, user);
        QCOMPARE(credentials.token, token);
        QCOMPARE(credentials.isValid(), valid);
    }

    void cookieHost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the server's host") << "drovweb_auth" << "files.example.org" << true;
        // Cookie domains may be written with a leading dot; it is not part of the host and must
        // not stop the match.
        QTest::newRow("leading dot") << "drovweb_auth" << ".files.example.org" << true;
        QTest::newRow("another site") << "drovweb_auth" << "evil.example.net" << false;
        // A parent domain covers other hosts too, so only the server's exact host is accepted.
        QTest::newRow("parent domain") << "drovweb_auth" << "example.org" << false;
        QTest::newRow("other cookie") << "sessionid" << "files.example.org" << false;
    }
    void cookieHost()
    {
        QFETCH(QString, name);
        QFETCH(QString, domain);
        QFETCH(bool, accepted);
        // The value is well formed in each row, so that the name and the domain alone decide the
        // result.
        QNetworkCookie cookie(name.toUtf8(), "ann@tok");
        cookie.setDomain(domain);
        QCOMPARE(isServerLoginCookie(cookie, QUrl("https://files.example.org/files/")), accepted);
    }
};

ZELVORA_TEST_MAIN(TestLoginSso)
#include "tst_login_sso.moc"
