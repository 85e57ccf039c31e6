// The HTTP exchange under every request: what a request sends for each
// method, redirects (followed by hand, the token kept to its origin, never
// down to http), certificates the system does not trust (asked once, kept
// per server, trusted only as stored), and a reset of the connections that
// leaves running requests alone; what the services above hear of each
// reply, and a client without them.
#include <QScopeGuard>

#include "api-test-env.h"
#include "client/api/api-client.h"
#include "client/api/api-hooks.h"
#include "client/api/api-request.h"
#include "client/services/cert-trust-prompt.h"
#include "tests/support/qt-test-main.h"

namespace {

// A request that hands back the raw reply.
class RawRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    using DrovikApiRequest::DrovikApiRequest;
    // Stays 0 when the request ends in failed, because it is filled in from the reply on success.
    int status = 0;
    QByteArray body;
    // The tests read an empty text as success, for example when they choose between body and
    // error.
    QString error;
    // Set on success and on failure alike, so that finish() can wait for whichever comes first.
    bool done = false;
    // The failure handler is connected before send(), so a failure reported while send() is still
    // running is not lost. The handler must set done as well, or finish() would wait in vain on a
    // failed request.
    void start()
    {
        connect(this, &DrovikApiRequest::failed, this, [this](const ApiError &e) {
            error = e.toString();
            done = true;
        });
        send();
    }
    bool finish() { return waitFor([this] { return done; }); }
signals:
    void success();
protected slots:
    // Copies status and body out while the reply is at hand, because the tests look at them later,
    // after finish(). done is set before success() is emitted, so a slot on that signal already
    // sees a finished request.
    void requestSuccess(QNetworkReply &reply) override
    {
        status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        body = reply.readAll();
        done = true;
        emit success();
    }
};

// Takes the place of the applet's network services.
class RecordingNetwork : public ApiNetworkServices
{
public:
    // The callbacks share one list, so a test can compare their order as well as their content.
    QStringList events;
    void setUpManager(QNetworkAccessManager *) override { events << "new manager"; }
    // Refusing the retry sends a failed request on to serverUnreachable() and keeps the expected
    // list to a single attempt.
    bool shouldRetry(QNetworkReply::NetworkError error) override
    {
        events << QString("retry after %1?").arg(error);
        return false;
    }
    void serverAnswered(const QUrl &url) override { events << "answered " + url.path(); }
    void serverUnreachable(const QUrl &url, QNetworkReply::NetworkError error) override
    {
        events << QString("unreachable %1 (%2)").arg(url.path()).arg(error);
    }
};

// fromPath() returns a list. value(0) takes its first entry, or a null certificate when the list
// is empty.
QSslCertificate serverCert(const TestServer &server)
{
    return QSslCertificate::fromPath(server.folder() + "/data/cert.pem").value(0);
}

} // namespace

// The environment, server and applet are made once and shared by the test functions. Request log,
// recorded questions and prepared answer therefore carry over from one function to the next, and a
// test that depends on them has to clear or set them itself before it starts a request.
class TestApiClient : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    QString token;
    QList<CertQuestion> questions;
    // Read at the moment a question arrives, not when the asker is installed, so a test sets it
    // before starting the request.
    CertAnswer answer = CertAnswer::Reject;

    // An absolute path replaces the path of the server's address and keeps its scheme, host and
    // port.
    QUrl at(const TestServer &s, const QString &path) const { return s.url.resolved(QUrl(path)); }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
        token = server->login();
        // Stands in for the dialog: it records the question and replies within the same call, so
        // no user or event loop is needed to settle a certificate.
        CertTrustPrompt::instance()->setAsker([this](const CertQuestion &q, std::function<void(CertAnswer)> reply) {
            questions << q;
            reply(answer);
        });
    }
    // Deletes in the reverse order of creation; the applet was built on the environment, which
    // therefore goes last.
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }

    void bodies_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("sentMethod");
        QTest::addColumn<QVariantMap>("form");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("POST without parameters") << int(DrovikApiRequest::METHOD_POST) << QByteArray() << "POST"
                                                 << QVariantMap() << "application/x-www-form-urlencoded";
        // bodies() also sets a form parameter "ignored" for this row. The expected form holds just
        // a=raw, so the raw body replaces the form parameters instead of being joined with them.
        QTest::newRow("PUT with a raw body") << int(DrovikApiRequest::METHOD_PUT) << QByteArray("a=raw") << "PUT"
                                             << QVariantMap{{"a", "raw"}} << "application/x-www-form-urlencoded";
        QTest::newRow("DELETE") << int(DrovikApiRequest::METHOD_DELETE) << QByteArray() << "DELETE"
                                << QVariantMap() << "";
        // The row hands the request the body "x=1", yet the server must see neither a form nor a
        // content type.
        QTest::newRow("GET never sends a body") << int(DrovikApiRequest::METHOD_GET) << QByteArray("x=1") << "GET"
                                                << QVariantMap() << "";
    }
    void bodies()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, method);
        server->clearRequests();
        // The address arrives with a query of its own, to and old. Setting a parameter on the
        // request replaces that whole query, which is why "old" must be missing from what the
        // server logged.
        RawRequest request(at(*server, "/redirect/0/?to=/api2/ping/&old=1"), DrovikApiRequest::Method(method), token);
        request.setUrlParam("to", "/api2/ping/");
        QFETCH(QString, sentMethod);
        if (sentMethod == "PUT")
            request.setFormParam("ignored", "1");
        if (!raw.isEmpty())
            request.setRequestBody(raw);
        request.start();
        QVERIFY(request.finish());
        const auto requests = server->requests();
        QVERIFY2(!requests.isEmpty(), "the server logged no request");
        // The address is a redirect, so the log may hold a second entry for its target. The first
        // one shows the request as it was built.
        const QJsonObject sent = requests.first();
        QCOMPARE(sent["method"].toString(), sentMethod);
        QCOMPARE(sent["query"].toObject().toVariantMap(), QVariantMap({{"to", "/api2/ping/"}})); // "old" is gone
        QFETCH(QString, contentType);
        QCOMPARE(sent["headers"]["Content-Type"].toString(), contentType);
        QFETCH(QVariantMap, form);
        QCOMPARE(sent["form"].toObject().toVariantMap(), form);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("outcome");
        // The server counts down 3, 2, 1, 0 and then sends the client to ping: four redirects,
        // five requests.
        QTest::newRow("four relative hops are followed") << "/redirect/3/?to=/api2/ping/" << 5 << "\"pong\"";
        // Counting from 4 takes five redirects. The client stops after the fifth request, so ping
        // is not reached and the last redirect reply is reported as a parse error.
        QTest::newRow("the fifth fails") << "/redirect/4/?to=/api2/ping/" << 5 << "Parse json Error";
    }
    void redirects()
    {
        server->clearRequests();
        QFETCH(QString, path);
        RawRequest request(at(*server, path), DrovikApiRequest::METHOD_GET, token);
        request.start();
        QVERIFY(request.finish());
        QFETCH(QString, outcome);
        // The outcome column holds either the body or the error text, whichever the request ended
        // with.
        QCOMPARE(request.error.isEmpty() ? QString(request.body) : request.error, outcome);
        const QList<QJsonObject> log = server->requests();
        QFETCH(int, requests);
        QCOMPARE(log.size(), requests);
        for (const QJsonObject &sent : log)
            QCOMPARE(sent["headers"]["Authorization"].toString(), "Token " + token);
    }

    void crossOriginHopDropsCredentials()
    {
        server->clearRequests();
        QUrl other = server->url;
        // The same server answers under both names, so one log shows both hops, while the changed
        // host makes the second a different origin.
        other.setHost("localhost");
        RawRequest request(at(*server, "/redirect/0/"), DrovikApiRequest::METHOD_GET, token);
        request.setUrlParam("to", other.resolved(QUrl("/api2/ping/")).toString());
        request.setHeader("X-DROVIK-S2FA", "trusted");
        request.start();
        QVERIFY(request.finish());
        QCOMPARE(request.status, 200);
        const QList<QJsonObject> log = server->requests();
        QCOMPARE(log.size(), 2);
        // QJsonObject returns its keys sorted by character code, capitals before small letters, so
        // "X-DROVIK-S2FA" comes before "X-Drovik-Client-Version".
        QCOMPARE(log[0]["headers"].toObject().keys(),
                 QStringList({"Authorization", "X-DROVIK-S2FA", "X-Drovik-Client-Version"}));
        QCOMPARE(log[1]["headers"].toObject().keys(), QStringList{"X-Drovik-Client-Version"});
    }

    void postToAnotherFileIsNotFollowed()
    {
        server->clearRequests();
        RawRequest request(at(*server, "/redirect/0/"), DrovikApiRequest::METHOD_POST, token);
        request.setUrlParam("p", "/a");
        // The redirect points to another p (/b) than the one posted to (/a). The 302 is then
        // handed over as the result, and the single log entry shows that nothing was sent to the
        // new place.
        request.setUrlParam("to", "/api2/repos/x/file/?p=/b");
        request.start();
        QVERIFY(request.finish());
        QCOMPARE(request.status, 302);
        QCOMPARE(server->requests().size(), 1);
    }

    void newCertificateIsAskedForOnceAndKept()
    {
        TestServer tls({"--tls"});
        QVERIFY(tls.url.scheme() == "https");
        questions.clear();
        answer = CertAnswer::AcceptAndRemember;
        // Three requests meet the new certificate at once: one question.
        QList<RawRequest *> requests;
        // The three are started before any is waited for, so they are under way together when the
        // certificate question comes up.
        for (int i = 0; i < 3; ++i) {
            requests << new RawRequest(at(tls, "/api2/ping/"), DrovikApiRequest::METHOD_GET);
            requests.last()->start();
        }
        for (RawRequest *request : requests) {
            QVERIFY(request->finish());
            QCOMPARE(request->body, QByteArray("\"pong\""));
        }
        qDeleteAll(requests);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].previous.isNull());
        QCOMPARE(applet->applet->certsManager()->getCertificate(tls.url), serverCert(tls));

        // The file the daemon reads: the key, and Base64 of the PEM text.
        CertsManager reloaded(applet->applet->prompts());
        // A second manager that reads the data folder afresh shows that the certificate reached
        // the disk and not just the first manager's memory.
        QCOMPARE(reloaded.start(env->dataDir), 0);
        QCOMPARE(reloaded.getCertificate(tls.url), serverCert(tls));

        RawRequest again(at(tls, "/api2/ping/"), DrovikApiRequest::METHOD_GET);
        again.start();
        QVERIFY(again.finish());
        QCOMPARE(again.status, 200);
        QCOMPARE(questions.size(), 1);
    }

    void certificateChecks_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("stored"); // whose certificate is kept for the key
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("ok");
        // Accepting for the session lets the request pass but leaves the store alone: the last
        // check in certificateChecks() still finds the other server's certificate.
        QTest::newRow("changed certificate, accepted") << "127.0.0.1" << "other" << int(CertAnswer::AcceptForSession)
                                                       << 1 << true;
        QTest::newRow("changed certificate, refused") << "127.0.0.1" << "other" << int(CertAnswer::Reject) << 1
                                                      << false;
        QTest::newRow("new certificate, refused") << "127.0.0.1" << "" << int(CertAnswer::Reject) << 1 << false;
        // The right certificate is stored under "localhost", but it was issued for another name.
        // The request must fail without a question, even though the prepared answer would accept.
        QTest::newRow("stored certificate for another name")
            << "localhost" << "own" << int(CertAnswer::AcceptAndRemember) << 0 << false;
    }
    void certificateChecks()
    {
        TestServer tls({"--tls"});
        TestServer other({"--tls"});
        QUrl url = at(tls, "/api2/ping/");
        QFETCH(QString, host);
        // The host is changed before the certificate is saved, so that it is stored for the same
        // address the request will use.
        url.setHost(host);
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            applet->applet->certsManager()->saveCertificate(url, serverCert(stored == "own" ? tls : other));
        questions.clear();
        QFETCH(int, reply);
        answer = CertAnswer(reply);
        RawRequest request(url, DrovikApiRequest::METHOD_GET);
        request.start();
        QVERIFY(request.finish());
        QFETCH(int, asked);
        QCOMPARE(questions.size(), asked);
        if (!questions.isEmpty())
            QCOMPARE(questions[0].previous, stored.isEmpty() ? QSslCertificate() : serverCert(other));
        QFETCH(bool, ok);
        QCOMPARE(request.error.isEmpty(), ok);
        if (stored == "other")
            QCOMPARE(applet->applet->certsManager()->getCertificate(url), serverCert(other));
    }

    void noDowngradeToHttp()
    {
        TestServer tls({"--tls"});
        // Accepting the certificate gets the request past the TLS step, so the failure can come
        // from the redirect. The empty log of the plain server then shows that it was refused
        // before anything went out over http.
        answer = CertAnswer::AcceptAndRemember;
        server->clearRequests();
        RawRequest request(at(tls, "/redirect/0/"), DrovikApiRequest::METHOD_GET, token);
        request.setUrlParam("to", at(*server, "/api2/ping/").toString());
        request.start();
        QVERIFY(request.finish());
        QVERIFY(request.error.startsWith("Network Error"));
        QVERIFY(server->requests().isEmpty());
    }

    void resetLeavesRunningRequestsAlone()
    {
        server->addFault({{"path", "/api2/account/info/"}, {"delay", 1.0}, {"times", 1}});
        RawRequest slow(at(*server, "/api2/account/info/"), DrovikApiRequest::METHOD_GET, token);
        slow.start();
        // Gives the slow request time to reach the server, so that the reset falls while its
        // delayed reply is still outstanding.
        QTest::qWait(200);
        DrovikApiClient::resetNetworkAccessManager();
        RawRequest fresh(at(*server, "/api2/ping/"), DrovikApiRequest::METHOD_GET);
        fresh.start();
        QVERIFY(fresh.finish());
        QVERIFY(slow.finish());
        QCOMPARE(slow.error, QString());
        QCOMPARE(slow.status, 200);
        server->clearFaults();
    }

    // Any status is an answer; only a failure to connect counts against the
    // server, after the retry was refused.
    void networkServicesHearOfEachReply()
    {
        RecordingNetwork network;
        const ApiHooks saved = apiHooks();
        // Runs when the function is left, also by a failing check. It is declared after network
        // and so is destroyed first, which means the hooks do not keep a pointer to a dead object.
        const auto restore = qScopeGuard([&] { apiHooks() = saved; });
        apiHooks().network = &network;
        // Forces the next request to create its manager while the recorder is installed; without
        // it "new manager" would not be recorded.
        DrovikApiClient::resetNetworkAccessManager();
        QUrl closed = server->url;
        // Nothing is expected to listen on port 1, so the connection is refused at once.
        closed.setPort(1);
        for (const QUrl &url : {at(*server, "/api2/ping/"), at(*server, "/api2/no-such-path/"),
                                closed.resolved(QUrl("/api2/ping/"))}) {
            RawRequest request(url, DrovikApiRequest::METHOD_GET);
            request.start();
            QVERIFY(request.finish());
        }
        const int refused = QNetworkReply::ConnectionRefusedError;
        // The unknown path still counts as answered. ConnectionRefusedError is 1, so the last two
        // entries read "retry after 1?" and "unreachable /api2/ping/ (1)".
        QCOMPARE(network.events, QStringList({"new manager", "answered /api2/ping/", "answered /api2/no-such-path/",
                                              QString("retry after %1?").arg(refused),
                                              QString("unreachable /api2/ping/ (%1)").arg(refused)}));
    }

    // Without the applet's certificate question a certificate the system
    // does not trust never passes, and no one is asked.
    void untrustedCertificateRefusedWithoutTheQuestion()
    {
        TestServer tls({"--tls"});
        questions.clear();
        // The prepared answer would let the request pass, so its failure shows that the question
        // was not put at all.
        answer = CertAnswer::AcceptAndRemember;
        const ApiHooks saved = apiHooks();
        const auto restore = qScopeGuard([&] { apiHooks() = saved; });
        resetApiHooks();
        RawRequest request(at(tls, "/api2/ping/"), DrovikApiRequest::METHOD_GET);
        request.start();
        QVERIFY(request.finish());
        QVERIFY2(request.error.startsWith("Network Error"), qPrintable(request.error));
        QVERIFY(questions.isEmpty());
    }

    void deletedRequestSignalsNothing()
    {
        server->addFault({{"path", "/api2/ping/"}, {"delay", 0.5}, {"times", 1}});
        auto *request = new RawRequest(at(*server, "/api2/ping/"), DrovikApiRequest::METHOD_GET);
        bool signalled = false;
        connect(request, &RawRequest::success, this, [&] { signalled = true; });
        // Deleting a running request must not surface as a failure either, so both signals are
        // watched.
        connect(request, &DrovikApiRequest::failed, this, [&] { signalled = true; });
        request->send();
        delete request;
        // Waits beyond the delayed reply, so a late signal would have had time to arrive.
        QTest::qWait(800);
        QVERIFY(!signalled);
        server->clearFaults();
    }
};

ZELVORA_TEST_MAIN(TestApiClient)
#include "tst_api_client.moc"
