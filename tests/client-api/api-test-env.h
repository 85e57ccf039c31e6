#pragma once
// What the account and server API tests share: a private home and runtime
// directory, the stand-in server on 127.0.0.1 with its admin API and request
// log, an applet object over temporary directories, and a closer for the
// modal boxes the code under test opens.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <sqlite3.h>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/services/certs-manager.h"
#include "tests/support/fake-keyring.h"
#include "tests/support/private-home.h"

inline const char kUser[] = "alice@example.org";
inline const char kPassword[] = "secret";

class ApiTestEnv : public PrivateHome
{
public:
    ApiTestEnv()
    {
        configDir = path(QStringLiteral("config"));
        dataDir = path(QStringLiteral("data"));
        QDir().mkpath(configDir + QStringLiteral("/logs"));
        QDir().mkpath(dataDir);
    }

    QString configDir;
    QString dataDir;
};

// One server process; its state lives in a temporary folder.
class TestServer
{
public:
    explicit TestServer(const QStringList &extra = {})
    {
        QStringList args{qEnvironmentVariable("ZELVORA_TESTSERVER"), QStringLiteral("--data"),
                         mDir.filePath(QStringLiteral("data")), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--user"), QStringLiteral("%1:%2").arg(kUser, kPassword)};
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.setStandardErrorFile(mDir.filePath(QStringLiteral("server.log")));
        mProcess.start(qEnvironmentVariable("ZELVORA_PYTHON", QStringLiteral("/usr/bin/python3")), args + extra);
        url = QUrl(QString::fromUtf8(readLine()));
        adminToken = QString::fromUtf8(readLine()).section(QLatin1Char(' '), 1);
    }
    ~TestServer()
    {
        mProcess.terminate();
        mProcess.waitForFinished(10000);
    }

    // One exchange with the server, waited for (tests only).
    QByteArray call(const QByteArray &method, const QUrl &target, const QByteArray &body = {},
                    const QHash<QByteArray, QByteArray> &headers = {}, int *status = nullptr)
    {
        QNetworkRequest request(target);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            request.setRawHeader(it.key(), it.value());
        QNetworkReply *reply = mNam.sendCustomRequest(request, method, body);
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        reply->deleteLater();
        return data;
    }

    QJsonValue admin(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        int status = 0;
        const QByteArray data = call(method, url.resolved(QUrl(QStringLiteral("/_admin/") + path)),
                                     QJsonDocument(body).toJson(QJsonDocument::Compact),
                                     {{"X-Admin-Token", adminToken.toUtf8()}, {"Content-Type", "application/json"}},
                                     &status);
        if (status != 200)
            qWarning("admin %s %s: %d %s", method.constData(), qUtf8Printable(path), status, data.constData());
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    // Every request the server received since the last clear, in order.
    QList<QJsonObject> requests()
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : admin("GET", QStringLiteral("requests")).toObject().value("requests").toArray())
            out << v.toObject();
        return out;
    }
    QList<QJsonObject> requestsTo(const QString &path)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : requests())
            if (r.value("path").toString() == path)
                out << r;
        return out;
    }
    void clearRequests() { admin("DELETE", QStringLiteral("requests")); }
    void addFault(const QJsonObject &fault) { admin("POST", QStringLiteral("faults"), fault); }
    void clearFaults() { admin("DELETE", QStringLiteral("faults")); }

    // The API token of a password login.
    QString login(const QString &email = QString::fromLatin1(kUser),
                  const QString &password = QString::fromLatin1(kPassword))
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("username"), email);
        form.addQueryItem(QStringLiteral("password"), password);
        const QByteArray data = call("POST", url.resolved(QUrl(QStringLiteral("/api2/auth-token/"))),
                                     form.query(QUrl::FullyEncoded).toUtf8(),
                                     {{"Content-Type", "application/x-www-form-urlencoded"}});
        return QJsonDocument::fromJson(data).object().value("token").toString();
    }

    QString newLibrary(const QString &name, const QString &owner = QString::fromLatin1(kUser))
    {
        return admin("POST", QStringLiteral("libraries"), {{"owner", owner}, {"name", name}})
            .toObject()
            .value("repo_id")
            .toString();
    }

    QString folder() const { return mDir.path(); }

    QUrl url;
    QString adminToken;

private:
    // A line of the server's start-up output; a loaded machine may take a
    // while to start Python, so the wait is long and counts idle time only
    // until the deadline.
    QByteArray readLine()
    {
        QDeadlineTimer deadline(120000);
        while (!mProcess.canReadLine() && !deadline.hasExpired() &&
               mProcess.state() != QProcess::NotRunning)
            mProcess.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 5000)));
        return mProcess.readLine().trimmed();
    }

    QTemporaryDir mDir;
    QProcess mProcess;
    QNetworkAccessManager mNam;
};

// One statement on the file, from a connection of the test's own.
inline QStringList query(const QString &db, const QString &sql)
{
    sqlite3 *handle = nullptr;
    sqlite3_open(db.toUtf8().constData(), &handle);
    sqlite3_exec(handle, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    QStringList rows;
    sqlite3_exec(
        handle, sql.toUtf8().constData(),
        [](void *out, int n, char **values, char **) {
            QStringList row;
            for (int i = 0; i < n; ++i)
                row << QString::fromUtf8(values[i] ? values[i] : "NULL");
            static_cast<QStringList *>(out)->append(row.join('|'));
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(handle);
    return rows;
}

// gApplet over the environment's directories, its account store and
// certificate store started; fatal errors are recorded, not shown. Without
// a keyring (by default) the tokens stay in accounts.db, as the tests read.
class TestApplet
{
public:
    explicit TestApplet(const ApiTestEnv &env, std::unique_ptr<SecretBackend> secrets = noKeyringBackend())
    {
        applet = new DrovikApplet(nullptr, std::move(secrets));
        gApplet = applet;
        applet->setDirectories(env.configDir, env.dataDir);
        applet->setFatalErrorHandler([this](const QString &text) { fatal << text; });
        applet->accountManager()->start(env.dataDir);
        applet->certsManager()->start(env.dataDir);
    }
    ~TestApplet()
    {
        delete applet;
        gApplet = nullptr;
    }
    AccountManager *accounts() const { return applet->accountManager(); }
    // What the applet hands its windows.
    const WindowServices &windows() const { return applet->windowServices(); }

    DrovikApplet *applet;
    QStringList fatal;
};

// One server, applet and account for all the cases of a test class
// (derived from QObject first, then from this): setUpServer() in
// initTestCase, tearDownServer() in cleanupTestCase. `account` is the test
// user's on the server, signed in with the password.
class ServerTestCase
{
protected:
    bool setUpServer()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        if (!server->url.isValid())
            return false;
        applet = new TestApplet(*env);
        account = Account(server->url, QString::fromLatin1(kUser), server->login());
        return true;
    }
    void tearDownServer()
    {
        delete applet;
        delete server;
        delete env;
    }

    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    Account account;
};

// Closes every modal box shortly after it opens, keeping its text.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (auto *message = qobject_cast<QMessageBox *>(box))
                texts << message->text();
            else
                texts << box->objectName();
            box->close();
        });
        mTimer.start(20);
    }
    QStringList texts;

private:
    QTimer mTimer;
};

// Waits until the condition holds (or the time is up).
template <typename F> bool waitFor(F condition, int msec = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > msec)
            return false;
        QTest::qWait(10);
    }
    return true;
}
