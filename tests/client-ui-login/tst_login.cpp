// The login dialog against the stand-in server: the server address as
// typed, consent before a password goes over plain http, the two-factor
// panel, the silent retry on the second built-in server, the account stored
// under the server's e-mail, a re-login that keeps the account's server, and
// the remembered-device token kept to its own server.
#include <QCheckBox>
#include <QFrame>
#include <QSignalSpy>

#include "client/api/account-manager.h"
#include "login-test-env.h"
#include "tests/support/qt-test-main.h"

// Runs the login dialog against a local TestServer and checks three things: the messages shown,
// the requests that reach the server and the account left current. One environment, server and
// applet serve the whole run; init() empties the recorded requests and faults between tests, but
// leaves stored accounts and server users in place. A typical test puts a BoxAnswerer on the stack
// to answer message boxes, fills and sends a fresh dialog through submit(), and counts logins with
// a spy on confirm. Replies arrive through the event loop, so results are awaited with the QTRY
// macros.
class TestLogin : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;

    QString url() const { return server->url.toString(); }

private slots:
    void initTestCase()
    {
        // The environment comes first because the applet is built on it, and the server must be
        // listening before its address can be allowed.
        env = new ApiTestEnv;
        server = new TestServer;
        QVERIFY(server->url.isValid());
        applet = new TestApplet(*env);
        // Gives consent for the shared server up front, so that tests expecting an empty or exact
        // list of messages don't meet the plain-http question.
        allowPlainHttp(server->url);
    }
    void cleanupTestCase()
    {
        // The applet goes first, as it was built on the environment deleted last.
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        // Runs before each test and each data row, so request counts such as 0 or 1 in a test
        // cover that test alone.
        server->clearRequests();
        server->clearFaults();
    }

    void addressNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::newRow("bare host") << "files.example.org" << "https://files.example.org/";
        QTest::newRow("http kept") << "http://files.example.org" << "http://files.example.org/";
        QTest::newRow("slash kept") << "https://files.example.org/" << "https://files.example.org/";
        QTest::newRow("host starting with http") << "httpserver" << "httpserver/";
        QTest::newRow("capital scheme") << "HTTPS://files.example.org" << "https://HTTPS://files.example.org/";
    }
    void addressNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QCOMPARE(normalizeServerAddress(typed), address);
    }

    // The rows with a real address call url(), which works because initTestCase() has created the
    // server before Qt asks for the data.
    void refusedInputSendsNothing_data()
    {
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no server") << "" << kUser << kPassword << "pc" << "Please enter the server address";
        // The message quotes the address after normalisation: "httpserver" is typed, "httpserver/"
        // is shown.
        QTest::newRow("host starting with http") << "httpserver" << kUser << kPassword << "pc"
                                                 << "httpserver/ is not a valid server address";
        QTest::newRow("no user") << url() << "" << kPassword << "pc" << "Please enter the username";
        QTest::newRow("no password") << url() << kUser << "" << "pc" << "Please enter the password";
        // Three spaces rather than nothing: a name made of blanks has to count as missing.
        QTest::newRow("blank computer name") << url() << kUser << kPassword << "   "
                                             << "Please enter the computer name";
    }
    void refusedInputSendsNothing()
    {
        QFETCH(QString, serverText);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, computer);
        QFETCH(QString, message);
        BoxAnswerer boxes;
        LoginDialog dialog(applet->windows(), nullptr, true);
        // Set separately because submit() is given only the server, the user and the password.
        dialog.computerNameField()->setText(computer);
        submit(dialog, serverText, user, password);
        // Comparing the whole list also fails the test if a second box follows the expected one.
        QTRY_COMPARE(boxes.texts, QStringList{message});
        QCOMPARE(server->requests().size(), 0);
    }

    // Needs a server of its own, since the shared one already has consent from initTestCase() and
    // would never raise the question.
    void plainHttpNeedsConsentOnce()
    {
        TestServer other;
        BoxAnswerer boxes;
        boxes.yes = false;
        {
            LoginDialog dialog(applet->windows(), nullptr, true);
            submit(dialog, other.url.toString());
            QTRY_COMPARE(boxes.texts.size(), 1);
            QVERIFY(boxes.texts.first().contains("http"));
            // A request that must not come can't be waited for, so a wrongly sent one gets 100 ms
            // to arrive before the count is checked.
            QTest::qWait(100);
            QCOMPARE(other.requests().size(), 0);  // refused: nothing sent
        }
        boxes.yes = true;
        boxes.texts.clear();
        // Two separate dialogs: the first is asked and gets yes, the second must log in without
        // asking. The consent therefore has to outlive the dialog that obtained it.
        for (int attempt = 0; attempt < 2; attempt++) {
            LoginDialog dialog(applet->windows(), nullptr, true);
            QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
            submit(dialog, other.url.toString());
            QTRY_COMPARE(confirmed.size(), 1);
        }
        QCOMPARE(boxes.texts.size(), 1);  // asked once, remembered after
    }

    // Goes through three submits of one dialog: without a code, which opens the panel; with the
    // incomplete code 123, which is refused and leaves the panel open; and with the right code,
    // which logs in.
    void twoFactorPanel()
    {
        server->admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}, {"otp", "654321"}});
        BoxAnswerer boxes;
        LoginDialog dialog(applet->windows(), nullptr, true);
        // A child of a hidden window reports isVisible() as false, so the panel check below needs
        // the dialog shown.
        dialog.show();
        QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
        submit(dialog, url(), "bob@example.org", "pw");
        QTRY_VERIFY(dialog.twoFactorPanel()->isVisible());
        QVERIFY(boxes.texts.isEmpty());  // the panel opens without a message
        QVERIFY(dialog.twoFactorFields().first()->isEnabled());

        // Fills three of the boxes with 1, 2 and 3. The dialog joins them and sends "123", so the
        // refusal comes from the server's answer and not from a check of the length.
        for (int i = 0; i < 3; i++)
            dialog.twoFactorFields()[i]->setText(QString::number(i + 1));
        dialog.submitButton()->click();
        QTRY_COMPARE(boxes.texts, QStringList{"You have entered an invalid 2FA token"});
        QVERIFY(dialog.twoFactorPanel()->isVisible());
        // Takes the last request because the first submit, the one that opened the panel, is in
        // the list too.
        QCOMPARE(header(server->requestsTo("/api2/auth-token/").last(), "X-DROVIK-OTP"), QString("123"));

        const QString code = "654321";
        // Box 0 gets 6 and box 5 gets 4; setText replaces the 1, 2 and 3 left from the refused
        // try.
        for (int i = 0; i < 6; i++)
            dialog.twoFactorFields()[i]->setText(code.mid(i, 1));
        dialog.submitButton()->click();
        QTRY_COMPARE(confirmed.size(), 1);
        QCOMPARE(applet->accounts()->currentAccount().username, QString("bob@example.org"));
    }

    // Tests the boxes alone, without a login, so it enables them and shows the panel by hand where
    // a server reply would otherwise have done it.
    void digitsOneEach()
    {
        LoginDialog dialog(applet->windows(), nullptr, true);
        dialog.show();
        // hasFocus() is true only inside the active window, so the focus checks mean nothing until
        // the dialog is active.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QList<QLineEdit *> &fields = dialog.twoFactorFields();
        for (QLineEdit *field : fields)
            field->setEnabled(true);
        dialog.twoFactorPanel()->show();
        fields[0]->setFocus();
        // A letter leaves the box empty, yet the focus still moves on. The Backspace step below
        // starts from that second box.
        QTest::keyClicks(fields[0], "x");
        QCOMPARE(fields[0]->text(), QString());
        QTRY_VERIFY(fields[1]->hasFocus());
        QTest::keyClick(fields[1], Qt::Key_Backspace);  // empty: back, digit kept
        QVERIFY(fields[0]->hasFocus());
        fields[0]->setFocus();
        QTest::keyClicks(fields[0], "7");
        QCOMPARE(fields[0]->text(), QString("7"));
        QVERIFY(fields[1]->hasFocus());
    }

    // The first built-in server refuses and the second accepts, which must end in one login, no
    // message and one token request to each.
    void builtinServerRetry()
    {
        TestServer second;
        allowPlainHttp(second.url);
        setBuiltinServers(server->url, second.url);
        // The fault stays until the next init(), so the first server refuses the second dialog
        // below as well.
        server->addFault({{"path", "^/api2/auth-token/$"}, {"status", 400}, {"body", "{}"}});
        BoxAnswerer boxes;
        LoginDialog dialog(applet->windows(), nullptr, true);
        QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
        submit(dialog, QString());
        QTRY_COMPARE(confirmed.size(), 1);
        QVERIFY(boxes.texts.isEmpty());  // the retry is silent
        QCOMPARE(server->requestsTo("/api2/auth-token/").size(), 1);
        QCOMPARE(second.requestsTo("/api2/auth-token/").size(), 1);

        // Both refuse: the message, and Enter goes on with the second one.
        second.addFault({{"path", "^/api2/auth-token/$"}, {"status", 400}, {"body", "{}"}});
        // Counting starts again here. The submit makes one token request to each server, then
        // Enter adds one to the second only: 2 there, still 1 here.
        server->clearRequests();
        second.clearRequests();
        LoginDialog again(applet->windows(), nullptr, true);
        submit(again, QString());
        QTRY_COMPARE(boxes.texts, QStringList{"Failed to login: Incorrect email or password"});
        QTest::keyClick(&again, Qt::Key_Return);
        QTRY_COMPARE(second.requestsTo("/api2/auth-token/").size(), 2);
        QCOMPARE(server->requestsTo("/api2/auth-token/").size(), 1);
        // The second server ends with this test, while reloginKeepsAccountsServer() reads the
        // built-in list later, so the entry must not stay in the settings.
        QSettings().remove("Login/builtinServers");
    }

    // The faked account info names another e-mail than the one used to log in. The stored account
    // must take its name from that reply.
    void storedUnderServersEmail()
    {
        server->addFault({{"path", "^/api2/account/info/$"},
                          {"status", 200},
                          {"body", R"({"email": "ann@corp.example", "name": "Ann", "total": 100, "usage": 1})"}});
        LoginDialog dialog(applet->windows(), nullptr, true);
        QSignalSpy confirmed(&dialog, &LoginDialog::confirm);
        // Has to be cleared before the submit, since the choice is stored with the account once
        // the login succeeds.
        dialog.automaticLoginBox()->setChecked(false);
        submit(dialog, url());
        QTRY_COMPARE(confirmed.size(), 1);
        const Account current = applet->accounts()->currentAccount();
        QCOMPARE(current.username, QString("ann@corp.example"));
        QVERIFY(!current.isAutomaticLogin);
        QCOMPARE(current.accountInfo.name, QString("Ann"));
    }

    // Nothing is submitted: initFromAccount() alone decides the form. A server outside the
    // built-in list ticks the enterprise box and fills in the address; the first built-in one
    // leaves the box clear.
    void reloginKeepsAccountsServer()
    {
        LoginDialog own(applet->windows(), nullptr, true);
        own.initFromAccount(Account(server->url, kUser, QString()));
        QVERIFY(own.enterpriseBox()->isChecked());
        QCOMPARE(own.serverField()->text(), url());
        QCOMPARE(own.usernameField()->text(), QString(kUser));

        LoginDialog builtin(applet->windows(), nullptr, true);
        builtin.initFromAccount(Account(QUrl(builtinServerUrls().first()), kUser, QString()));
        QVERIFY(!builtin.enterpriseBox()->isChecked());
    }

    void trustedDeviceTokenStaysWithItsServer()
    {
        TestServer other;
        allowPlainHttp(other.url);
        // The last argument is the remembered-device token, the value expected in the
        // X-DROVIK-S2FA header further down.
        Account known(server->url, kUser, "tok", 0, false, true, "trusted-device-1");
        applet->accounts()->setCurrentAccount(known);
        // Same host, another port: another server.
        LoginDialog toOther(applet->windows(), nullptr, true);
        QSignalSpy otherDone(&toOther, &LoginDialog::confirm);
        submit(toOther, other.url.toString());
        QTRY_COMPARE(otherDone.size(), 1);
        QCOMPARE(header(other.requestsTo("/api2/auth-token/").first(), "X-DROVIK-S2FA"), QString());

        // The login to the other server has changed the current account, so the known one is put
        // back before the second half.
        applet->accounts()->setCurrentAccount(known);
        LoginDialog toOwn(applet->windows(), nullptr, true);
        QSignalSpy ownDone(&toOwn, &LoginDialog::confirm);
        submit(toOwn, url());
        QTRY_COMPARE(ownDone.size(), 1);
        QCOMPARE(header(server->requestsTo("/api2/auth-token/").first(), "X-DROVIK-S2FA"), QString("trusted-device-1"));
    }
};

ZELVORA_TEST_MAIN(TestLogin)
#include "tst_login.moc"
