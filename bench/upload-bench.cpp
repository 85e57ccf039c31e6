// Upload speed of the cloud file browser beside curl, against the stand-in
// server (testserver/, plain http on 127.0.0.1).
//
//   upload-bench [--size-mb N] [--rounds N]      (defaults: 1024 MiB, 3)
//
// One file of N MiB of random bytes is uploaded into one library: once by
// curl, not timed, so that every timed run finds the server already holding
// its blocks (the server still reads, hashes and records the whole file
// each time, but the first upload alone would write them); then, in each
// round, by five clients one after the other, the order turned by one each
// round (in a fixed order the first run of each round cost the stand-in up
// to 1.5 CPU seconds more than the same requests sent later in the round):
//   - "browser, chunked": FileUploadTask of a new file, the path of the
//     browser's upload button (above 100 MiB it asks the server for the
//     bytes it holds, then sends chunks with a Content-Range, 1 MiB first,
//     doubling up to 64 MiB while each goes within 2 s);
//   - "curl, chunked": one curl process sending the same requests as the
//     browser on a fast link: the same chunk sizes (cut from the file into
//     files of their own before the rounds, not timed), the same
//     Content-Range and Content-Disposition headers and form fields, one
//     POST per chunk to an upload link, chained with --next;
//   - "curl, new file": one multipart POST of the whole file to an upload
//     link (the same route, not chunked);
//   - "browser, single": FileUploadTask replacing the file, which is never
//     chunked: one multipart POST to an update link;
//   - "curl, replacement": one multipart POST to an update link (the same
//     route as the single upload).
// Each time runs from the start of the task (for the browser: its link and
// uploaded-bytes requests included) or of curl (its link fetched before)
// until the server's answer to the last request, which comes after the
// server has stored the whole file. It prints every run, then the median of
// each client over the rounds with its ratio to curl on the same requests
// (chunked) or route (single), and the CPU seconds of the client side (this
// process, all its threads, or curl) and of the stand-in server during the
// run: a server near one CPU second per wall second is the floor of the
// comparison.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "api-test-env.h"
#include "client/api/requests-transfer-links.h"
#include "random-file.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/reliable-post-file-task.h"

namespace {

struct Run {
    double wall = 0;   // seconds
    double client = 0; // CPU seconds of the uploading side
    double server = 0; // CPU seconds of the stand-in
    bool ok = false;
};

struct Client {
    const char *name;
    const char *baseline; // the curl client on the same route, or null
    std::function<Run()> upload;
    QList<Run> runs;
};

double processCpu(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The stand-in is the python process whose command line names its folder.
qint64 serverPid(const QString &folder)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile cmdline(dir + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(folder.toUtf8()))
            return it.fileName().toLongLong();
    }
    return -1;
}

double serverCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Fields 14 and 15 (user, system ticks) follow the ")" of the name.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs `body` and fills in its wall time and the server's CPU time. A
// pause first lets the stand-in finish what the run before left to its
// worker threads (freeing the staged file), which is not this run's cost.
Run measure(qint64 server, int cpuWho, const std::function<bool()> &body)
{
    QTest::qWait(1000);
    Run run;
    const double serverBefore = serverCpu(server), clientBefore = processCpu(cpuWho);
    QElapsedTimer clock;
    clock.start();
    run.ok = body();
    run.wall = clock.nsecsElapsed() / 1e9;
    run.client = processCpu(cpuWho) - clientBefore;
    run.server = serverCpu(server) - serverBefore;
    return run;
}

bool runTask(FileNetworkTask *task)
{
    task->setAutoDelete(false);
    QSignalSpy finished(task, &FileNetworkTask::finished);
    task->start();
    const bool ok = (!finished.isEmpty() || finished.wait(3600000)) && finished.first().first().toBool();
    if (!ok)
        fprintf(stderr, "upload failed: %d %s\n", task->httpErrorCode(), qUtf8Printable(task->errorString()));
    delete task;
    return ok;
}

QString transferLink(TransferLinkRequest *request)
{
    QSignalSpy got(request, &TransferLinkRequest::success);
    request->send();
    got.wait(60000);
    request->deleteLater();
    return got.isEmpty() ? QString() : got.first().first().toString();
}

// The arguments of one multipart POST; `next` chains it after the one
// before in the same curl process (and connection).
QStringList curlRequest(const QStringList &headers, const QStringList &form, const QString &link, bool next)
{
    QStringList args;
    if (next)
        args << QStringLiteral("--next");
    args << QStringLiteral("-sS") << QStringLiteral("--fail") << QStringLiteral("-o") << QStringLiteral("/dev/null");
    for (const QString &header : headers)
        args << QStringLiteral("-H") << header;
    for (const QString &field : form)
        args << QStringLiteral("-F") << field;
    return args << link;
}

bool curl(const QStringList &form, const QString &link)
{
    return QProcess::execute(QStringLiteral("curl"), curlRequest({}, form, link, false)) == 0;
}

struct Chunk {
    qint64 offset;
    qint64 size;
    QString path; // the chunk's bytes in a file of their own, for curl
};

// The chunks the browser sends over a fast link: 1 MiB, doubling up to
// ReliablePostFileTask's largest, each written out as a file of its own.
QList<Chunk> splitLikeTheBrowser(const QString &path, const QString &folder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Chunk> chunks;
    qint64 limit = ReliablePostFileTask::kFirstChunkSize;
    for (qint64 offset = 0; offset < file.size(); offset += chunks.last().size) {
        Chunk chunk{offset, qMin(limit, file.size() - offset), QStringLiteral("%1/chunk-%2").arg(folder).arg(offset)};
        QFile out(chunk.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.read(chunk.size)) != chunk.size)
            return {};
        chunks << chunk;
        limit = qMin<qint64>(limit * 2, ReliablePostFileTask::kMaxChunkSize);
    }
    return chunks;
}

// curl sending the browser's chunked requests: the same Content-Range and
// Content-Disposition headers and form, one request per chunk.
bool curlChunked(const QList<Chunk> &chunks, qint64 size, const QString &link)
{
    QStringList args;
    for (const Chunk &chunk : chunks) {
        const QStringList headers{
            QStringLiteral("Content-Range: bytes %1-%2/%3").arg(chunk.offset).arg(chunk.offset + chunk.size - 1).arg(size),
            QStringLiteral("Content-Disposition: attachment; filename=\"big.bin\"")};
        args << curlRequest(headers, {QStringLiteral("parent_dir=/"), QStringLiteral("file=@%1;filename=big.bin").arg(chunk.path)},
                            link, !args.isEmpty());
    }
    return QProcess::execute(QStringLiteral("curl"), args) == 0;
}

Run median(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.wall < b.wall; });
    return runs.value(runs.size() / 2);
}

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZELVORA_TESTSERVER"))
        qputenv("ZELVORA_TESTSERVER", ZELVORA_SOURCE_DIR "/testserver/zelvora-testserver");
    QApplication app(argc, argv);
    const qint64 size = qint64(intOption(app.arguments(), QStringLiteral("--size-mb"), 1024)) << 20;
    const int rounds = intOption(app.arguments(), QStringLiteral("--rounds"), 3);
    ApiTestEnv env;
    TestServer server;
    const qint64 pid = serverPid(server.folder());
    const Account account(server.url, QString::fromLatin1(kUser), server.login());
    const QString repo = server.newLibrary(QStringLiteral("Uploads"));
    const QString big = env.path(QStringLiteral("big.bin"));
    if (!account.isValid() || pid < 0 || !writeRandomFile(big, size, 11)) {
        fprintf(stderr, "set-up failed (server pid %lld)\n", pid);
        return 1;
    }
    const QList<Chunk> chunks = splitLikeTheBrowser(big, env.path(QString()));
    if (chunks.isEmpty()) {
        fprintf(stderr, "could not split the file into chunks\n");
        return 1;
    }
    printf("%lld MiB, %d rounds, stand-in pid %lld, %lld chunks\n", size >> 20, rounds, pid, qint64(chunks.size()));

    auto browser = [&](bool newFile) {
        return measure(pid, RUSAGE_SELF, [&] {
            return runTask(new FileUploadTask(account, repo, QStringLiteral("/"), big, QString(),
                                              QStringLiteral("big.bin"), newFile, false));
        });
    };
    auto byCurl = [&](bool newFile) {
        const QString link = transferLink(new GetFileUploadLinkRequest(account, repo, QStringLiteral("/"), newFile));
        const QString target = newFile ? QStringLiteral("parent_dir=/") : QStringLiteral("target_file=/big.bin");
        return measure(pid, RUSAGE_CHILDREN, [&] {
            return curl({target, QStringLiteral("file=@%1;filename=big.bin").arg(big)}, link);
        });
    };
    auto byCurlInChunks = [&] {
        const QString link = transferLink(new GetFileUploadLinkRequest(account, repo, QStringLiteral("/"), true));
        return measure(pid, RUSAGE_CHILDREN, [&] { return curlChunked(chunks, size, link); });
    };
    QList<Client> clients{{"browser, chunked", "curl, chunked", [&] { return browser(true); }, {}},
                          {"curl, chunked", nullptr, byCurlInChunks, {}},
                          {"curl, new file", nullptr, [&] { return byCurl(true); }, {}},
                          {"browser, single", "curl, replacement", [&] { return browser(false); }, {}},
                          {"curl, replacement", nullptr, [&] { return byCurl(false); }, {}}};
    bool allOk = byCurl(true).ok;
    for (int round = 1; round <= rounds; ++round)
        for (int slot = 0; slot < clients.size(); ++slot) {
            Client &client = clients[(slot + round - 1) % clients.size()];
            const Run run = client.upload();
            allOk = allOk && run.ok;
            client.runs << run;
            printf("round %d  %-18s %7.2f s  %6.0f MiB/s  client CPU %6.2f s  server CPU %6.2f s%s\n", round,
                   client.name, run.wall, (size >> 20) / run.wall, run.client, run.server, run.ok ? "" : "  FAILED");
            fflush(stdout);
        }

    printf("\nmedians of %d rounds\n", rounds);
    for (const Client &client : clients) {
        const Run m = median(client.runs);
        printf("%-18s %7.2f s  client CPU %6.2f s  server CPU %6.2f s (%3.0f%% of the wall time)", client.name,
               m.wall, m.client, m.server, 100 * m.server / m.wall);
        for (const Client &other : clients)
            if (client.baseline && qstrcmp(other.name, client.baseline) == 0)
                printf("  %.2fx %s", m.wall / median(other.runs).wall, other.name);
        printf("\n");
    }
    return allOk ? 0 : 1;
}
