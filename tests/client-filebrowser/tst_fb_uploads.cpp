// Uploads against the stand-in server: 100 MiB goes in one request, one
// byte more in growing chunks with the right Content-Ranges, a connection
// cut at 60 % resumes from the server's count, a server without resume gets
// one request; one request's bytes and a chunked upload's arrive whole and
// in order at the sizes where slices and chunks end; a cancel midway sends
// nothing more and the next upload resumes from the server's count; a chunk
// that keeps failing ends the upload with its error and never as a success;
// a chunk refused as too large goes on in 1 MiB chunks, a bad
// one ends the upload; a file changed during its upload is never completed
// on the server, and its next upload starts from the first byte; several
// files and folder trees with retry, skip and abort through the progress
// dialog; replacements based on a head commit; what the multipart body says
// about names; and the statuses that end an upload at once.
#include <QRegularExpression>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-range-device.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/reliable-post-file-task.h"
#include "client/filebrowser/upload-exchange.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

// Runs the client's upload tasks against one shared fixture and checks each from several sides:
// what the task signals, which requests the server logged, and what a download brings back.
// initTestCase() makes the fixture, the library and the 100 MiB source file that later slots
// upload or copy. upload() drives a task to its end, chunks() turns the logged requests into byte
// ranges, and serverHash() fetches the stored content for comparison. The request log, the faults
// and the stored files outlive a slot, so slots clear the log before counting, remove their faults
// afterwards and mostly upload under names of their own.
class TestFbUploads : public QObject
{
    Q_OBJECT
private:
    // Owned by this class: made in initTestCase() and deleted in cleanupTestCase(). It is null
    // until then, so the helpers below can't be used earlier.
    FbFixture *fx = nullptr;
    QString docs;
    // Path of a file of exactly 104857600 bytes. Slots that need a larger or a changing file work
    // on a copyOf() it, so its content stays the same for the whole run.
    QString hundred;

    DataManager *dm() const { return fx->dm(); }

    // Fetches the stored file with the client's own download task and hashes the local copy. A
    // failed download gives a readable text in place of a hash, so the caller's QCOMPARE fails and
    // shows why.
    QByteArray serverHash(const QString &path)
    {
        // Hashing the path gives a plain number as the local name, so slashes and quotes in the
        // server path don't matter.
        const QString target = fx->env.path("check/" + QString::number(qHash(path)));
        // Unlike in upload(), auto-delete is left as it was, so the task must not be used once the
        // wait is over.
        FileDownloadTask *task = dm()->createSaveAsTask(docs, path, target);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        if (!waitFinished(finished))
            return "download failed";
        const QByteArray hash = fileHash(target);
        QFile::remove(target);
        return hash;
    }
    // Gives one entry per logged upload request. A request without the header adds an empty
    // string, so a list holding just "" means one unchunked request.
    QStringList ranges()
    {
        QStringList out;
        for (const QJsonObject &u : fx->uploads())
            out << u["headers"]["Content-Range"].toString();
        return out;
    }
    // Takes ownership of the task and deletes it before returning. Callers must not touch it
    // afterwards; they read its error through the second argument and count signals with spies set
    // up beforehand.
    bool upload(FileNetworkTask *task, QString *error = nullptr)
    {
        QSignalSpy finished(task, &FileNetworkTask::finished);
        // Keeps the task alive after finished, because its error code and text are still read
        // below.
        task->setAutoDelete(false);
        task->start();
        const bool ok = waitFinished(finished, 180000);
        // Code and text are joined by one space, so an error without text ends in that space, as
        // in "400 ". Code 0 means that no HTTP status was involved.
        if (error)
            *error = QString::number(task->httpErrorCode()) + " " + task->errorString();
        delete task;
        return ok;
    }

    // The Content-Ranges sent since the last clear, as (first, last) byte.
    QList<QPair<qint64, qint64>> chunks(qint64 size)
    {
        // The total after the slash is part of the pattern, so a request that announces another
        // file size doesn't match either.
        const QRegularExpression form(QString("^bytes (\\d+)-(\\d+)/%1$").arg(size));
        QList<QPair<qint64, qint64>> out;
        for (const QString &range : ranges()) {
            const auto m = form.match(range);
            if (!m.hasMatch())
                qWarning("unexpected Content-Range \"%s\"", qUtf8Printable(range));
            // A range that doesn't match becomes (0, -2). That is a length of -2 - 0 + 1 = -1 and
            // a next byte of -1, so the callers' checks on order, length and final size fail
            // rather than pass by chance.
            out << qMakePair(m.captured(1).toLongLong(), m.hasMatch() ? m.captured(2).toLongLong() : -2);
        }
        return out;
    }
    // Makes a private copy and appends the tail. One byte of tail turns 104857600 into 104857601,
    // which is enough to change a single request into a chunked upload. Returns an empty path if
    // the copy fails.
    QString copyOf(const QString &source, const QString &name, const QByteArray &tail = {})
    {
        const QString path = fx->env.path(name);
        // QFile::copy() doesn't overwrite, and names such as bigger.bin are used by more than one
        // slot.
        QFile::remove(path);
        if (!QFile::copy(source, path))
            return QString();
        QFile file(path);
        if (!tail.isEmpty() && file.open(QIODevice::Append))
            file.write(tail);
        return path;
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture;
        docs = fx->newLibrary("Docs");
        // Also brings the folder /up into being, which most slots upload into. keep.txt itself is
        // what replacementIsBasedOnItsHead() replaces later.
        fx->putText(docs, "/up/keep.txt", "keep");
        hundred = fx->env.path("hundred.bin");
        writeRandomFile(hundred, 104857600, 3);
    }
    void cleanupTestCase() { delete fx; }

    void aBodyIsItsWindowOfTheFileAndOfItsVersion()
    {
        const QString path = fx->env.path("window.txt");
        writeText(path, "0123456789");
        // The stamp is taken before the change below. The device holds the file against it, both
        // while reading and when it is opened again.
        const FileStamp stamp = FileStamp::of(path);
        // Starts at offset 2 and spans 5 bytes, so of "0123456789" it shows "23456".
        FileRangeDevice window(path, stamp, 2, 5);
        QVERIFY(window.open(QIODevice::ReadOnly));
        QCOMPARE(window.size(), qint64(5));
        QCOMPARE(window.readAll(), QByteArray("23456"));
        // Positions count from the window's start: 1 is the digit 3 of the file, not the digit 1.
        QVERIFY(window.seek(1));
        QCOMPARE(window.read(2), QByteArray("34"));
        // Changed after opening: everything but the window's last bytes.
        QVERIFY(window.reset());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The content stays the same and just the time moves, a full minute ahead so that the
        // difference can't be lost in a coarse file clock.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        // Four of the five bytes still come out. The read that would complete the window returns
        // nothing, so a body taken from it stays short of its announced 5 bytes and can't pass for
        // a whole one.
        QCOMPARE(window.read(4), QByteArray("2345"));
        QCOMPARE(window.read(1), QByteArray());
        QVERIFY(window.fileChanged());
        window.close();
        QVERIFY(!window.open(QIODevice::ReadOnly));
        QVERIFY(window.fileChanged());
        // A window beyond the file's end is refused.
        FileRangeDevice beyond(path, FileStamp::of(path), 8, 5);
        // 8 + 5 is 13, past the 10 bytes of the file. The stamp is current here, so fileChanged()
        // stays false and the two reasons for a refusal can be told apart.
        QVERIFY(!beyond.open(QIODevice::ReadOnly));
        QVERIFY(!beyond.fileChanged());
    }

    void exactlyOneHundredMebibytesIsOneRequest()
    {
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", hundred, QString(), "hundred.bin", false)));
        // One entry, and without a Content-Range: this size still counts as a single request.
        QCOMPARE(ranges(), QStringList({""}));
        QCOMPARE(serverHash("/up/hundred.bin"), fileHash(hundred));
    }

    void oneByteMoreIsChunkedAndResumesAfterADrop()
    {
        const QString bigger = copyOf(hundred, "bigger.bin", "!");
        const qint64 size = 104857601;
        // Comes to 62914560, exactly 60 MiB. If the chunks double from 1 MiB, the sixth runs from
        // 31 to 63 MiB and is the one that gets cut.
        const qint64 dropAt = size * 6 / 10;
        fx->clearUploads();
        // Every request that gets to 60 % is cut there, until the upload
        // gives up on its request and schedules a retry (Qt's HTTP layer
        // may first send a request again by itself, and is cut again).
        fx->server.addFault({{"path", "^/upload-api/"}, {"drop_at", dropAt}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", bigger, QString(), "bigger.bin", false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        // The fault has no limit on its number of uses, so it is lifted as soon as the retry is
        // announced. Otherwise the retried request would be cut as well.
        connect(task, &FileNetworkTask::retried, this, [this] { fx->server.clearFaults(); });
        QVERIFY(upload(task));
        QCOMPARE(retried.size(), 1);

        // next is the byte that should follow if nothing is sent twice. A chunk that starts
        // elsewhere counts as resumed, and counting goes on from that chunk's end.
        qint64 next = 0, largest = 0;
        int resumed = 0;
        const QList<QPair<qint64, qint64>> sent = chunks(size);
        for (const auto &[first, last] : sent) {
            if (first != next) {
                // Sent again (by Qt, or by the retry from the server's
                // count): within the cut chunk, never from the start.
                QVERIFY2(first > 0 && first <= dropAt && first < next, qPrintable(QString::number(first)));
                ++resumed;
            }
            QVERIFY(last >= first);
            largest = qMax(largest, last - first + 1);
            next = last + 1;
        }
        QVERIFY(resumed >= 1);
        // However often parts were sent again, the last range has to end at the file's last byte.
        QCOMPARE(next, size);
        QCOMPARE(sent.first(), qMakePair(qint64(0), qint64(1048575)));
        // On loopback the chunks grow: far fewer requests than 1 MiB each.
        QVERIFY2(largest > 1048576 && largest <= ReliablePostFileTask::kMaxChunkSize, qPrintable(QString::number(largest)));
        // In chunks of 1 MiB this file would take 101 requests.
        QVERIFY2(sent.size() < 40, qPrintable(QString::number(sent.size())));
        QCOMPARE(serverHash("/up/bigger.bin"), fileHash(bigger));
    }

    void oneRequestArrivesWhole_data()
    {
        QTest::addColumn<qint64>("size");
        // A slice is the step in which the body is handed on, so the sizes sit on both sides of
        // its edge, where a byte is most easily lost or doubled.
        const qint64 slice = UploadExchange::kSliceBytes;
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("a slice less one") << slice - 1;
        QTest::newRow("one slice") << slice;
        QTest::newRow("a slice and one") << slice + 1;
        // More than kSocketFillBytes by a slice and seven bytes, so the body can't be handed over
        // in one go.
        QTest::newRow("past what the socket holds") << UploadExchange::kSocketFillBytes + slice + 7;
    }
    void oneRequestArrivesWhole()
    {
        QFETCH(qint64, size);
        // The size in the name keeps the rows from meeting each other's file on the server.
        const QString name = QString("whole-%1.bin").arg(size);
        const QString local = fx->env.path(name);
        writeRandomFile(local, size, quint32(size));
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), name, false)));
        const QList<QJsonObject> sent = fx->uploads();
        QCOMPARE(sent.size(), 1);
        // The size is checked in the request body and again in the listing, and then the content
        // by hash, so a failure shows whether sending or storing went wrong.
        QCOMPARE(sent.first()["file"]["bytes"].toInteger(), size);
        QCOMPARE(fx->entry(docs, "/up", name)["size"].toInteger(), size);
        QCOMPARE(serverHash("/up/" + name), fileHash(local));
    }

    void chunksArriveWholeAndInOrder_data()
    {
        QTest::addColumn<qint64>("size");
        // On loopback the chunks double from the first size to the largest:
        // 1 + 2 + ... + 64 MiB is 127 MiB, where the last chunk is whole.
        const qint64 ramp = 2 * qint64(ReliablePostFileTask::kMaxChunkSize) - ReliablePostFileTask::kFirstChunkSize;
        // The last chunk is one byte less than the largest size.
        QTest::newRow("a byte short of the ramp") << ramp - 1;
        QTest::newRow("the ramp exactly") << ramp;
        // Leaves a single byte for a chunk of its own after the 64 MiB one.
        QTest::newRow("a byte past the ramp") << ramp + 1;
    }
    void chunksArriveWholeAndInOrder()
    {
        QFETCH(qint64, size);
        const QString name = QString("chunked-%1.bin").arg(size);
        const QString local = fx->env.path(name);
        writeRandomFile(local, size, 5);
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), name, false)));
        const QList<QPair<qint64, qint64>> sent = chunks(size);
        const QList<QJsonObject> requests = fx->uploads();
        // previous is 0 until the first chunk has been seen, which has no predecessor to be
        // measured against.
        qint64 next = 0, previous = 0;
        for (int i = 0; i < sent.size(); ++i) {
            const auto [first, last] = sent.at(i);
            const qint64 length = last - first + 1;
            // In order, without a gap or a byte sent twice, and every byte
            // of the range in the request's body.
            QCOMPARE(first, next);
            QVERIFY2(length > 0 && length <= ReliablePostFileTask::kMaxChunkSize, qPrintable(QString::number(length)));
            // Sets an upper limit on growth and doesn't demand any: a slower step or a short last
            // chunk is fine, a jump to four times the size is not.
            QVERIFY2(previous == 0 || length <= 2 * previous, qPrintable(QString::number(length)));
            // Both lists come from the same log, so index i means the same request in each.
            QCOMPARE(requests.at(i)["file"]["bytes"].toInteger(), length);
            previous = length;
            next = last + 1;
        }
        QCOMPARE(next, size);
        QCOMPARE(serverHash("/up/" + name), fileHash(local));
        // Each row writes about 127 MiB, so the local file doesn't stay until the end of the run.
        QFile::remove(local);
    }

    void cancelMidwayThenResume()
    {
        const QString name = "cancelled.bin";
        const QString local = copyOf(hundred, name, "!");
        const qint64 size = 104857601;
        fx->clearUploads();
        fx->server.addFault({{"path", "^/upload-api/"}, {"slow_body", 16 << 20}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), name, false);
        task->setAutoDelete(false);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        // Within the third chunk (4 MiB from 3 MiB).
        connect(task, &FileNetworkTask::progressUpdate, task, [task](qint64 done, qint64) {
            // The first two chunks take 1 + 2 = 3 MiB, so passing 4 MiB means both are complete
            // and more than 1 MiB of the third is on its way.
            if (done > (4 << 20))
                task->cancel();
        });
        task->start();
        QVERIFY(!waitFinished(finished));
        QCOMPARE(task->error(), FileNetworkTask::TaskCanceled);
        // Nothing follows the cancel: no success, no further chunk.
        QTest::qWait(300);
        // Counted after a short wait, so that a request already under way at the cancel can still
        // be logged. The longer wait that follows must add nothing.
        const int requests = fx->uploads().size();
        QTest::qWait(500);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(fx->uploads().size(), requests);
        delete task;
        fx->server.clearFaults();
        // What was received so far must not show up as a file in the folder.
        QVERIFY(fx->entry(docs, "/up", name).isEmpty());

        // The server kept what came before the cancel, and the next upload
        // of the unchanged file goes on from there.
        GetFileUploadedBytesRequest held(fx->account, docs, "/up", name);
        QSignalSpy counted(&held, &GetFileUploadedBytesRequest::success);
        held.send();
        QVERIFY(counted.wait());
        // The second argument of the success signal is the server's byte count.
        const qint64 kept = qint64(counted.first().at(1).toULongLong());
        // The two complete chunks are the least it can hold. Part of the third may be counted too,
        // so no exact figure is expected.
        QVERIFY2(kept >= (3 << 20) && kept < size, qPrintable(QString::number(kept)));
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), name, false)));
        const QList<QPair<qint64, qint64>> sent = chunks(size);
        // The next upload starts at exactly that count, even where it doesn't fall on a chunk
        // boundary.
        QCOMPARE(sent.first().first, kept);
        qint64 next = kept;
        for (const auto &[first, last] : sent) {
            QCOMPARE(first, next);
            next = last + 1;
        }
        QCOMPARE(next, size);
        QCOMPARE(serverHash("/up/" + name), fileHash(local));
    }

    void aChunkThatKeepsFailing_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("server error") << QJsonObject{{"status", 500}} << 500 << "Internal Server Error";
        // Without an answer there is no HTTP status, hence 0. The empty text stands for "some
        // message", because the wording comes from the network layer.
        QTest::newRow("connection closed") << QJsonObject{{"close", true}} << 0 << "";
    }
    void aChunkThatKeepsFailing()
    {
        QFETCH(QJsonObject, fault);
        // Gives failing-0.bin or failing-1.bin, so the rows use separate files.
        const QString name = QString("failing-%1.bin").arg(fault.contains("close"));
        const QString local = copyOf(hundred, name, "!!!");
        fx->clearUploads();
        // The third chunk fails, and so does every request after it (its
        // three retries; a kept connection closed unanswered is also
        // replaced once by a new one).
        fault["path"] = "^/upload-api/";
        // The first two upload requests pass. With no "times" given, the fault then holds until
        // clearFaults().
        fault["skip"] = 2;
        fx->server.addFault(fault);
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), name, false);
        // Makes the failure end the task directly. There is no dialog in this slot to answer a
        // question about retrying.
        task->setAcceptUserConfirmation(false);
        task->setAutoDelete(false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        task->start();
        QVERIFY(!waitFinished(finished, 120000));
        // Leaves time for a second finished signal or a late retry, which the counts below would
        // then show.
        QTest::qWait(300);
        fx->server.clearFaults();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(retried.size(), 3);
        QCOMPARE(task->error(), FileNetworkTask::NetworkError);
        QTEST(task->httpErrorCode(), "status");
        QFETCH(QString, text);
        if (text.isEmpty())
            QVERIFY(!task->errorString().isEmpty());
        else
            QCOMPARE(task->errorString(), text);
        delete task;
        QVERIFY(fx->entry(docs, "/up", name).isEmpty());
        // Only the two chunks before it went through.
        const QList<QPair<qint64, qint64>> before{{0, (1 << 20) - 1}, {1 << 20, (3 << 20) - 1}};
        // Requests met by the fault are missing from the log, so the list ends at byte 3145727,
        // the end of the second chunk.
        QCOMPARE(chunks(104857603), before);
    }

    void aRefusedChunk_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("too large: on in 1 MiB chunks") << 413 << true;
        QTest::newRow("bad request: the upload ends") << 400 << false;
    }
    void aRefusedChunk()
    {
        QFETCH(int, status);
        QFETCH(bool, uploaded);
        const QString name = QString("refused-%1.bin").arg(status);
        const QString local = copyOf(hundred, name, "!!");
        const qint64 size = 104857602;
        fx->clearUploads();
        // The first chunk passes, the second (2 MiB) is refused unread.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", status}, {"skip", 1}, {"times", 1}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), name, false);
        task->setAcceptUserConfirmation(false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        QString error;
        QCOMPARE(upload(task, &error), uploaded);
        fx->server.clearFaults();
        // Going on in smaller chunks after a 413 isn't announced as a retry, and a 400 isn't tried
        // again at all.
        QCOMPARE(retried.size(), 0);
        const QList<QPair<qint64, qint64>> sent = chunks(size);
        QCOMPARE(sent.first(), qMakePair(qint64(0), qint64(1048575)));
        if (!uploaded) {
            // Nothing is sent after the refusal, and the user is told.
            QCOMPARE(sent.size(), 1);
            // The trailing space belongs to the expected value: upload() joins the status with an
            // empty error text.
            QCOMPARE(error, QString("400 "));
            QVERIFY(fx->entry(docs, "/up", name).isEmpty());
            return;
        }
        qint64 next = 0;
        for (const auto &[first, last] : sent) {
            QCOMPARE(first, next);
            // Holds for the whole rest of the file: after the refusal the chunks don't grow again.
            // The refused 2 MiB request isn't in the log, so the second entry starts at 1048576
            // and leaves no gap.
            QVERIFY(last - first + 1 <= 1048576);
            next = last + 1;
        }
        QCOMPARE(next, size);
        QCOMPARE(serverHash("/up/" + name), fileHash(local));
    }

    void aFileChangedDuringItsUpload_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("grown");
        QTest::newRow("one request, grown") << false << true;
        QTest::newRow("one request, same size, new time") << false << false;
        QTest::newRow("chunks, grown") << true << true;
        QTest::newRow("chunks, same size, new time") << true << false;
    }
    void aFileChangedDuringItsUpload()
    {
        QFETCH(bool, chunked);
        QFETCH(bool, grown);
        const QString name = QString("changing-%1-%2.bin").arg(chunked).arg(grown);
        // The one extra byte decides between the two ways of sending: 104857600 goes in one
        // request, 104857601 in chunks.
        const QString local = copyOf(hundred, name, chunked ? "!" : "");
        // Makes one of two changes: four more bytes, which alter the size, or a new modification
        // time with size and content untouched. The second shows that comparing sizes alone
        // wouldn't do.
        auto change = [&] {
            QFile file(local);
            if (grown && file.open(QIODevice::Append))
                file.write("more");
            else if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        };
        fx->clearUploads();
        // Read slowly, so that the change lands while the body is sent.
        fx->server.addFault({{"path", "^/upload-api/"}, {"slow_body", 32 << 20}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), name, false);
        task->setAcceptUserConfirmation(false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        bool changed = false;
        connect(task, &FileNetworkTask::progressUpdate, this, [&](qint64 done, qint64) {
            // 1.5 MiB lies inside the second chunk (1 to 3 MiB) of a chunked upload, so the first
            // chunk is already on the server. The flag keeps later progress signals from changing
            // the file again.
            if (!changed && done > 1536 * 1024) {
                changed = true;
                change();
            }
        });
        QString error;
        QVERIFY(!upload(task, &error));
        fx->server.clearFaults();
        QVERIFY(changed);
        // Code 0, because the client itself stops the upload and no server status is behind it.
        QCOMPARE(error, QString("0 The file was changed during the upload"));
        QCOMPARE(retried.size(), 0);
        QVERIFY(fx->entry(docs, "/up", name).isEmpty());
        if (!chunked)
            return;
        // The server holds chunks of the old version: the next upload of
        // the name starts again from the first byte, never on top of them.
        GetFileUploadedBytesRequest held(fx->account, docs, "/up", name);
        QSignalSpy counted(&held, &GetFileUploadedBytesRequest::success);
        held.send();
        QVERIFY(counted.wait());
        // Shows that there really is something to resume from. Without this, the start at byte 0
        // below would prove nothing.
        QVERIFY(counted.first().at(1).toULongLong() > 0);
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), name, false)));
        // The size is read afresh, since the grown rows now have 104857605 bytes.
        const QList<QPair<qint64, qint64>> sent = chunks(QFileInfo(local).size());
        QCOMPARE(sent.first(), qMakePair(qint64(0), qint64(1048575)));
        QCOMPARE(serverHash("/up/" + name), fileHash(local));
    }

    void serverWithoutResumeGetsOneRequest()
    {
        const QString bigger = copyOf(hundred, "bigger.bin", "!");
        fx->clearUploads();
        // Had the client used this count, the upload would start at byte 7 and carry a
        // Content-Range. The single empty range below shows that it doesn't.
        fx->server.addFault({{"path", "file-uploaded-bytes"}, {"status", 200}, {"body", R"({"uploadedBytes": 7})"},
                             {"times", 1}});
        // Stored as again.bin, because bigger.bin may already be on the server from an earlier
        // slot.
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", bigger, QString(), "again.bin", false)));
        fx->server.clearFaults();
        QCOMPARE(ranges(), QStringList({""}));
        QCOMPARE(fx->entry(docs, "/up", "again.bin")["size"].toInt(), 104857601);
    }

    void whatTheBodySays()
    {
        // A double quote would end the quoted filename in the part's header. It has to travel as
        // %22 and still come back as a quote in the listing.
        const QString local = fx->env.path("names/q\"uote d.txt");
        writeText(local, "quoted");
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), "q\"uote d.txt", false)));
        const QJsonObject sent = fx->uploads().first();
        // A fixed prefix and 36 characters of hex digits and dashes, the length of a UUID without
        // braces.
        QVERIFY(QRegularExpression("^multipart/form-data; boundary=_\\.Drovik\\._[0-9a-f-]{36}$")
                    .match(sent["headers"]["Content-Type"].toString())
                    .hasMatch());
        QCOMPARE(sent["file"]["disposition"].toString(), QString("form-data; name=\"file\"; filename=\"q%22uote d.txt\""));
        QCOMPARE(sent["file"]["content_type"].toString(), QString("application/octet-stream"));
        QCOMPARE(sent["fields"]["parent_dir"].toString(), QString("/up"));
        QCOMPARE(fx->entry(docs, "/up", "q\"uote d.txt")["size"].toInt(), 6);
    }

    void replacementIsBasedOnItsHead()
    {
        const QString local = fx->env.path("keep.txt");
        writeText(local, "keep, edited");
        // Read before the upload, so it names the commit that still holds the old content.
        const QString head = fx->head(docs);
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, head, "keep.txt", true)));
        const QJsonObject sent = fx->uploads().first();
        QCOMPARE(sent["kind"].toString(), QString("update-api"));
        // Comparing the whole map also proves that head is the one query parameter.
        QCOMPARE(sent["query"].toObject().toVariantMap(), QVariantMap({{"head", head}}));
        QCOMPARE(sent["fields"]["target_file"].toString(), QString("/up/keep.txt"));
        // The server has moved on since that head: the replacement is refused.
        writeText(local, "keep, edited twice");
        QString error;
        // The first replacement made a new commit, so the same head is now out of date.
        FileUploadTask *stale = dm()->createUploadTask(docs, "/up", local, head, "keep.txt", true);
        stale->setAcceptUserConfirmation(false);
        QVERIFY(!upload(stale, &error));
        QVERIFY(error.startsWith("409"));
        // 12 is the length of "keep, edited". The refused text has 18 bytes, so the first
        // replacement is still in place.
        QCOMPARE(fx->entry(docs, "/up", "keep.txt")["size"].toInt(), 12);
    }

    void statusesThatEndAnUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("text");
        QTest::newRow("too large") << 442 << 0 << "The uploaded file exceeds the size limit";
        QTest::newRow("quota") << 443 << 0 << "The storage quota has been used up";
        // The empty text makes the expected error "400 ".
        QTest::newRow("bad request") << 400 << 0 << "";
        QTest::newRow("server error, after three retries") << 500 << 3 << "Internal Server Error";
    }
    void statusesThatEndAnUpload()
    {
        QFETCH(int, status);
        const QString local = fx->env.path("status.txt");
        writeText(local, "status");
        // Without "times" the retries fail as well, which the row with three retries depends on.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", status}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), "status.txt", false);
        task->setAcceptUserConfirmation(false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        QString error;
        QVERIFY(!upload(task, &error));
        fx->server.clearFaults();
        // QTEST reads the data column in the type of its first argument, so the size has to be
        // cast to the column's int.
        QTEST(int(retried.size()), "retries");
        QFETCH(QString, text);
        QCOMPARE(error, QString::number(status) + " " + text);
    }

    void severalFilesWithRetrySkipAndAbort()
    {
        const QString folder = fx->env.path("many");
        for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt"})
            writeText(folder + "/" + name, name);
        // Creates the target folder /many by putting a file into it.
        fx->putText(docs, "/many/.keep", "");
        // The second file fails four times (its three retries included):
        // put to the user, who retries it; then the third fails, skipped.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}, {"skip", 1}, {"times", 4}});
        // The first fault lets 1.txt pass and uses up its four answers on 2.txt. The two requests
        // skipped here are then 1.txt and the successful try of 2.txt, which leaves four failures
        // for 3.txt: the first try and three retries.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}, {"skip", 2}, {"times", 4}});
        FileUploadMultipleTask *task =
            dm()->createUploadMultipleTask(docs, "/many", folder, {"1.txt", "2.txt", "3.txt", "4.txt"}, false);
        task->setAutoDelete(false);
        // Has to exist before start(), because it is the dialog that answers when a file fails.
        FileBrowserProgressDialog dialog(task);
        QStringList asked;
        // Answers the first question with Retry and later ones with Skip. The marker for single
        // goes into the recorded text, so the comparison below also proves that the flag was
        // false.
        dialog.setFailureAnswerForTests([&asked](const QString &msg, bool single) {
            asked << msg + (single ? " (single)" : "");
            return asked.size() == 1 ? FileBrowserProgressDialog::Retry : FileBrowserProgressDialog::Skip;
        });
        QSignalSpy finished(task, &FileNetworkTask::finished);
        task->start();
        QVERIFY(waitFinished(finished, 120000));
        fx->server.clearFaults();
        QCOMPARE(asked, QStringList({"Failed to upload file \"2.txt\", do you want to retry?",
                                     "Failed to upload file \"3.txt\", do you want to retry?"}));
        // A skipped file drops out of the names, yet the task as a whole ends in success.
        QCOMPARE(task->names(), QStringList({"1.txt", "2.txt", "4.txt"}));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(fx->entry(docs, "/many", "3.txt").isEmpty());
        delete task;

        // Abort cancels the upload and rejects the dialog.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}});
        FileUploadMultipleTask *doomed = dm()->createUploadMultipleTask(docs, "/many", folder, {"1.txt"}, false);
        doomed->setAutoDelete(false);
        FileBrowserProgressDialog second(doomed);
        second.setFailureAnswerForTests([](const QString &, bool) { return FileBrowserProgressDialog::Abort; });
        QSignalSpy ended(doomed, &FileNetworkTask::finished);
        doomed->start();
        QVERIFY(!waitFinished(ended, 120000));
        fx->server.clearFaults();
        // The abort decides the error: the task reports a cancel, not the server's 500.
        QCOMPARE(doomed->error(), FileNetworkTask::TaskCanceled);
        QCOMPARE(second.result(), int(QDialog::Rejected));
        delete doomed;
    }

    void folderTreeWithEmptyFoldersAndNoLinks()
    {
        const QString root = fx->env.path("tree/Photos");
        writeText(root + "/top.jpg", "top");
        writeText(root + "/2020/a.jpg", "a");
        // Hidden files belong to the upload, as the listing below expects.
        writeText(root + "/.hidden", "h");
        QDir().mkpath(root + "/empty/inner");
        QDir().mkpath(root + "/alsoempty");
        writeText(fx->env.path("outside/secret.txt"), "secret");
        // One link to a folder and one to a file, both leading out of the tree. Neither may appear
        // in the listings, be it as a link or as the content behind it.
        QVERIFY(QFile::link(fx->env.path("outside"), root + "/link"));
        QVERIFY(QFile::link(fx->env.path("outside/secret.txt"), root + "/2020/secret-link.txt"));
        QVERIFY(upload(dm()->createUploadTask(docs, "/", root, QString(), "Photos", true)));

        // Folders get a trailing slash, so a folder stored as a file would be noticed. Sorting
        // makes the result independent of the server's order.
        auto names = [this](const QString &folder) {
            QStringList out;
            for (const QJsonValue &v : fx->listing(docs, folder))
                out << v["name"].toString() + (v["type"] == "dir" ? "/" : "");
            out.sort();
            return out;
        };
        QCOMPARE(names("/Photos"), QStringList({".hidden", "2020/", "alsoempty/", "empty/", "top.jpg"}));
        QCOMPARE(names("/Photos/2020"), QStringList({"a.jpg"}));
        QCOMPARE(names("/Photos/empty"), QStringList({"inner/"}));

        // A folder with nothing in it is created itself.
        QDir().mkpath(fx->env.path("tree/Nothing"));
        QVERIFY(upload(dm()->createUploadTask(docs, "/", fx->env.path("tree/Nothing"), QString(), "Nothing", false)));
        QVERIFY(names("/").contains("Nothing/"));
    }

    void rootAndHomeAreRefused()
    {
        // The home folder comes with and without its trailing slash, so a plain comparison of the
        // two strings wouldn't catch both.
        for (const QString &folder : {QString("/"), QDir::homePath(), QDir::homePath() + "/"}) {
            // Clears the log of every kind of request, not just uploads: the refusal has to come
            // before the server is asked anything.
            fx->server.clearRequests();
            QString error;
            QVERIFY(!upload(dm()->createUploadTask(docs, "/", folder, QString(), "x", false), &error));
            QCOMPARE(error, QString("0 This folder cannot be uploaded"));
            QVERIFY(fx->server.requests().isEmpty());
        }
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
ZELVORA_TEST_MAIN(TestFbUploads)
#include "tst_fb_uploads.moc"
