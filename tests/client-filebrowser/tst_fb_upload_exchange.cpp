// An upload's own connection against a scripted server on 127.0.0.1: the
// request arrives byte for byte (a window of a file across several slices,
// head and tail around it), and each kind of answer ends the exchange as it
// should: sized, chunked or closed bodies, an interim answer, a redirect, a
// refusal sent before the body was read, and answers cut short, too large
// or not HTTP at all; an abort and a refused connection end it once. A
// connection left open carries the next request, unless the answer ends it,
// and one closed just as the next request came is replaced.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "client/filebrowser/file-range-device.h"
#include "client/filebrowser/upload-exchange.h"
#include "tests/support/qt-test-main.h"

namespace {

// Answers each request with `answer`: once it is whole, or as soon as its
// head is in (`early`, and the rest of that connection is only read); then
// closes the connection, unless `keepOpen`. With `dropRepeat` a second
// request on one connection is met with a close, as a server that timed the
// idle connection out just then.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    QByteArray answer;
    bool early = false;
    bool keepOpen = false;
    bool dropRepeat = false;
    // Kept even for bytes that are never parsed as a request, so tests can look at the raw stream
    // or wait for its size.
    QByteArray received;        // every byte of every connection
    // A request met with a close under dropRepeat is not added, so the size counts answers given.
    QList<QByteArray> requests; // each request answered, head and body
    int connections = 0;

    ScriptedServer()
    {
        // No port is named, so the system picks a free one, and url() reads it back.
        mServer.listen(QHostAddress::LocalHost);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = mServer.nextPendingConnection();
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }
    QUrl url(const QString &path = "/upload-api/t0k3n?x=1") const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
    }
    // The first request's body.
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }

private:
    // What is known of one connection: bytes not yet used up by a request, how many requests were
    // answered on it, and whether the rest is merely to be read away.
    struct Peer {
        QByteArray pending;
        int answered = 0;
        bool draining = false;
    };

    void onData(QTcpSocket *socket)
    {
        // Read and recorded before any early return, so that draining connections still empty
        // their buffers and the client can go on sending.
        const QByteArray data = socket->readAll();
        received += data;
        Peer &peer = mPeers[socket];
        if (peer.draining)
            return;
        peer.pending += data;
        // One pass takes one whole request. A head ending at position end needs end + 4 + length
        // bytes, the 4 being the blank line; with less the loop returns and waits for more data.
        // The 16 skipped before the number is the length of the header name with its colon and
        // space.
        forever {
            const int end = peer.pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const int at = peer.pending.indexOf("Content-Length: ");
            const qint64 length = peer.pending.mid(at + 16, peer.pending.indexOf("\r\n", at) - at - 16).toLongLong();
            if (!early && peer.pending.size() < end + 4 + length)
                return;
            if (dropRepeat && peer.answered > 0) {
                // Closes without an answer and without recording the request, so the client sees
                // its reused connection vanish.
                socket->abort();
                return;
            }
            requests << peer.pending.left(end + 4 + length);
            peer.pending.remove(0, end + 4 + length);
            ++peer.answered;
            socket->write(answer);
            if (!keepOpen) {
                // A graceful close: Qt sends the answer still waiting in the socket's buffer
                // first, which abort() would throw away.
                socket->disconnectFromHost();
                return;
            }
            if (early) {
                // The remainder of the body is still on its way; without this flag it would be
                // taken for the start of a new request.
                peer.draining = true;
                return;
            }
        }
    }

    QTcpServer mServer;
    QHash<QTcpSocket *, Peer> mPeers;
};

// i * 7 alone repeats every 256 bytes, so blocks swapped or sent twice could go unnoticed. The
// slow term shifts the pattern every 4093 bytes: byte 0 is 0, but byte 4096 is 1.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4093) & 0xff);
    return bytes;
}

} // namespace

class TestFbUploadExchange : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;

    // Returns after the file object has closed and flushed. Calls with the default name overwrite
    // the same file, so a FileStamp has to be taken after this call.
    QString fileOf(const QByteArray &bytes, const QString &name = "body.bin")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
    // Runs one exchange of a `size`-byte file to the server; true once it
    // has finished, exactly once.
    bool run(UploadExchange &exchange, QList<QPair<qint64, qint64>> *progress = nullptr)
    {
        // The spy is set up before start(), so an early finish is counted.
        QSignalSpy finished(&exchange, &UploadExchange::finished);
        if (progress)
            connect(&exchange, &UploadExchange::uploadProgress, this,
                    [progress](qint64 sent, qint64 total) { progress->append({sent, total}); });
        exchange.start();
        if (!finished.wait(20000))
            return false;
        // Waits a little longer after the first signal, so that a second one would show in the
        // count.
        QTest::qWait(50);
        return finished.size() == 1;
    }

private slots:
    void theRequestArrivesByteForByte()
    {
        // A window that starts inside the file and spans several slices,
        // ending off a slice's edge.
        const qint64 length = 2 * UploadExchange::kSliceBytes + UploadExchange::kSliceBytes / 2 + 3;
        // The window of length bytes begins at 3, which leaves 7 bytes behind it. Reading from the
        // wrong offset or running on to the file's end would therefore change the body.
        const QByteArray content = pattern(length + 10);
        const QString path = fileOf(content);
        FileRangeDevice window(path, FileStamp::of(path), 3, length);
        QVERIFY(window.open(QIODevice::ReadOnly));
        ScriptedServer server;
        server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + QByteArray(40, 'f');
        const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=b"},
                                                           {"Content-Range", "bytes 3-9/10"}};
        UploadExchange exchange(server.url(), headers, "HEAD", &window, "TAIL", 60000);
        QList<QPair<qint64, qint64>> progress;
        QVERIFY(run(exchange, &progress));

        QCOMPARE(exchange.error(), QNetworkReply::NoError);
        QCOMPARE(exchange.status(), 200);
        QCOMPARE(exchange.body(), QByteArray(40, 'f'));
        // The announced length covers the whole body: 4 bytes of HEAD, the window and 4 of TAIL.
        const qint64 total = 4 + length + 4;
        // The head on the wire must equal what requestHead() builds; the literal checks that
        // follow keep both from being wrong in the same way.
        QCOMPARE(server.received.left(server.received.indexOf("\r\n\r\n") + 4),
                 UploadExchange::requestHead(server.url(), headers, total));
        QVERIFY(server.received.startsWith("POST /upload-api/t0k3n?x=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
        QVERIFY(server.received.contains("\r\nContent-Length: " + QByteArray::number(total) + "\r\n"));
        QVERIFY(server.body() == "HEAD" + content.mid(3, length) + "TAIL");
        // Progress only grows, and ends at the whole body.
        QVERIFY(!progress.isEmpty());
        // Strictly growing: a repeated value fails as well as a falling one.
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first > progress.at(i - 1).first);
        QCOMPARE(progress.last(), qMakePair(total, total));
    }

    void headersWithLineBreaksAreNotSent()
    {
        // A line break inside a value would end the header and begin another, here Injected: 1.
        // The whole header is dropped, not just cut. The fragment stays out of the request line
        // and the default https port out of Host.
        const QByteArray head = UploadExchange::requestHead(
            QUrl("https://files.example.org/up?t=1#frag"), {{"X-Bad", "a\r\nInjected: 1"}, {"X-Good", "b"}}, 7);
        QCOMPARE(head, QByteArray("POST /up?t=1 HTTP/1.1\r\nHost: files.example.org\r\nX-Good: b\r\n"
                                  "Content-Length: 7\r\n\r\n"));
    }

    // A row gives the server's behaviour and what the exchange must report. The body is compared
    // only where the error is none; rows with an error must have an error text instead.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const int none = QNetworkReply::NoError;
        const int broken = QNetworkReply::ProtocolFailure;
        const int closed = QNetworkReply::RemoteHostClosedError;
        QTest::newRow("sized, connection kept") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde")
                                                << false << true << none << 200 << QByteArray("abcde");
        // The sizes 3 and 2 add up to abcde, and the extension after the semicolon is ignored. The
        // connection stays open, so the end must be recognized from the zero chunk.
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n")
            << false << true << none << 200 << QByteArray("abcde");
        // With neither a length nor chunks, the close is the end of the body and not an error.
        QTest::newRow("until the connection closes") << QByteArray("HTTP/1.0 200 OK\r\n\r\nabcde") << false << false
                                                     << none << 200 << QByteArray("abcde");
        // The 100 answer is skipped together with its blank line; status and body come from the
        // 201 behind it.
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok") << false
            << true << none << 201 << QByteArray("ok");
        // An HTTP error status is still a complete exchange: error() stays none, and the caller
        // judges by status().
        QTest::newRow("error status with its text")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops") << false << false
            << none << 500 << QByteArray("oops");
        QTest::newRow("refused before the body was read")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 3\r\n\r\nbig") << true << true << none
            << 413 << QByteArray("big");
        // The head had arrived, so the status 200 remains, yet 3 of 10 bytes make the exchange an
        // error. A cut within the head leaves the status at 0.
        QTest::newRow("cut within the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
                                             << false << false << closed << 200 << QByteArray();
        QTest::newRow("cut within the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << false
                                             << closed << 0 << QByteArray();
        QTest::newRow("cut within a chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc") << false << false << closed
            << 200 << QByteArray();
        QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n") << false << false << broken << 0
                                  << QByteArray();
        // The connection is kept open, so what ends this exchange is the size limit and not a
        // close.
        QTest::newRow("head without end, too large")
            << QByteArray("HTTP/1.1 200 OK\r\n" + QByteArray(UploadExchange::kMaxHeadBytes + 10, 'x')) << false
            << true << broken << 0 << QByteArray();
        // Just three body bytes follow and no close, so the announced length alone must be enough
        // to refuse the answer.
        QTest::newRow("body said too large")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " +
                          QByteArray::number(UploadExchange::kMaxBodyBytes + 1) + "\r\n\r\nabc")
            << false << true << broken << 200 << QByteArray();
        // The hexadecimal size is 268435455 bytes, refused on reading the chunk's size line and
        // not after collecting that much.
        QTest::newRow("chunk said too large")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffff\r\nabc") << false << true
            << broken << 200 << QByteArray();
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n") << false
                                         << true << broken << 200 << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        ScriptedServer server;
        server.answer = answer;
        QFETCH(bool, early);
        QFETCH(bool, keepOpen);
        server.early = early;
        server.keepOpen = keepOpen;
        // Large enough that an early answer comes while the body is sent.
        const QString path = fileOf(pattern(early ? 32 << 20 : 1000));
        FileRangeDevice file(path, FileStamp::of(path), 0, QFileInfo(path).size());
        QVERIFY(file.open(QIODevice::ReadOnly));
        UploadExchange exchange(server.url(), {}, "h", &file, "t", 60000);
        QVERIFY(run(exchange));
        QTEST(int(exchange.error()), "error");
        QTEST(exchange.status(), "status");
        // QTEST compares with the column of that name in the current row.
        if (exchange.error() == QNetworkReply::NoError)
            QTEST(exchange.body(), "body");
        else
            QVERIFY(!exchange.errorString().isEmpty());
        QVERIFY(!exchange.isRunning());
    }

    void aRedirectIsResolvedAgainstTheLink()
    {
        ScriptedServer server;
        server.answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: /elsewhere/t?y=2\r\nContent-Length: 0\r\n\r\n";
        const QString path = fileOf("abc");
        FileRangeDevice file(path, FileStamp::of(path), 0, 3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        UploadExchange exchange(server.url(), {}, {}, &file, {}, 60000);
        QVERIFY(run(exchange));
        QCOMPARE(exchange.status(), 307);
        // The Location has no host, so scheme, host and port come from the upload link. The
        // exchange reports the target and keeps the status 307; it does not follow the redirect
        // itself.
        QCOMPARE(exchange.redirectTarget(), server.url("/elsewhere/t?y=2"));
    }

    void abortAndRefusalEndItOnce()
    {
        // The server never answers: the abort ends the exchange.
        ScriptedServer server;
        server.answer = "";
        server.keepOpen = true;
        const QString path = fileOf(pattern(1000));
        FileRangeDevice file(path, FileStamp::of(path), 0, 1000);
        QVERIFY(file.open(QIODevice::ReadOnly));
        UploadExchange exchange(server.url(), {}, {}, &file, {}, 60000);
        QSignalSpy finished(&exchange, &UploadExchange::finished);
        exchange.start();
        // More than 1000 bytes received means that the request is well under way, so the abort
        // hits a running exchange and not one still connecting.
        QTRY_VERIFY(server.received.size() > 1000);
        exchange.abort();
        // The second abort finds the exchange already over and must not emit finished again.
        exchange.abort();
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(exchange.error(), QNetworkReply::OperationCanceledError);

        // Nothing listens on the port any more.
        QTcpServer gone;
        // Listening and closing again yields a port that was free a moment ago, so connecting to
        // it is refused.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QUrl url(QString("http://127.0.0.1:%1/up").arg(gone.serverPort()));
        gone.close();
        // The first exchange has read the device, so it has to be rewound before another can send
        // it.
        QVERIFY(file.reset());
        UploadExchange refused(url, {}, {}, &file, {}, 60000);
        QVERIFY(run(refused));
        QCOMPARE(refused.error(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(refused.status(), 0);
    }

    void aConnectionLeftOpenCarriesTheNextRequest_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("dropRepeat");
        QTest::addColumn<int>("connections");
        const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // The trailer line T: 1 belongs to the answer and must be read to its end; left in the
        // stream, it would be taken for the start of the next answer.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nT: 1\r\n\r\n";
        QTest::newRow("sized answer: kept") << sized << false << 1;
        QTest::newRow("chunked answer with a trailer: kept") << chunked << false << 1;
        QTest::newRow("the server says close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                                             "Content-Length: 2\r\n\r\nok")
                                               << false << 2;
        // An HTTP/1.0 connection does not persist unless that is agreed, so the exchange must open
        // a new one even though this server leaves it open.
        QTest::newRow("an HTTP/1.0 answer") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                            << false << 2;
        // Two connections: the first answers once and is closed on the repeat, the second carries
        // the repeated request.
        QTest::newRow("closed as the next request came") << sized << true << 2;
    }
    void aConnectionLeftOpenCarriesTheNextRequest()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, dropRepeat);
        ScriptedServer server;
        server.answer = answer;
        // The server keeps the connection open in each row, so in the close and HTTP/1.0 rows it
        // is the client that decides against using it again.
        server.keepOpen = true;
        server.dropRepeat = dropRepeat;
        const QByteArray content = pattern(3 * UploadExchange::kSliceBytes / 2);
        const QString path = fileOf(content);
        // Each round makes a new exchange, so an open connection has to outlive the exchange that
        // used it. The second window starts one byte later and has another head, so a repeat of
        // the first body would be noticed.
        for (int i = 0; i < 2; ++i) {
            FileRangeDevice file(path, FileStamp::of(path), i, content.size() - i);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray head = "HEAD" + QByteArray::number(i);
            UploadExchange exchange(server.url(), {}, head, &file, "TAIL", 60000);
            QVERIFY(run(exchange));
            QCOMPARE(exchange.error(), QNetworkReply::NoError);
            QCOMPARE(exchange.status(), 200);
            QCOMPARE(exchange.body(), QByteArray("ok"));
            // Each request whole, the second after the first's answer.
            QCOMPARE(server.requests.size(), i + 1);
            const QByteArray &request = server.requests.at(i);
            // After a dropped connection the request must be sent again from its first byte, not
            // from where the old one stopped.
            QVERIFY(request.mid(request.indexOf("\r\n\r\n") + 4) == head + content.mid(i) + "TAIL");
        }
        QTEST(server.connections, "connections");
    }

    void quietForTooLongTimesOut()
    {
        ScriptedServer server;
        server.answer = "";
        server.keepOpen = true;
        const QString path = fileOf("abc");
        FileRangeDevice file(path, FileStamp::of(path), 0, 3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The last argument is the quiet time allowed, in milliseconds. Other tests pass 60000,
        // above the 20 seconds that run() waits, so this timeout plays no part there.
        UploadExchange exchange(server.url(), {}, {}, &file, {}, 300);
        QVERIFY(run(exchange));
        QCOMPARE(exchange.error(), QNetworkReply::TimeoutError);
    }
};

ZELVORA_TEST_MAIN(TestFbUploadExchange)
#include "tst_fb_upload_exchange.moc"
