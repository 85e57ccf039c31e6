// The windows that poll the daemon read it off the GUI thread: the query
// helper answers on the asker's thread, keeps one read out at a time and
// drops the answer of a query that went; the library details, the download
// tasks and the sync errors keep the GUI thread's pauses under a frame
// against a slow daemon, show what it gave and can close with a read out.
// So do the two clicks the daemon can take long over: removing an account
// (its libraries are unsynced first) and creating an encrypted library
// (the daemon makes its keys); each shows the wait and then the outcome,
// and a window closed meanwhile gets no answer.
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/ui/accounts/account-card-buttons.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-tab.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/ui/library-setup/create-repo-dialog.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/repos/repo-detail-dialog.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/window-services.h"
#include "drovrpc/typed-marshal.h"
#include "fake-daemon-list.h"
#include "gui-pause.h"
#include "tests/support/build-paths.h"
#include "tests/support/fake-daemon-rpc.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/recording-window-prompts.h"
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

// A daemon call of a clicked action: how long it takes, whether the
// daemon refuses, and the calls made (all, on the GUI thread). While held,
// a call waits for release() (the pictures of the wait).
struct SlowCall {
    int delayMsec;
    bool refuses;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> guiThreadCalls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    // Counts the call and takes its time; true when the daemon does it.
    bool make() const
    {
        ++*calls;
        *guiThreadCalls += onGuiThread() ? 1 : 0;
        if (*held)
            gate->acquire();
        QThread::msleep(delayMsec);
        return !refuses;
    }
    void hold() const { *held = true; }
    void release() const
    {
        *held = false;
        gate->release();
    }
};

// The create-library page checks its folder with the daemon before it
// asks for keys; this stand-in accepts every folder.
int acceptEveryFolder(const char *, GError **)
{
    return 0;
}

// One clicked action under test: what makes it ready to click again (the
// account to remove), the click, whether the daemon's answer is still out,
// whether the window shows that wait, and whether it shows the outcome.
struct ClickedAction {
    std::unique_ptr<QWidget> window;
    std::function<void()> prepare;
    std::function<void()> click;
    std::function<bool()> waiting;
    std::function<bool()> showsWaiting;
    std::function<bool()> showsOutcome;
    SlowCall call;
};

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
    void slowClicksKeepTheGuiThreadFree_data();
    void slowClicksKeepTheGuiThreadFree();

private:
    PolledWindow open(const QString &window, int delayMsec);
    ClickedAction act(const QString &action, const SlowCall &call);
    ClickedAction removeAccount(const SlowCall &call);
    ClickedAction createEncryptedLibrary(const SlowCall &call);
    bool startStandInDaemon();

    UiTestEnv mEnv;
    RecordingPrompts mPrompts;
    RecordingWindowPrompts mWindowPrompts;
    // The create-library page's services: the applet's, with the test's
    // prompts and a client of the stand-in daemon.
    WindowServices mCreateServices;
    DrovikRpcClient mDaemonClient;
    bool mAccountsStarted = false;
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
    QVERIFY2(pause < pauseBoundMsec(delayMsec), qPrintable(QString::number(pause)));
    QVERIFY(polled.showsTheDaemon());
    QVERIFY(polled.calls() >= 4);
    QCOMPARE(polled.guiThreadCalls(), 0);

    polled.poll();
    QVERIFY(polled.reading());
    polled.window.reset();
    // The read out ends on the reading thread; its answer finds no window.
    runUntil([] { return false; }, 3 * delayMsec + 100);
}

bool TestWindowPolls::startStandInDaemon()
{
    static DrovrpcNamedPipeServer *server = nullptr;
    if (server)
        return true;
    createDaemonServices();
    drovrpc_register_typed_function(DROVIK_RPC_SERVICE, acceptEveryFolder, "drovik_check_path_for_clone");
    return listenOnDaemonPipe(&server) && mDaemonClient.tryConnectDaemon();
}

ClickedAction TestWindowPolls::removeAccount(const SlowCall &call)
{
    ClickedAction action;
    action.call = call;
    AccountManager *accounts = mEnv.windows().accounts;
    if (!mAccountsStarted)
        mAccountsStarted = startAccountsOnClosedServer(mEnv);
    const Account account = accounts->currentAccount();
    // The panel's account strip, and the accounts tab whose card is clicked.
    auto *window = new QWidget;
    auto *view = new AccountView(mEnv.windows(), mPrompts, [call](const QUrl &, const QString &, QString *error) {
        if (call.make())
            return true;
        *error = QStringLiteral("daemon says no");
        return false;
    }, window);
    auto *tab = new AccountsTab(accounts, window);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(view);
    layout->addWidget(tab);
    window->resize(450, 360);
    action.window.reset(window);
    action.prepare = [this, accounts, account] {
        accounts->setCurrentAccount(account);
        mPrompts.takeLines();
    };
    action.click = [tab] { tab->cardButtons(0)->button(AccountCardButtons::RemoveAction)->click(); };
    action.waiting = [view] { return view->isRemoving(); };
    action.showsWaiting = [view, tab] {
        const AccountCardButtons *card = tab->cardButtons(0);
        return !view->accountButton()->isEnabled() && view->cursor().shape() == Qt::BusyCursor && card
               && !card->button(AccountCardButtons::RemoveAction)->isEnabled()
               && card->button(AccountCardButtons::RemoveAction)->toolTip() == "Removing the account...";
    };
    // Refused or not, the account goes once the daemon has answered; a
    // refusal is told.
    action.showsOutcome = [this, view, tab, accounts, refuses = call.refuses] {
        const QStringList warned = mPrompts.texts(QStringLiteral("warning"));
        const QStringList told =
            refuses ? QStringList{"Failed to unsync libraries of this account: daemon says no"} : QStringList();
        return !accounts->hasAccount() && warned == told && view->accountButton()->isEnabled()
               && tab->model()->rowCount() == 0;
    };
    return action;
}

ClickedAction TestWindowPolls::createEncryptedLibrary(const SlowCall &call)
{
    ClickedAction action;
    action.call = call;
    Account account(closedServerUrl(), QStringLiteral("ann@example.com"), QStringLiteral("token"));
    account.serverInfo.majorVersion = 11;
    account.serverInfo.encryptedLibraryVersion = 2;
    account.serverInfo.encryptedLibraryPwdHashAlgo = QStringLiteral("pbkdf2_sha256");
    account.serverInfo.encryptedLibraryPwdHashParams = QStringLiteral("1000");
    const QString folder = QDir::homePath() + QStringLiteral("/Vault");
    QDir().mkpath(folder);
    auto *page = new CreateRepoDialog(mCreateServices, account, folder, nullptr,
                                      [call](const LibraryKeyRequest &request) -> std::optional<LibraryKeys> {
                                          if (!call.make() || request.password != QLatin1String("pw"))
                                              return std::nullopt;
                                          return LibraryKeys{"mg", "ph", "rk", QString()};
                                      });
    action.window.reset(page);
    page->mEncrypteCheckBox->click();
    page->mPassword->setText(QStringLiteral("pw"));
    page->mPasswordAgain->setText(QStringLiteral("pw"));
    action.prepare = [this] { mWindowPrompts.recorded.takeLines(); };
    action.click = [page] { QMetaObject::invokeMethod(page, "confirm_from_summary"); };
    action.waiting = [page] { return page->isMakingKeys(); };
    action.showsWaiting = [page] {
        return !page->mOkBtn->isEnabled() && !page->mName->isEnabled() && page->mStatusText->text() == "Creating...";
    };
    // With its keys the library is asked of the server (which is not
    // there); without, the page says so. Either way it can be tried again.
    action.showsOutcome = [this, page, refuses = call.refuses] {
        const QStringList warned = mWindowPrompts.recorded.texts(QStringLiteral("warning"));
        const QString told = refuses ? QStringLiteral("Failed to generate encryption key for this library")
                                     : QStringLiteral("Failed to create library on the server:");
        return warned.size() == 1 && warned.first().startsWith(told) && page->mOkBtn->isEnabled();
    };
    return action;
}

ClickedAction TestWindowPolls::act(const QString &action, const SlowCall &call)
{
    if (action == "remove account")
        return removeAccount(call);
    mCreateServices = mEnv.windows();
    mCreateServices.prompts = &mWindowPrompts;
    mCreateServices.rpc = [this] { return &mDaemonClient; };
    return createEncryptedLibrary(call);
}

void TestWindowPolls::slowClicksKeepTheGuiThreadFree_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("refuses");
    for (const char *action : {"remove account", "create encrypted library"}) {
        QTest::addRow("%s, done", action) << QString(action) << false;
        QTest::addRow("%s, refused", action) << QString(action) << true;
    }
}

// With 200 ms daemon calls the GUI thread keeps its pauses under a frame
// from the click to the answer, the window shows the wait and then the
// outcome. Then a window closed with the call out gets no answer.
void TestWindowPolls::slowClicksKeepTheGuiThreadFree()
{
    QFETCH(QString, action);
    QFETCH(bool, refuses);
    QVERIFY(startStandInDaemon());
    mPrompts.answer = true;
    mPrompts.takeLines();
    mWindowPrompts.recorded.takeLines();
    ClickedAction clicked = act(action, SlowCall{200, refuses});
    clicked.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(clicked.window.get()));

    // The shortest of a few attempts, as for the polls.
    double pause = -1;
    for (int attempt = 0; attempt < 5; attempt++) {
        clicked.prepare();
        GuiHoldWatch watch;
        clicked.click();
        QVERIFY(clicked.waiting());
        QVERIFY(clicked.showsWaiting());
        QVERIFY(runUntil([&] { return !clicked.waiting(); }));
        pause = pause < 0 ? watch.longestMs() : qMin(pause, watch.longestMs());
        QVERIFY(runUntil(clicked.showsOutcome));
    }
    qInfo("%s, 200 ms a daemon call: longest GUI pause %.1f ms", qPrintable(action), pause);
    // Under a frame on a quiet machine; held here is that no part of the
    // daemon's call lands on the GUI thread. The answer's own work (the
    // account store's write when the account goes) does, and takes longer
    // on a loaded machine.
    QVERIFY2(pause < clicked.call.delayMsec / 2, qPrintable(QString::number(pause)));
    QCOMPARE(clicked.call.calls->load(), 5);
    QCOMPARE(clicked.call.guiThreadCalls->load(), 0);

    // The wait as the user sees it, in both themes.
    if (!refuses) {
        const QString shots = QString::fromUtf8(zelvora_test_shots_dir());
        QVERIFY(QDir().mkpath(shots));
        clicked.prepare();
        clicked.call.hold();
        clicked.click();
        for (int theme : {0, 1}) {
            mEnv.setTheme(theme);
            saveShot(clicked.window.get(), shots, QString(action).replace(' ', '-') + "-waiting");
            QVERIFY(clicked.waiting() && clicked.showsWaiting());
        }
        mEnv.setTheme(0);
        clicked.call.release();
        QVERIFY(runUntil(clicked.showsOutcome));
    }
    const int made = clicked.call.calls->load();

    // Left with the call out: the page's Cancel, then the window goes.
    clicked.prepare();
    clicked.click();
    QVERIFY(clicked.waiting());
    if (auto *page = qobject_cast<CreateRepoDialog *>(clicked.window.get())) {
        page->mCacnelBtn->click();
        QVERIFY(!page->isMakingKeys());
        runUntil([] { return false; }, 400);
        QCOMPARE(clicked.call.calls->load(), made + 1);
        QVERIFY(mWindowPrompts.recorded.texts(QStringLiteral("warning")).isEmpty());
        clicked.prepare();
        clicked.click();
        QVERIFY(clicked.waiting());
    }
    clicked.window.reset();
    runUntil([] { return false; }, 400);
    QVERIFY(mPrompts.texts(QStringLiteral("warning")).isEmpty());
    QVERIFY(mWindowPrompts.recorded.texts(QStringLiteral("warning")).isEmpty());
    if (action == "remove account")
        QVERIFY(mEnv.windows().accounts->hasAccount());
}

ZELVORA_TEST_MAIN(TestWindowPolls)
#include "tst_window_polls.moc"
