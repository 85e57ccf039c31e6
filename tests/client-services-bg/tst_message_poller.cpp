// The daemon's notifications, fetched over RPC from a stand-in daemon, and
// what each becomes: a balloon, a row of the sync-error store, or a
// question whose answer goes back.
#include "api-test-env.h"
#include "bg-fake-daemon.h"
#include "bg-test-hooks.h"
#include "client/api/activity-texts.h"
#include "client/services/message-poller.h"
#include "client/utils/brand.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

namespace {

const char kLib[] = "Docs";

QString errorJson(const QString &repoId, const char *more)
{
    // The extra text is put in right after the path, so it must start with a comma. An empty one
    // leaves the object without an err_id.
    return QString("{\"repo_id\": \"%1\", \"repo_name\": \"Docs\", \"path\": \"/a.txt\"%2}").arg(repoId, more);
}

} // namespace

class TestMessagePoller : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestApplet *applet = nullptr;
    MessagePoller *poller = nullptr;
    RecordingTray tray;
    RecordingSyncErrors errors;
    // Milliseconds on the poller's clock. Hold times pass by adding to it, with no real waiting.
    qint64 now = 1000000;
    RecordingPrompts prompts;

    // Feeds one notification through the daemon and one poll.
    void deliver(const QString &type, const QString &content)
    {
        {
            // The inner block gives the lock back before the poll, because the daemon side works
            // on the same state while it answers the RPC.
            QMutexLocker lock(&bg_daemon::state().mutex);
            bg_daemon::state().notifications << qMakePair(type, content);
        }
        // The poll does its work before it returns, so the tests can check the recorders right
        // after deliver().
        poller->checkNotification();
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        QVERIFY(bg_daemon::start());
        applet = new TestApplet(*env);
        // The recorders are in place before the poller is made and started, so no notice can go to
        // the real tray or store.
        serviceHooks().tray = &tray;
        serviceHooks().syncErrors = &errors;
        poller = new MessagePoller(prompts);
        poller->setClock([this] { return now; });
        poller->start();
        QVERIFY(poller->polling());
    }
    void cleanupTestCase()
    {
        // The poller goes first, while the hooks, the applet and its RPC side are still there. The
        // hooks are reset next because they point at members of this object.
        delete poller;
        resetServiceHooks();
        delete applet;
        delete env;
    }
    void init()
    {
        bg_daemon::reset();
        tray.shown.clear();
        errors.recorded.clear();
        errors.ignored.clear();
        prompts.takeLines();
        // A callback left by an earlier test would otherwise run inside the next question.
        prompts.whileOpen = nullptr;
        // Ten hold times, so no balloon of the last test can hold back one of the next.
        now += 10 * BalloonCoalescer::kHoldMsec;
    }

    void notifications_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        // Balloons are written as RecordingTray::texts() joins them. An empty list or warning in a
        // row means that none is expected.
        QTest::addColumn<QStringList>("balloons");
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QString>("warning");

        const QString brand = brandName();
        // Five fields split at tabs: the library name first, its id second and the description
        // last. The name keeps its spaces in the title, while the line break after the description
        // is gone from the message.
        QTest::newRow("sync.done") << "sync.done" << QString(" Docs \tr1 \t c1\tc0 \tAdded \"a.txt\".\n")
                                   << QStringList{"\" Docs \" is synchronized | " +
                                                  translateCommitDesc("Added \"a.txt\".")}
                                   << QStringList() << QString();
        // The empty text after the last tab counts as the fifth field, so this is well formed and
        // gives a balloon without a message.
        QTest::newRow("upload") << "sync.multipart_upload" << QString("Docs\tr2\tc1\tc0\t")
                                << QStringList{"Files uploaded to \"Docs\" | "} << QStringList() << QString();
        // One field too few, and one too many in the next row. Both are refused whole, with a
        // warning and no balloon built from the fields that did arrive.
        QTest::newRow("four fields") << "sync.done" << QString("Docs\tr3\tc1\tc0") << QStringList()
                                     << QStringList() << QString("Bad sync.done message format");
        QTest::newRow("six fields") << "sync.done" << QString("Docs\tr3\tc1\tc0\td\te") << QStringList()
                                    << QStringList() << QString("Bad sync.done message format");
        QTest::newRow("locked file, recorded")
            << "sync.error" << errorJson("r4", ", \"err_id\": 0")
            << QStringList{"Docs | Failed to sync file /a.txt\nFile is locked by other application. This file will be "
                           "updated when you close the application."}
            << QStringList{"r4:0"} << QString();
        QTest::newRow("no err_id reads as 0")
            << "sync.error" << errorJson("r5", "")
            << QStringList{"Docs | Failed to sync file /a.txt\nFile is locked by other application. This file will be "
                           "updated when you close the application."}
            << QStringList{"r5:0"} << QString();
        // Showing and recording are decided separately: this error gets a balloon but no row in
        // the store.
        QTest::newRow("locked folder, not recorded")
            << "sync.error" << errorJson("r6", ", \"err_id\": 1")
            << QStringList{"Docs | Failed to sync folder /a.txt\nSome file in this folder is locked by other "
                           "application. This folder will be updated when you close the application."}
            << QStringList() << QString();
        QTest::newRow("quota, the daemon's text") << "sync.error" << errorJson("r7", ", \"err_id\": 12")
                                                  << QStringList{"Docs | Storage quota full"} << QStringList()
                                                  << QString();
        QTest::newRow("stopped by logout") << "sync.error" << errorJson("r8", ", \"err_id\": 38")
                                           << QStringList{"Docs | Syncing is stopped by logout. Please re-sync the "
                                                          "library if needed"}
                                           << QStringList() << QString();
        // Both shown and recorded. corruptedKeyToldOncePerLibrary() checks how this error behaves
        // when it comes again.
        QTest::newRow("corrupted key") << "sync.error" << errorJson("r9", ", \"err_id\": 39")
                                       << QStringList{"Docs | The encryption key of this library is corrupted. "
                                                      "Please create a new library and upload files again."}
                                       << QStringList{"r9:39"} << QString();
        // An id inside the table that stands for no error, so it passes without a balloon, a row
        // or a warning.
        QTest::newRow("no error") << "sync.error" << errorJson("r10", ", \"err_id\": 29") << QStringList()
                                  << QStringList() << QString();
        // The highest id the table knows. The next two rows step outside it on either side, with
        // 41 and -1, and must warn instead of reading past the table.
        QTest::newRow("server lacks data") << "sync.error" << errorJson("r13", ", \"err_id\": 40")
                                           << QStringList{"Docs | The server is missing data this library's "
                                                          "upload relies on; the upload will be tried again"}
                                           << QStringList() << QString();
        QTest::newRow("past the table") << "sync.error" << errorJson("r11", ", \"err_id\": 41") << QStringList()
                                        << QStringList() << QString("Unknown sync error id 41");
        QTest::newRow("negative") << "sync.error" << errorJson("r12", ", \"err_id\": -1") << QStringList()
                                  << QStringList() << QString("Unknown sync error id -1");
        QTest::newRow("not json") << "sync.error" << QString("{oops") << QStringList() << QStringList()
                                  << QString("Failed to parse json: ");
        // Here the whole content is the library's name, with no fields or JSON around it.
        QTest::newRow("removed") << "repo.removed" << QString(kLib)
                                 << QStringList{brand + " | Folder for library Docs is removed or moved. The "
                                                        "library is unsynced."}
                                 << QStringList() << QString();
        // Known but not shown, so it is dropped without a warning. The unknown type in the next
        // row is dropped just as quietly.
        QTest::newRow("transfer") << "transfer" << QString("x") << QStringList() << QStringList() << QString();
        QTest::newRow("other type") << "sync.other" << QString("x") << QStringList() << QStringList() << QString();
    }
    void notifications()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QStringList, balloons);
        QFETCH(QStringList, recorded);
        QFETCH(QString, warning);
        // Only the start of the warning is compared, since details such as the parser's own
        // message follow it. Qt Test also fails the row when an announced message does not come.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
        deliver(type, content);
        QCOMPARE(tray.texts(), balloons);
        QCOMPARE(errors.recorded, recorded);
        QVERIFY(prompts.lines().isEmpty());
        // These notices are one-way, so nothing may be sent back to the daemon.
        QCOMPARE(bg_daemon::takeCalls(), QStringList());
    }

    void ignoredErrorShowsAndRecordsNothing()
    {
        // Same key form as the recorder builds, library id and error id. The poller has to ask
        // before it shows or records.
        errors.ignored << "r20:5";
        deliver("sync.error", errorJson("r20", ", \"err_id\": 5"));
        QVERIFY(tray.shown.isEmpty());
        QVERIFY(errors.recorded.isEmpty());
    }

    void corruptedKeyToldOncePerLibrary()
    {
        deliver("sync.error", errorJson("r30", ", \"err_id\": 39"));
        // Past the hold time, so the second balloon is missing because this library was told
        // already and not because it is being held back.
        now += 10 * BalloonCoalescer::kHoldMsec;
        deliver("sync.error", errorJson("r30", ", \"err_id\": 39"));
        // One more poll would bring out a summary if one had been kept waiting.
        poller->checkNotification();
        QCOMPARE(tray.shown.size(), 1);
        // Only the balloon is limited to one, and the store gets a row each time.
        QCOMPARE(errors.recorded, QStringList({"r30:39", "r30:39"}));
    }

    // A burst of one notice for one library makes one balloon now and one
    // summary later; another library is not held up.
    void burstIsCoalesced()
    {
        // The notice for /f0 goes out at once, and those for /f1, /f2 and /f3 follow 1, 2 and 3
        // seconds later and are held. This needs a hold time of more than 3 seconds.
        for (int i = 0; i < 4; ++i) {
            deliver("sync.error", errorJson("r40", ", \"err_id\": 0").replace("/a.txt", QString("/f%1").arg(i)));
            now += 1000;
        }
        deliver("sync.error", errorJson("r41", ", \"err_id\": 0"));
        // One balloon for r40 and one for r41, which went out although r40 was being held.
        QCOMPARE(tray.shown.size(), 2);
        QCOMPARE(tray.shown[1].repoId, QString("r41"));
        now += BalloonCoalescer::kHoldMsec;
        poller->checkNotification();
        QCOMPARE(tray.shown.size(), 3);
        // The summary carries the text of the newest notice, /f3, and counts the other held ones,
        // /f1 and /f2, as "2 more". The one already shown is not counted.
        QVERIFY(tray.shown[2].message.startsWith("Failed to sync file /f3\n"));
        QVERIFY(tray.shown[2].message.endsWith("(2 more like this)"));
        // Quiet for a hold time: the next one goes out at once.
        now += 2 * BalloonCoalescer::kHoldMsec;
        // A poll with nothing new lets the hold for r40 run out, so the next notice counts as a
        // first one.
        poller->checkNotification();
        deliver("sync.error", errorJson("r40", ", \"err_id\": 0"));
        QCOMPARE(tray.shown.size(), 4);
    }

    // A flood over many libraries: one balloon for each of the first
    // kMaxKeys, the rest held back as one summary.
    void floodIsCapped()
    {
        // Eight libraries over the limit. All notices arrive at the same clock time, so no key is
        // freed during the flood.
        const int libraries = BalloonCoalescer::kMaxKeys + 8;
        for (int i = 0; i < libraries; ++i)
            deliver("sync.error", errorJson(QString("r5%1").arg(i), ", \"err_id\": 0"));
        QCOMPARE(tray.shown.size(), BalloonCoalescer::kMaxKeys);
        now += BalloonCoalescer::kHoldMsec;
        poller->checkNotification();
        QCOMPARE(tray.shown.size(), BalloonCoalescer::kMaxKeys + 1);
        // Of the eight held notices the last one lends the summary its library and text, and the
        // other seven are only counted.
        QCOMPARE(tray.shown.last().repoId, QString("r5%1").arg(libraries - 1));
        QVERIFY(tray.shown.last().message.endsWith("(7 other notices not shown)"));
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("warning");
        // The part before the bar is the line about the deleted files and the part after it is the
        // question. A row with nothing to say about the files expects the text to start with the
        // bar.
        const QString ask = "|Do you want to delete files in library \"Docs\"?";
        // The spaces around the name are there to be trimmed: the expected question has "Docs"
        // without them, unlike the sync.done balloon.
        const QString matching = "{\"repo_name\": \" Docs \", \"delete_files\": \"Deleted \\\"a.txt\\\" and 3 more "
                                 "files.\", \"confirmation_id\": \"c1\"}";
        // The number sent back is 0 for yes and 1 for no, so it marks a refusal and not an
        // agreement.
        QTest::newRow("yes: go ahead") << matching << true << "Deleted \"a.txt\" and 3 more files." + ask
                                       << QStringList{"confirm c1 0"} << QString();
        QTest::newRow("no: refuse") << matching << false << "Deleted \"a.txt\" and 3 more files." + ask
                                    << QStringList{"confirm c1 1"} << QString();
        // A text that does not have the expected form is left out, but the question is still asked
        // and the answer still sent.
        QTest::newRow("other wording") << "{\"repo_name\": \"Docs\", \"delete_files\": \"many\", "
                                          "\"confirmation_id\": \"c2\"}"
                                       << true << ask << QStringList{"confirm c2 0"} << QString();
        // Without a readable object there is no confirmation id to answer, so nothing is asked and
        // nothing is sent. The next row is valid JSON but an array, and it ends the same way with
        // a different warning.
        QTest::newRow("not json") << "{x" << true << QString() << QStringList() << QString("Failed to parse json:");
        QTest::newRow("not an object") << "[1]" << true << QString() << QStringList()
                                       << QString("Malformed json string:");
    }
    void deleteConfirmation()
    {
        QFETCH(QString, content);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QStringList, calls);
        QFETCH(QString, warning);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
        // The question is answered inside the poll, so the answer has to be set before deliver().
        prompts.answer = yes;
        deliver("sync.del_confirmation", content);
        // An empty question in the table means that none may be asked.
        const QStringList asked = question.isEmpty() ? QStringList() : QStringList{"yesNoOrSettings(" + question + ")"};
        QCOMPARE(prompts.lines(), asked);
        QCOMPARE(bg_daemon::takeCalls(), calls);
    }

    // While the daemon is away nothing calls it; an answer given meanwhile
    // is dropped, and polling resumes with the restarted daemon.
    void noCallsWhileDaemonAway()
    {
        prompts.answer = true;
        // Runs while the question is open, so the daemon is gone by the time the yes comes back.
        prompts.whileOpen = [this] { poller->onDaemonDead(); };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^daemon is away"));
        deliver("sync.del_confirmation", "{\"repo_name\": \"Docs\", \"delete_files\": \"x\", \"confirmation_id\": "
                                         "\"c9\"}");
        QVERIFY(!poller->polling());
        // Taken after the first poll, so the comparison below covers only what happens while the
        // daemon is away.
        const int before = bg_daemon::queries();
        deliver("sync.done", "Docs\tr50\tc1\tc0\tx");
        QCOMPARE(bg_daemon::queries(), before);
        // The yes for c9 would show up here as a confirm call if it had been sent.
        QCOMPARE(bg_daemon::takeCalls(), QStringList());
        QVERIFY(tray.shown.isEmpty());

        poller->onDaemonRestarted();
        QVERIFY(poller->polling());
        // Polled by hand so that the test need not wait for the timer. It fetches the notice left
        // from before the restart, which shows that it was delayed and not lost.
        poller->checkNotification();
        QCOMPARE(tray.shown.size(), 1);
    }
};

ZELVORA_TEST_MAIN(TestMessagePoller)
#include "tst_message_poller.moc"
