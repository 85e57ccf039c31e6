// Cloud file browser benchmark against the stand-in server on 127.0.0.1.
//
// Starts testserver/zelvora-testserver (plain http, one user) and then:
// 1. Listings: for 1,000, 10,000 and 100,000 empty files in one folder
//    (committed through the admin seed call), sends the folder listing
//    request the browser sends and waits for its list of entries. Prints
//    the time from sending to the list, and the longest stretch the GUI
//    thread did not run its event loop meanwhile (a 1 ms timer measures the
//    gaps), which is what a user would feel as a frozen window.
// 2. Transfers of one 1 GiB file of random bytes: the browser's upload
//    (new file, so 1 MiB chunks with Content-Range, one request each), its
//    upload of a replacement (never chunked: one request) and its download (saved
//    beside, written to a temporary file and renamed), each timed and with
//    the process's peak resident memory during that transfer alone
//    (VmHWM after resetting it through /proc/self/clear_refs) and how far
//    it rose over the memory in use when the transfer began (VmRSS). Then curl
//    moves the same bytes through the same kind of links (one multipart
//    POST, one GET) for comparison; its peak memory is curl's own, as
//    /usr/bin/time reports it. Both downloads are checked
//    to be the uploaded bytes (SHA-256).
// The numbers include the Python server's own cost, the same for both
// clients. Needs about 4 GiB free in the temporary folder.
//
//   cmake --build build --target filebrowser-bench
//   QT_QPA_PLATFORM=offscreen build/bench/filebrowser-bench [path/to/zelvora-testserver]
// ZELVORA_BENCH_PART=listings or =transfers runs one half only.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "client/api/requests-dirents.h"
#include "client/api/requests-transfer-links.h"
#include "random-file.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"

namespace {

constexpr qint64 kBigSize = qint64(1) << 30;

QUrl gServer;
QString gAdminToken;

QByteArray call(const QByteArray &method, const QUrl &url, const QByteArray &body,
                const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    request.setTransferTimeout(600000);
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray data = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        fprintf(stderr, "%s %s: %s\n", method.constData(), qUtf8Printable(url.path()),
                qUtf8Printable(reply->errorString()));
    delete reply;
    return data;
}

QJsonObject admin(const QString &path, const QJsonObject &body)
{
    return QJsonDocument::fromJson(call("POST", gServer.resolved(QUrl("/_admin/" + path)),
                                        QJsonDocument(body).toJson(),
                                        {{"X-Admin-Token", gAdminToken.toUtf8()},
                                         {"Content-Type", "application/json"}}))
        .object();
}

QString login()
{
    const QByteArray reply = call("POST", gServer.resolved(QUrl("/api2/auth-token/")),
                                  "username=bench%40example.org&password=pw",
                                  {{"Content-Type", "application/x-www-form-urlencoded"}});
    return QJsonDocument::fromJson(reply).object().value("token").toString();
}

// Runs the event loop until `done` is called; the longest gap between two
// turns of a 1 ms timer goes to *stall (milliseconds).
void runUntil(const std::function<void(std::function<void()>)> &start, qint64 *stall = nullptr)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    tick.start();
    start([&loop] { loop.quit(); });
    loop.exec();
    if (stall)
        *stall = qMax(longest, clock.elapsed() - last);
}

QString transferLink(TransferLinkRequest *request)
{
    QString link;
    runUntil([&](std::function<void()> done) {
        QObject::connect(request, &TransferLinkRequest::success, [&, done](const QString &url) {
            link = url;
            done();
        });
        QObject::connect(request, &DrovikApiRequest::failed, [done](const ApiError &e) {
            fprintf(stderr, "link request failed: %s\n", qUtf8Printable(e.toString()));
            done();
        });
        request->send();
    });
    request->deleteLater();
    return link;
}

double statusMiB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double gStartMiB = 0;

// Peak resident memory from here on; the memory in use now is remembered
// so that the growth during the transfer can be shown.
void resetPeakMemory()
{
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    gStartMiB = statusMiB("VmRSS:");
}

double peakMemoryMiB()
{
    return statusMiB("VmHWM:");
}

// Runs curl under /usr/bin/time, which reports curl's own peak memory
// (a child's count would start from this process's size at the fork).
int curl(const QStringList &args, double *peakMiB)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("rss");
    const int rc = QProcess::execute("/usr/bin/time", QStringList{"-f", "%M", "-o", report, "curl"} + args);
    QFile file(report);
    *peakMiB = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() / 1024.0 : -1;
    return rc;
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

void benchListing(const Account &account, const QTemporaryDir &dir, int count)
{
    const QString repo = admin("libraries", {{"owner", "bench@example.org"}, {"name", QString::number(count)}})
                             .value("repo_id")
                             .toString();
    const QString folder = dir.filePath("listing-" + QString::number(count));
    QDir().mkpath(folder + "/folder");
    for (int i = 0; i < count; ++i) {
        QFile file(QString("%1/folder/file-%2.txt").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
    }
    admin("libraries/" + repo + "/seed", {{"folder", folder}});
    QDir(folder).removeRecursively();

    qint64 entries = -1, stall = 0;
    QElapsedTimer timer;
    timer.start();
    runUntil(
        [&](std::function<void()> done) {
            auto *request = new GetDirentsRequest(account, repo, "/folder");
            QObject::connect(request, &GetDirentsRequest::success,
                             [&, done, request](bool, const QList<DrovDirent> &dirents) {
                                 entries = dirents.size();
                                 request->deleteLater();
                                 done();
                             });
            QObject::connect(request, &GetDirentsRequest::listingFailed, [done](const ApiError &e) {
                fprintf(stderr, "listing failed: %s\n", qUtf8Printable(e.toString()));
                done();
            });
            request->send();
        },
        &stall);
    printf("listing %7d entries: %6lld ms to the entry list (%lld received), longest GUI stall %lld ms\n", count,
           timer.elapsed(), entries, stall);
}

bool runTask(FileNetworkTask *task)
{
    bool ok = false;
    runUntil([&](std::function<void()> done) {
        QObject::connect(task, &FileNetworkTask::finished, [&, done](bool success) {
            ok = success;
            if (!success)
                fprintf(stderr, "transfer failed: %d %s\n", task->httpErrorCode(), qUtf8Printable(task->errorString()));
            done();
        });
        task->start();
    });
    return ok;
}

double seconds(const QElapsedTimer &timer)
{
    return timer.elapsed() / 1000.0;
}

void row(const char *what, double secs, double peak, double start = 0)
{
    printf("%-34s %7.1f s %8.0f MiB/s   peak RSS %7.1f MiB", what, secs, kBigSize / 1048576.0 / secs, peak);
    if (start > 0)
        printf(" (%+.1f MiB over the %.1f MiB in use before)", peak - start, start);
    printf("\n");
}

int benchTransfers(const Account &account, const QTemporaryDir &dir)
{
    const QString repo =
        admin("libraries", {{"owner", "bench@example.org"}, {"name", "Transfers"}}).value("repo_id").toString();
    const QString big = dir.filePath("big.bin");
    if (!writeRandomFile(big, kBigSize, 7)) {
        fprintf(stderr, "cannot write %s\n", qUtf8Printable(big));
        return 1;
    }
    const QByteArray hash = sha256(big);

    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    auto *upload = new FileUploadTask(account, repo, "/", big, QString(), "big.bin", true, false);
    const bool uploaded = runTask(upload);
    row("client upload (1 MiB chunks)", seconds(timer), peakMemoryMiB(), gStartMiB);

    // A replacement is never chunked: one request, as curl sends it.
    resetPeakMemory();
    timer.restart();
    auto *replace = new FileUploadTask(account, repo, "/", big, QString(), "big.bin", false, false);
    const bool replaced = runTask(replace);
    row("client upload (replacement, one)", seconds(timer), peakMemoryMiB(), gStartMiB);

    const QString got = dir.filePath("client-download.bin");
    resetPeakMemory();
    timer.restart();
    auto *download = new FileDownloadTask(account, repo, "/big.bin", got, true, false);
    const bool downloaded = runTask(download);
    row("client download", seconds(timer), peakMemoryMiB(), gStartMiB);
    const bool clientSame = sha256(got) == hash;
    QFile::remove(got);

    const QString uploadLink = transferLink(new GetFileUploadLinkRequest(account, repo, "/", true));
    timer.restart();
    double curlPeak = 0;
    const int upRc = curl({"-sS", "-o", "/dev/null", "-F", "parent_dir=/", "-F", "file=@" + big + ";filename=curl.bin",
                           uploadLink},
                          &curlPeak);
    row("curl upload (one request)", seconds(timer), curlPeak);

    const QString curlGot = dir.filePath("curl-download.bin");
    const QString downloadLink = transferLink(new GetFileDownloadLinkRequest(account, repo, "/curl.bin"));
    timer.restart();
    const int downRc = curl({"-sS", "-o", curlGot, downloadLink}, &curlPeak);
    row("curl download", seconds(timer), curlPeak);
    const bool curlSame = sha256(curlGot) == hash;

    printf("bytes arrived whole: client %s, curl %s\n", clientSame ? "yes" : "NO", curlSame ? "yes" : "NO");
    return uploaded && replaced && downloaded && clientSame && curlSame && upRc == 0 && downRc == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString launcher = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(ZELVORA_SOURCE_DIR "/testserver/zelvora-testserver");
    QTemporaryDir data;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("/usr/bin/python3", {launcher, "--data", data.filePath("server"), "--port", "0", "--user",
                                      "bench@example.org:pw"});
    QStringList lines;
    while (lines.size() < 2) {
        if (server.canReadLine())
            lines << QString::fromUtf8(server.readLine().trimmed());
        else if (!server.waitForReadyRead(30000)) {
            fprintf(stderr, "the test server did not start\n");
            return 1;
        }
    }
    gServer = QUrl(lines[0]);
    gAdminToken = lines[1].section(' ', 1);
    const Account account(gServer, "bench@example.org", login());
    if (!account.isValid()) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    // ZELVORA_BENCH_PART=listings or transfers runs one half only.
    const QByteArray part = qgetenv("ZELVORA_BENCH_PART");
    if (part != "transfers")
        for (int count : {1000, 10000, 100000})
            benchListing(account, data, count);
    if (part == "listings") {
        server.terminate();
        server.waitForFinished(10000);
        return 0;
    }
    const int rc = benchTransfers(account, data);
    server.terminate();
    server.waitForFinished(10000);
    return rc;
}
