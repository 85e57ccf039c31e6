/*
 * Runs the applet's logger against real files and reads back what reached the disk or a captured
 * stream. Before each test init() supplies an empty temporary folder; most tests then open the log
 * in it with applet_log_init(), send lines through applet_log() directly or through GLib's logging
 * calls, and compare the file with the time stamps cut off. The logger's state belongs to the
 * process and outlives a single test, so the test of the state before any init has to stay the
 * first slot: Qt Test runs slots in the order of their declaration.
 */
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "client/utils/applet-log.h"
#include "helper-env.h"
#include "tests/support/qt-test-main.h"

// The time stamp "[%x %X]" in front of each line.
static const QRegularExpression kStamp(QStringLiteral("^\\[[^\\]\\n]+ [^\\]\\n]+\\]"));

class TestAppletLog : public QObject
{
    Q_OBJECT

private:
    // The logs subfolder is not made here: applet_log_init() has to create it, and tests that
    // write into it by hand call that first.
    QString logPath() const { return mDir->filePath(QStringLiteral("logs/applet.log")); }
    QString oldPath() const { return mDir->filePath(QStringLiteral("logs/applet-old.log")); }
    // Returns a temporary, so a constData() pointer taken from it is valid only to the end of the
    // calling statement.
    QByteArray configDir() const { return QFile::encodeName(mDir->path()); }

    // The log's lines with their time stamps checked and removed.
    QStringList unstampedLines()
    {
        QStringList lines;
        const QString text = QString::fromUtf8(readAll(logPath()));
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto match = kStamp.match(line);
            // The offending line becomes the sole element, so the caller's comparison fails and
            // shows it.
            if (!match.hasMatch())
                return {QStringLiteral("unstamped: ") + line};
            // No blank follows the stamp: "[01/02/24 10:11:12]boom" leaves "boom".
            lines << line.mid(match.capturedLength());
        }
        return lines;
    }

    // Replaced in init(), which deletes the folder of the previous test together with its logs.
    QScopedPointer<QTemporaryDir> mDir;

private slots:
    void init() { mDir.reset(new QTemporaryDir); }

    // Runs first: nothing is opened, so nothing is written anywhere.
    void beforeInitWritesNothing()
    {
        // Descriptor 1 is watched because the logger does fall back to stdout while its file is
        // moved aside during rotation.
        const QByteArray out = captureFd(1, [] {
            applet_log(nullptr, G_LOG_LEVEL_MESSAGE, "early\n", nullptr);
        });
        QCOMPARE(out, QByteArray());
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    void linesCarryStampAndOneLineFeed_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("written");
        // A missing final line feed is added and an existing one is not doubled. The stamp stands
        // once per message, not per line, so "a\nb" gives one stamp, then "a\nb\n". An empty
        // message leaves a bare stamp without a line feed.
        QTest::newRow("no line feed") << QByteArray("abc") << QByteArray("abc\n");
        QTest::newRow("line feed kept single") << QByteArray("abc\n") << QByteArray("abc\n");
        QTest::newRow("empty: stamp only") << QByteArray("") << QByteArray("");
        QTest::newRow("inner line feed") << QByteArray("a\nb") << QByteArray("a\nb\n");
    }

    void linesCarryStampAndOneLineFeed()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, written);
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        applet_log(nullptr, G_LOG_LEVEL_INFO, message.constData(), nullptr);
        const QByteArray text = readAll(logPath());
        // The match length counts decoded characters but cuts bytes below; the two agree as long
        // as the stamp is ASCII.
        const auto match = kStamp.match(QString::fromUtf8(text));
        QVERIFY2(match.hasMatch(), text.constData());
        QCOMPARE(text.mid(match.capturedLength()), written);
    }

    void glibDomainsReachTheLog()
    {
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        // One message without a domain and one with a named domain: init must catch both. GLib's
        // default handler hides debug output unless asked for it, so the third line also shows
        // that the applet's own handler is at work.
        g_message("plain %d", 1);
        g_log("zelvora_config", G_LOG_LEVEL_WARNING, "config %s", "two");
        g_debug("debug three");
        QCOMPARE(unstampedLines(),
                 QStringList({"plain 1", "config two", "debug three"}));
    }

    void levelsAboveThresholdAreDropped()
    {
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        // The level is compared together with its flag bits. Debug is 128 and the recursion flag
        // 1, so 129 lies above plain debug, which is still logged. The user level in the next call
        // is 256.
        applet_log(nullptr, GLogLevelFlags(G_LOG_LEVEL_DEBUG | G_LOG_FLAG_RECURSION), "a", nullptr);
        applet_log(nullptr, GLogLevelFlags(1 << G_LOG_LEVEL_USER_SHIFT), "b", nullptr);
        // A null message leaves no trace, unlike an empty one, which still writes a stamp.
        applet_log(nullptr, G_LOG_LEVEL_MESSAGE, nullptr, nullptr);
        applet_log(nullptr, G_LOG_LEVEL_MESSAGE, "kept", nullptr);
        QCOMPARE(unstampedLines(), QStringList({"kept"}));
    }

    void fatalGoesToStderrBareAndToTheLogStamped()
    {
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        // Calls the handler directly, since g_log() would abort the test program after a fatal
        // message.
        const QByteArray err = captureFd(2, [] {
            applet_log(nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL), "boom",
                       nullptr);
        });
        QCOMPARE(err, QByteArray("boom"));
        QCOMPARE(unstampedLines(), QStringList({"boom"}));
    }

    void initFailsWhenLogFolderCannotBeMade()
    {
        // A regular file in place of the config folder: no folder can be made below it, whatever
        // the user's rights.
        const QString blocker = mDir->filePath(QStringLiteral("file"));
        QVERIFY(writeAll(blocker, "x"));
        QCOMPARE(applet_log_init(QFile::encodeName(blocker).constData()), -1);
    }

    void makeDirDropsTrailingSeparators()
    {
        // Neither a nor b exists yet, so both levels have to be made.
        const QString path = mDir->filePath(QStringLiteral("a/b"));
        QCOMPARE(makeDirWithParents(QFile::encodeName(path + "//\\").constData()), 0);
        QVERIFY(QFileInfo(path).isDir());
    }

    void rotatesOnlyAboveLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("rotated");
        // The limit itself is still allowed: 100 bytes stay, 101 are moved.
        QTest::newRow("at limit") << 100 << false;
        QTest::newRow("one byte over") << 101 << true;
    }

    void rotatesOnlyAboveLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, rotated);
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        // An old log is already there, so a rotation has to replace it, and without a rotation it
        // must stay as it is.
        QVERIFY(writeAll(oldPath(), "previous rotation"));
        QVERIFY(writeAll(logPath(), QByteArray(size, 'x')));

        const QByteArray out = captureFd(1, [this] {
            applet_log_rotate(configDir().constData(), 100);
        });
        // Sent after the rotation, to show which file is being written from then on.
        g_message("after");

        const QByteArray old = readAll(oldPath());
        if (rotated) {
            // The delete of the former old log is noted before the move.
            QVERIFY(old.startsWith(QByteArray(size, 'x')));
            QVERIFY(old.contains("Deleted old log file"));
            // While the log is moved aside its own messages go to stdout.
            QVERIFY2(QRegularExpression("^\\[[^\\]]+\\] Renamed .*applet.log to backup file")
                         .match(QString::fromUtf8(out)).hasMatch(), out.constData());
            QCOMPARE(unstampedLines(), QStringList({"after"}));
        } else {
            QCOMPARE(old, QByteArray("previous rotation"));
            // Only the start is compared, because "after" was appended behind the filler.
            QVERIFY(readAll(logPath()).startsWith(QByteArray(size, 'x')));
        }
    }

    void rotationWithoutLogOrOldFile()
    {
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        QVERIFY(QFile::remove(logPath()));
        applet_log_rotate(configDir().constData(), 0);  // nothing to rotate
        QVERIFY(!QFileInfo::exists(oldPath()));

        QVERIFY(writeAll(logPath(), "grown"));
        // Five bytes exceed a limit of zero, so the file moves. The old log holds exactly those
        // bytes, without the deletion note seen in rotatesOnlyAboveLimit().
        applet_log_rotate(configDir().constData(), 0);
        QCOMPARE(readAll(oldPath()), QByteArray("grown"));
    }

    void failedRenameKeepsLogging()
    {
        QCOMPARE(applet_log_init(configDir().constData()), 0);
        const QByteArray log = QFile::encodeName(logPath());
        // The target's folder does not exist, which makes the rename fail.
        const QByteArray unreachable = QFile::encodeName(mDir->filePath("missing/old.log"));
        QCOMPARE(applet_log_rename_to_old(log.constData(), unreachable.constData()), -1);
        g_message("still here");
        // Looks for the line among others, as the failed rename may have logged something of its
        // own.
        QVERIFY(unstampedLines().contains("still here"));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestAppletLog)
#include "tst_applet_log.moc"
