// The windows that poll the daemon read it off the GUI thread: the query
// helper answers on the asker's thread, keeps one read out at a time and
// drops the answer of a query that went; the library details, the download
// tasks and the sync errors keep the GUI thread's pauses under a frame
// against a slow daemon, show what it gave and can close with a read out.
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include "client/services/daemon-query.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/repos/repo-detail-dialog.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "fake-daemon-list.h"
#include "gui-pause.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "ui-test-env.h"

namespace {

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A library that is uploading, read in three daemon calls.
struct SlowRepoRead {
    int delayMsec;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> guiThreadCalls = std::make_shared<std::atomic<int>>(0);

    RepoDetailReading operator()(const QString &id) const
    {
        *calls += 3;
        *guiThreadCalls += onGuiThread() ? 3 : 0;
        QThread::msleep(3 * delayMsec);
        RepoDetailReading reading;
        reading.answered = reading.synced = true;
        reading.local.id = id;
        reading.local.worktree = "/home/u/Lib";
        reading.local.syncState = LocalRepo::SYNC_STATE_ING;
        reading.local.syncStateStr = "uploading";
        reading.transferRead = true;
        reading.percent = 40;
        reading.rate = 2048;
        reading.intervalRead = true;
        reading.intervalSeconds = 30;
        return reading;
    }
};

CloneTask fetchTask()
{
    CloneTask task;
    task.repoId = task.repoName = "lib";
    task.worktree = "/home/u/lib";
    task.state = "fetch";
    task.stateStr = "Downloading files... 10%";
    return task;
}

SyncError syncError(int id)
{
    SyncError e;
    e.id = id;
    e.repoId = e.repoName = "lib";
    e.path = QStringLiteral("file %1.txt").arg(id);
    e.errorId = 9;
    e.errorStr = "Permission denied on server";
    e.timestamp = 1700000000;
    return e;
}

// One window under test: how to poll it, whether a read is out, what it
// shows once read, and the daemon calls made (all, on the GUI thread).
struct PolledWindow {
    std::unique_ptr<QWidget> window;
    std::function<void()> poll;
    std::function<bool()> reading;
    std::function<bool()> showsTheDaemon;
    std::function<int()> calls;
    std::function<int()> guiThreadCalls;
};

} // namespace

class TestWindowPolls : public QObject
{
    Q_OBJECT

private slots:
    void answersOnTheAskersThread();
    void askWhileOutKeepsTheLastOnly();
    void answerOfAGoneQueryIsDropped();
    void answerMayCloseTheWindow();
    void pollsKeepTheGuiThreadFree_data();
    void pollsKeepTheGuiThreadFree();

private:
    PolledWindow open(const QString &window, int delayMsec);

    UiTestEnv mEnv;
    RecordingPrompts mPrompts;
};

void TestWindowPolls::answersOnTheAskersThread()
{
    DaemonQuery query;
    QThread *readOn = nullptr;
    QThread *answeredOn = nullptr;
    query.ask([&] {
        readOn = QThread::currentThread();
        return 7;
    }, [&](int value) {
        answeredOn = QThread::currentThread();
        QCOMPARE(value, 7);
    });
    QVERIFY(query.isReading());
    QVERIFY(runUntil([&] { return !query.isReading(); }));
    QVERIFY(readOn && readOn != QThread::currentThread());
    QCOMPARE(answeredOn, QThread::currentThread());
}

// A poll asked while one is out waits for it; of those asked meanwhile,
// only the last is read (the freshest question).
void TestWindowPolls::askWhileOutKeepsTheLastOnly()
{
    DaemonQuery query;
    QSemaphore gate;
    QStringList read, answered;
    const auto ask = [&](const QString &name, bool wait) {
        query.ask([&, name, wait] {
            if (wait)
                gate.acquire();
            read << name;
            return name;
        }, [&](const QString &name) { answered << name; });
    };
    ask("first", true);
    ask("second", false);
    ask("third", false);
    gate.release();
    QVERIFY(runUntil([&] { return !query.isReading(); }));
    QCOMPARE(read, QStringList({"first", "third"}));
    QCOMPARE(answered, QStringList({"first", "third"}));
}

void TestWindowPolls::answerOfAGoneQueryIsDropped()
{
    QSemaphore gate, done;
    bool answered = false;
    auto *query = new DaemonQuery;
    query->ask([&] {
        gate.acquire();
        done.release();
        return 1;
    }, [&](int) { answered = true; });
    delete query;
    gate.release();
    QVERIFY(done.tryAcquire(1, 5000));
    // Whatever the reading thread posted has had its turn.
    DaemonQuery later;
    later.ask([] { return 0; }, [](int) {});
    QVERIFY(runUntil([&] { return !later.isReading(); }));
    QVERIFY(!answered);
}

// An answer that closes its window (a question that ends the flow) leaves
// the poll asked meanwhile unread.
void TestWindowPolls::answerMayCloseTheWindow()
{
    QSemaphore gate;
    std::atomic<int> reads{0};
    QPointer<DaemonQuery> query = new DaemonQuery;
    query->ask([&] {
        gate.acquire();
        return ++reads;
    }, [&](int) { delete query.data(); });
    query->ask([&] { return ++reads; }, [](int) {});
    gate.release();
    QVERIFY(runUntil([&] { return query.isNull(); }));
    DaemonQuery later;
    later.ask([] { return 0; }, [](int) {});
    QVERIFY(runUntil([&] { return !later.isReading(); }));
    QCOMPARE(reads.load(), 1);
}

PolledWindow TestWindowPolls::open(const QString &window, int delayMsec)
{
    PolledWindow polled;
    if (window == "repo details") {
        ServerRepo repo;
        repo.id = "lib";
        repo.name = "Lib";
        SlowRepoRead read{delayMsec};
        auto *dialog = new RepoDetailDialog(repo, LocalRepo(), read);
        polled.window.reset(dialog);
        polled.poll = [dialog] { dialog->updateRepoStatus(); };
        polled.reading = [dialog] { return dialog->isReading(); };
        polled.showsTheDaemon = [dialog] {
            return dialog->statusLabel()->text() == "uploading, 40%, 2 kB/s"
                   && dialog->localPathLabel()->text() == QDir::toNativeSeparators("/home/u/Lib")
                   && dialog->syncIntervalLabel()->text() == "every 30 seconds";
        };
        polled.calls = [read] { return read.calls->load(); };
        polled.guiThreadCalls = [read] { return read.guiThreadCalls->load(); };
    } else if (window == "download tasks") {
        FakeDaemonList<CloneTask> daemon({fetchTask()});
        daemon.setDelay(delayMsec);
        auto *dialog = new CloneTasksDialog({}, mPrompts, nullptr, daemon.fetch());
        CloneTasksTableModel *model = dialog->model();
        polled.window.reset(dialog);
        polled.poll = [dialog] { dialog->updateTasks(); };
        polled.reading = [model] { return model->isReading(); };
        polled.showsTheDaemon = [dialog, model] {
            return dialog->pages()->currentIndex() == 1 && model->rowCount() == 1
                   && model->index(0, 2).data().toString() == "Downloading files... 10%";
        };
        polled.calls = [daemon] { return daemon.calls(); };
        polled.guiThreadCalls = [daemon] { return daemon.guiThreadCalls(); };
    } else {
        FakeDaemonList<SyncError> daemon({syncError(2), syncError(1)});
        daemon.setDelay(delayMsec);
        auto *dialog = new SyncErrorsDialog(mEnv.windows(), nullptr, daemon.fetch());
        SyncErrorsTableModel *model = dialog->model();
        polled.window.reset(dialog);
        polled.poll = [dialog] { dialog->updateErrors(); };
        polled.reading = [model] { return model->isReading(); };
        polled.showsTheDaemon = [dialog, model] {
            return dialog->pages()->currentIndex() == 1 && model->rowCount() == 2 && model->errorAt(1).id == 1;
        };
        polled.calls = [daemon] { return daemon.calls(); };
        polled.guiThreadCalls = [daemon] { return daemon.guiThreadCalls(); };
    }
    return polled;
}

void TestWindowPolls::pollsKeepTheGuiThreadFree_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("delayMsec");
    for (const char *window : {"repo details", "download tasks", "sync errors"}) {
        for (int delay : {2, 200})
            QTest::addRow("%s, %d ms a call", window, delay) << QString(window) << delay;
    }
}

// Each poll runs until it answered; the window shows what the daemon gave.
// Then the window closes with a poll out: its answer is dropped.
void TestWindowPolls::pollsKeepTheGuiThreadFree()
{
    QFETCH(QString, window);
    QFETCH(int, delayMsec);
    PolledWindow polled = open(window, delayMsec);
    polled.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(polled.window.get()));
    QVERIFY(runUntil([&] { return !polled.reading() && polled.showsTheDaemon(); }));

    const double pause = longestPauseOfBest(5, 1, polled.poll, polled.reading);
    qInfo("%s, %d ms a daemon call: longest GUI pause %.1f ms", qPrintable(window), delayMsec, pause);
    QVERIFY(pause >= 0);
    QVERIFY2(pause < kFrameMsec, qPrintable(QString::number(pause)));
    QVERIFY(polled.showsTheDaemon());
    QVERIFY(polled.calls() >= 4);
    QCOMPARE(polled.guiThreadCalls(), 0);

    polled.poll();
    QVERIFY(polled.reading());
    polled.window.reset();
    // The read out ends on the reading thread; its answer finds no window.
    runUntil([] { return false; }, 3 * delayMsec + 100);
}

ZELVORA_TEST_MAIN(TestWindowPolls)
#include "tst_window_polls.moc"
