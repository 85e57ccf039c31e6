// Request benchmark of the API layer against the stand-in server.
//
// Starts testserver/zelvora-testserver on 127.0.0.1 (plain http, one user
// with three libraries), logs in, then sends 1,000 small requests one after
// the other (each sent when the previous one answered) and 1,000 at once,
// alternating the library list (GET api2/repos/) and the account
// information (GET api2/account/info/). Each request goes through the full
// request class: headers, reply parsing into records, the outcome signal.
// Prints requests per second of both runs and the process's peak resident
// memory (getrusage ru_maxrss), which includes Qt's own start-up.
//
//   cmake --build build --target requests-bench
//   QT_QPA_PLATFORM=offscreen build/bench/requests-bench [path/to/zelvora-testserver]
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "client/api/requests-account.h"
#include "client/api/requests-repos.h"

namespace {

constexpr int kRequests = 1000;

DrovikApiRequest *makeRequest(const Account &account, int i, const std::function<void()> &done)
{
    DrovikApiRequest *request;
    if (i % 2 == 0) {
        auto *list = new ListReposRequest(account);
        QObject::connect(list, &ListReposRequest::success, list, [list, done] {
            list->deleteLater();
            done();
        });
        request = list;
    } else {
        auto *info = new FetchAccountInfoRequest(account);
        QObject::connect(info, &FetchAccountInfoRequest::success, info, [info, done] {
            info->deleteLater();
            done();
        });
        request = info;
    }
    QObject::connect(request, &DrovikApiRequest::failed, request, [request](const ApiError &e) {
        fprintf(stderr, "request failed: %s\n", qUtf8Printable(e.toString()));
        request->deleteLater();
        QCoreApplication::exit(1);
    });
    return request;
}

class Run
{
public:
    Run(const Account &account, bool concurrent) : mAccount(account), mConcurrent(concurrent) {}

    double requestsPerSecond()
    {
        mTimer.start();
        if (mConcurrent) {
            for (int i = 0; i < kRequests; ++i)
                makeRequest(mAccount, i, [this] { finished(); })->send();
        } else {
            sendNext();
        }
        if (QCoreApplication::exec() != 0)
            return -1;
        return kRequests * 1000.0 / double(mTimer.elapsed());
    }

private:
    void sendNext() { makeRequest(mAccount, mSent++, [this] { finished(); })->send(); }
    void finished()
    {
        if (++mDone == kRequests)
            QCoreApplication::exit(0);
        else if (!mConcurrent)
            sendNext();
    }

    Account mAccount;
    bool mConcurrent;
    int mSent = 0;
    int mDone = 0;
    QElapsedTimer mTimer;
};

QString login(const QUrl &server)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(server.resolved(QUrl("/api2/auth-token/")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = nam.post(request, "username=bench%40example.org&password=pw");
    QObject::connect(reply, &QNetworkReply::finished, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return QJsonDocument::fromJson(reply->readAll()).object().value("token").toString();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString launcher = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(ZELVORA_SOURCE_DIR "/testserver/zelvora-testserver");
    QTemporaryDir data;
    QProcess server;
    server.start("/usr/bin/python3", {launcher, "--data", data.filePath("server"), "--port", "0", "--user",
                                      "bench@example.org:pw", "--library", "One", "--library", "Two",
                                      "--library", "Three"});
    if (!server.waitForReadyRead(30000)) {
        fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    const QUrl url(QString::fromUtf8(server.readLine().trimmed()));
    const Account account(url, "bench@example.org", login(url));
    if (!account.isValid()) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    const double sequential = Run(account, false).requestsPerSecond();
    const double concurrent = Run(account, true).requestsPerSecond();
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    printf("sequential: %d requests, %.0f requests/s\n", kRequests, sequential);
    printf("concurrent: %d requests, %.0f requests/s\n", kRequests, concurrent);
    printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    server.terminate();
    server.waitForFinished(10000);
    return sequential > 0 && concurrent > 0 ? 0 : 1;
}
