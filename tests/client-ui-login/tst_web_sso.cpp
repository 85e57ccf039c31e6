// Single sign-on in the web view, on a real X server (Xvfb): the sign-in
// page's address, the page drawn in the dialog (a picture of it in both
// themes goes to ui-shots/), the login cookie taken from the server's own
// host, and a cookie set by a page of another host left alone. The pages come from a
// small HTTP stand-in on 127.0.0.1 in this process.
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebEngineView>

#include "../client-ui-windows/ui-test-env.h" // distinctColours
#include "client/api/account-manager.h"
#include "client/ui/login/shib-login-dialog.h"
#include "login-test-env.h"
#include "tests/support/build-paths.h"

// Answers GET requests: /<prefix>shib-login sets the cookie given for the
// prefix or redirects to another host; every request is recorded.
class SignInPages : public QObject
{
public:
    // One newConnection signal can stand for several waiting connections, so they are taken until
    // nextPendingConnection() returns null. The sockets belong to the server object and go with it
    // at the latest.
    SignInPages()
    {
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
        // No port is given, so the system picks a free one; url() reads it back from the server.
        mServer.listen(QHostAddress::LocalHost);
    }
    // The host can be swapped while the port stays: "localhost" reaches the same server, but is
    // another host to the browser and its cookies.
    QUrl url(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("http://%1:%2/").arg(host).arg(mServer.serverPort()));
    }
    QHash<QString, QByteArray> cookies;     // path -> Set-Cookie value
    QHash<QString, QUrl> redirects;         // path -> target
    // Holds the request target as sent, including any query, whereas the two tables above are
    // looked up by path alone.
    QStringList requests;

private:
    // Treats what has arrived by the first readyRead as the whole request, which suits short GETs.
    // For "GET /evil HTTP/1.1" the second word, /evil, is the target. A redirect wins over a
    // cookie set for the same path.
    void answer(QTcpSocket *socket)
    {
        const QByteArray head = socket->readAll();
        const QList<QByteArray> words = head.left(head.indexOf('\r')).split(' ');
        // Without a second word there is no target to answer, so the data is dropped and not
        // recorded.
        if (words.size() < 2)
            return;
        const QUrl target(QString::fromUtf8(words[1]));
        requests << QString::fromUtf8(words[1]);
        QByteArray reply;
        if (redirects.contains(target.path())) {
            reply = "HTTP/1.1 302 Found\r\nLocation: " + redirects.value(target.path()).toEncoded() + "\r\n";
        } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
            if (cookies.contains(target.path()))
                reply += "Set-Cookie: " + cookies.value(target.path()) + "; Path=/\r\n";
        }
        const QByteArray body = "<html><body>Sign in</body></html>";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(reply);
        // Closes only after the waiting bytes are written, so the reply isn't cut off.
        socket->disconnectFromHost();
    }

    QTcpServer mServer;
};

// Opens ShibLoginDialog on pages served by SignInPages and looks at what the dialog draws, which
// cookies it accepts and which account it stores. The tests share one applet, so their order
// matters: the one that expects no account runs before the one that logs in.
class TestWebSso : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestApplet *applet = nullptr;
    SignInPages pages;

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        applet = new TestApplet(*env);
        // Skipping here skips the test functions as well, since they can't run without a usable
        // web view.
        if (!ShibLoginDialog::webViewUsable())
            QSKIP("no web view on this display");
    }
    void cleanupTestCase()
    {
        delete applet;
        delete env;
    }

    void signInAddress()
    {
        // The address given has a path without a closing slash and a query of its own. The path
        // must gain /shib-login, and the query must be replaced: five items, with x gone.
        const QUrl url = ShibLoginDialog::signInUrl(QUrl("https://files.example.org/files?x=1"), "pc");
        QCOMPARE(url.path(), QString("/files/shib-login"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 5);
        QCOMPARE(query.queryItemValue("shib_device_name"), QString("pc"));
        QVERIFY(!query.hasQueryItem("x"));
        QCOMPARE(ShibLoginDialog::signInUrl(QUrl("https://files.example.org"), "pc").path(), QString("/shib-login"));
    }

    void pageShowsInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pageShowsInBothThemes()
    {
        QFETCH(bool, dark);
        DrovikApplet *program = applet->applet;
        // The theme carries over from the row before, so it is toggled only when it differs from
        // the wanted one; otherwise the style sheet is just loaded.
        if (program->darkTheme() != int(dark))
            program->toggleTheme();
        else
            program->loadQss();
        // No cookie or redirect is set for /look/shib-login, so it gives a plain page and the
        // dialog stays open for its picture.
        ShibLoginDialog dialog(applet->accounts(), pages.url().resolved(QUrl("/look/")), "pc");
        dialog.resize(720, 650);
        dialog.show();
        auto *view = dialog.findChild<QWebEngineView *>();
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
        // The signal's one argument tells whether the load succeeded; a failed load ends in
        // loadFinished as well.
        QVERIFY(loaded.first().first().toBool());
        // The page is drawn: some of the view's pixels are its text's.
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(view->grab().toImage()) > 1, 10000);
        const QImage image = dialog.grab().toImage();
        QVERIFY(QDir().mkpath(QString::fromUtf8(zelvora_test_shots_dir())));
        QVERIFY(image.save((QString::fromUtf8(zelvora_test_shots_dir()) + "/sso-web-view-%1.png").arg(dark ? "dark" : "light")));
        dialog.reject();
    }

    void cookieOfAnotherHostIsIgnored()
    {
        pages.redirects.insert("/other/shib-login", pages.url("localhost").resolved(QUrl("/evil")));
        pages.cookies.insert("/evil", "drovweb_auth=mallory@example.org@stolen");
        ShibLoginDialog dialog(applet->accounts(), pages.url().resolved(QUrl("/other/")), "pc");
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(pages.requests.contains("/evil"), 20000);
        // The request for /evil is recorded before its reply is sent, so the cookie needs time to
        // reach the dialog before its absence of effect can be judged.
        QTest::qWait(1500);
        QVERIFY(!dialog.loginDone());
        QVERIFY(dialog.isVisible());
        QVERIFY(!applet->accounts()->hasAccount());
        dialog.reject();
    }

    void cookieOfTheServerLogsIn()
    {
        pages.cookies.insert("/shib-login", "drovweb_auth=\"ann@example.org@tok-1\"");
        ShibLoginDialog dialog(applet->accounts(), pages.url(), "pc");
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 20000);
        const Account account = applet->accounts()->currentAccount();
        QCOMPARE(account.username, QString("ann@example.org"));
        QCOMPARE(account.token, QString("tok-1"));
        QVERIFY(account.isShibboleth);
        // The account keeps the server's base address, not that of the sign-in page.
        QCOMPARE(account.serverUrl, pages.url());
    }
};

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and this attribute only works if set before the
    // application object is created. That is why main() is written out here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebSso test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_sso.moc"
