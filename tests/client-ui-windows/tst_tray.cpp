// The tray icon: which state wins, the rate tool tips, the tool tip of the
// current state, the animation that never hides a warning, the balloon
// queue's pacing, order, cap and coalescing, and balloons reaching the
// desktop's notification service when no tray takes them (run on a private
// D-Bus session bus); the background services'
// balloons joining the tray's queue; the settings entries of the menu and
// the panel following the settings window's opener; the menu's entries and
// accelerators, and its daemon reads kept off the GUI thread.
#include <QAction>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/accounts/account-view.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/settings-opener.h"
#include "client/ui/tray/balloon-queue.h"
#include "client/services/repo-service.h"
#include "client/ui/tray/tray-daemon-reader.h"
#include "client/ui/tray/tray-icon.h"
#include "client/ui/tray/tray-notifier.h"
#include "client/ui/tray/tray-state.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/write-file.h"
#include "ui-test-env.h"

// Stands in for the desktop's notification daemon.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;
    QStringList desktopEntries;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        summaries << summary;
        bodies << body;
        desktopEntries << hints.value(QStringLiteral("desktop-entry")).toString();
        return uint(summaries.size());
    }
};

// A daemon for the tray's reads, with a count of the calls made on the GUI
// thread (which fail, as a stuck daemon would hold the GUI there) and a gate
// that holds each call until the test lets it through.
class FakeTrayDaemon : public TrayDaemonSource
{
public:
    std::atomic<bool> answering{true};
    std::atomic<bool> hasErrors{false};
    std::atomic<int> upload{0};
    std::atomic<QSemaphore *> gate{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> guiThreadCalls{0};

    int transferRates(int *up, int *down) override
    {
        if (!enter())
            return -1;
        *up = upload;
        *down = 0;
        return 0;
    }
    int hasSyncErrors(bool *has) override
    {
        if (!enter())
            return -1;
        *has = hasErrors;
        return 0;
    }

private:
    bool enter()
    {
        calls++;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            guiThreadCalls++;
            return false;
        }
        if (QSemaphore *held = gate)
            held->acquire();
        return answering;
    }
};

class TestTray : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;

    static TrayMessage message(const QString &title, const QString &text = QStringLiteral("body"))
    {
        TrayMessage m;
        m.title = title;
        m.message = text;
        return m;
    }

    static QAction *actionNamed(DrovikTrayIcon &tray, const QString &text)
    {
        for (QAction *action : tray.menu()->actions())
            if (QString(action->text()).remove('&') == text)
                return action;
        return nullptr;
    }

    // The state whose icon the tray shows (the animation's frames included).
    static int shownState(DrovikTrayIcon &tray)
    {
        for (TrayState state : {DAEMON_UP, DAEMON_DOWN, AUTO_SYNC_DISABLED, TRANSFER_1, TRANSFER_2, WARNING,
                                NOTIFICATION})
            if (tray.icon().cacheKey() == tray.stateToIcon(state).cacheKey())
                return int(state);
        return -1;
    }

private slots:
    void initTestCase() { env = new UiTestEnv; }
    void cleanupTestCase() { delete env; }

    void statePrecedence_data()
    {
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<bool>("serversUp");
        QTest::addColumn<bool>("syncErrors");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("errorsButton");
        QTest::newRow("auto sync off wins") << false << false << true << int(AUTO_SYNC_DISABLED)
                                            << "auto sync is disabled" << false;
        QTest::newRow("server down before sync errors") << true << false << true << int(WARNING)
                                                        << "some servers not connected" << false;
        QTest::newRow("sync errors") << true << true << true << int(WARNING) << "have some sync error" << true;
        QTest::newRow("normal") << true << true << false << int(DAEMON_UP) << "" << false;
    }
    void statePrecedence()
    {
        QFETCH(bool, autoSync);
        QFETCH(bool, serversUp);
        QFETCH(bool, syncErrors);
        QFETCH(int, state);
        QFETCH(QString, tip);
        QFETCH(bool, errorsButton);
        const TrayStateChoice choice = chooseTrayState(autoSync, serversUp, syncErrors);
        QCOMPARE(int(choice.state), state);
        QCOMPARE(choice.toolTip, tip);
        QCOMPARE(choice.showSyncErrorsButton, errorsButton);
    }

    void rateToolTips_data()
    {
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::addColumn<QString>("tip");
        QTest::newRow("both") << 2000 << 3500000 << "Uploading 2 kB/s, Downloading 3.5 MB/s\n";
        QTest::newRow("upload only") << 2000 << 0 << "Uploading 2 kB/s\n";
        QTest::newRow("download only") << -1 << 999 << "Downloading 999 B/s\n";
        QTest::newRow("nothing moves") << 0 << 0 << "";
    }
    void rateToolTips()
    {
        QFETCH(int, up);
        QFETCH(int, down);
        QFETCH(QString, tip);
        QCOMPARE(transferToolTip(up, down), tip);
    }

    // The tool tip says what the state is now: a warning with another cause
    // changes it, the rates come and go above it.
    void toolTipFollowsTheCurrentState()
    {
        DrovikTrayIcon tray(env->windows());
        QCOMPARE(tray.state(), DAEMON_DOWN);
        QCOMPARE(tray.toolTip(), QString("Zelvora"));
        bool serversUp = false;
        tray.setServerStatusSource([&serversUp] { return serversUp; });
        tray.refreshTrayIcon();
        QCOMPARE(tray.state(), WARNING);
        QCOMPARE(tray.toolTip(), QString("some servers not connected"));
        serversUp = true;
        tray.slotSyncErrorUpdate();
        tray.refreshTrayIcon();
        QCOMPARE(tray.state(), WARNING);
        QCOMPARE(tray.toolTip(), QString("have some sync error"));
        tray.setTransferRates(2000, 0);
        QCOMPARE(tray.toolTip(), QString("Uploading 2 kB/s\nhave some sync error"));
        tray.setTransferRates(0, 0);
        QCOMPARE(tray.toolTip(), QString("have some sync error"));
        tray.showSyncErrorsDialog();
        QCOMPARE(tray.state(), DAEMON_UP);
        QCOMPARE(tray.toolTip(), QString("Zelvora"));
        tray.setTransferRates(0, 999);
        QCOMPARE(tray.toolTip(), QString("Downloading 999 B/s\nZelvora"));
        tray.setTransferRates(0, 0);
        QCOMPARE(tray.toolTip(), QString("Zelvora"));
    }

    // A library list that gets no answer from the server warns at once; an
    // answer (even an error status) does not.
    void unreachableLibraryListWarns()
    {
        DrovikTrayIcon tray(env->windows());
        tray.setServerStatusSource([] { return true; });
        tray.refreshTrayIcon();
        QCOMPARE(tray.state(), DAEMON_UP);
        emit RepoService::instance()->refreshFailed(
            ApiError::fromNetworkError(QNetworkReply::ConnectionRefusedError, "Connection refused"));
        QCOMPARE(tray.state(), WARNING);
        emit RepoService::instance()->refreshSuccess({});
        QCOMPARE(tray.state(), DAEMON_UP);
        emit RepoService::instance()->refreshFailed(ApiError::fromHttpError(500));
        QCOMPARE(tray.state(), DAEMON_UP);
    }

    void animationStopsAfterEightFrames()
    {
        DrovikTrayIcon tray(env->windows());
        tray.setServerStatusSource([] { return true; });
        tray.refreshTrayIcon();
        tray.setTransferRates(2000, 0);
        QVERIFY(tray.rotating());
        QList<int> frames;
        for (int i = 0; i < 9; i++) {
            tray.rotateTrayIcon();
            frames << shownState(tray);
        }
        QCOMPARE(frames.mid(0, 4), (QList<int>{TRANSFER_1, TRANSFER_2, TRANSFER_1, TRANSFER_2}));
        QCOMPARE(frames.last(), int(DAEMON_UP));
        QCOMPARE(tray.state(), DAEMON_UP);
        QVERIFY(!tray.rotating());
    }

    // Transfers while a warning stands leave the warning's icon; a warning
    // that comes during the animation ends it at once; an animation that
    // ends shows the state as it is then.
    void animationNeverHidesAWarning()
    {
        DrovikTrayIcon tray(env->windows());
        bool serversUp = false;
        tray.setServerStatusSource([&serversUp] { return serversUp; });
        tray.refreshTrayIcon();
        tray.setTransferRates(2000, 3000);
        QVERIFY(!tray.rotating());
        QCOMPARE(shownState(tray), int(WARNING));

        serversUp = true;
        tray.refreshTrayIcon();
        tray.setTransferRates(2000, 3000);
        tray.rotateTrayIcon();
        QCOMPARE(shownState(tray), int(TRANSFER_1));
        serversUp = false;
        tray.refreshTrayIcon();  // the refresh timer, while the animation runs
        QVERIFY(!tray.rotating());
        QCOMPARE(shownState(tray), int(WARNING));

        serversUp = true;
        tray.refreshTrayIcon();
        tray.setTransferRates(2000, 0);
        tray.rotateTrayIcon();
        serversUp = false;  // not refreshed yet when the last frame has gone
        for (int i = 0; i < 8; i++)
            tray.rotateTrayIcon();
        QVERIFY(!tray.rotating());
        QCOMPARE(shownState(tray), int(WARNING));
        QCOMPARE(tray.toolTip(), QString("Uploading 2 kB/s\nsome servers not connected"));
    }

    void balloonsPacedInOrder()
    {
        BalloonQueue queue;
        for (int i = 1; i <= 5; i++)
            queue.post(message(QStringLiteral("m%1").arg(i)));
        QStringList shown;
        const qint64 start = 1000000;
        for (qint64 now = start; now < start + 30000; now += 1000)
            if (const auto next = queue.takeDue(now))
                shown << QStringLiteral("%1@%2").arg(next->title).arg(now - start);
        QCOMPARE(shown, (QStringList{"m1@0", "m2@5000", "m3@10000", "m4@15000", "m5@20000"}));
    }

    void floodIsCappedAndCoalesced()
    {
        BalloonQueue queue;
        queue.post(message("same"));
        queue.post(message("same"));  // equal to one waiting: dropped
        QCOMPARE(queue.waiting(), 1);
        for (int i = 0; i < 100; i++)
            queue.post(message(QStringLiteral("sync %1").arg(i)));
        QCOMPARE(queue.waiting(), BalloonQueue::kMaxWaiting);
        QCOMPARE(queue.overflow(), 100 - (BalloonQueue::kMaxWaiting - 1));
        QStringList texts;
        qint64 now = 0;
        while (const auto next = queue.takeDue(now)) {
            texts << next->message;
            now += BalloonQueue::kIntervalMsec;
        }
        QCOMPARE(texts.size(), BalloonQueue::kMaxWaiting + 1);
        QCOMPARE(texts.last(), QString("91 more notifications"));
        QVERIFY(queue.isEmpty());
    }

    void trayQueuesUntilStarted()
    {
        DrovikTrayIcon tray(env->windows());
        QStringList shown;
        tray.setBalloonPresenter([&shown](const TrayMessage &m) { shown << m.title; });
        tray.showMessage("first", "text", "repo-1", "commit-1");
        QVERIFY(shown.isEmpty());
        tray.start();
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{"first"}, 3000);
        QCOMPARE(tray.balloons().lastRepoId(), QString("repo-1"));
    }

    void withoutTrayBalloonsBecomeDesktopNotifications()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no D-Bus session bus");
        FakeNotifications daemon;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        const QString desktopFile = QGuiApplication::desktopFileName();
        QGuiApplication::setDesktopFileName("com.example.TrayTest");
        DrovikTrayIcon tray(env->windows());  // never shown: no tray takes the balloon
        tray.showMessage("Library synced", "docs is up to date");
        tray.checkTrayIconMessageQueue();
        QTRY_COMPARE(daemon.summaries, QStringList{"Library synced"});
        QCOMPARE(daemon.bodies, QStringList{"docs is up to date"});
        // The sender is named by the desktop entry the application set.
        QCOMPARE(daemon.desktopEntries, QStringList{"com.example.TrayTest"});
        QGuiApplication::setDesktopFileName(desktopFile);
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
    }

    // Each state's icon comes from the icon theme where the theme has it,
    // from the program's image otherwise.
    void statesTakeThemedIcons()
    {
        QTemporaryDir theme;
        const QString name = QStringLiteral("zelvora-tray-test");
        QDir(theme.path()).mkpath(name + "/scalable");
        writeFile(theme.filePath(name + "/index.theme"),
                  "[Icon Theme]\nName=zelvora-tray-test\nDirectories=scalable\n\n"
                  "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        const QString warning = trayStateIcon(WARNING).themeName;
        writeFile(theme.filePath(name + "/scalable/" + warning + ".svg"),
                  "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                  "<rect width='16' height='16'/></svg>");
        const QStringList paths = QIcon::themeSearchPaths();
        const QString previous = QIcon::themeName();
        QIcon::setThemeSearchPaths({theme.path()});
        QIcon::setThemeName(name);
        {
            DrovikTrayIcon tray(env->windows());
            QCOMPARE(tray.state(), DAEMON_DOWN);
            QCOMPARE(tray.icon().name(), QString()); // the theme lacks it
            tray.setServerStatusSource([] { return false; });
            tray.refreshTrayIcon();
            QCOMPARE(tray.state(), WARNING);
            QCOMPARE(tray.icon().name(), warning);
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(previous);
        // Every state has a name of its own, so the animation's frames differ.
        QSet<QString> names;
        for (TrayState state : {DAEMON_UP, DAEMON_DOWN, AUTO_SYNC_DISABLED, TRANSFER_1, TRANSFER_2, WARNING,
                                NOTIFICATION})
            names << trayStateIcon(state).themeName;
        QCOMPARE(names.size(), 7);
    }

    // The entries shown name the other theme and the auto sync switch that
    // applies, and each has an accelerator of its own in either theme. The
    // auto sync switch's two entries (one hidden) share theirs.
    void menuEntriesAndAccelerators_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("themeEntry");
        QTest::newRow("light") << 0 << "Dark theme";
        QTest::newRow("dark") << 1 << "Light theme";
    }
    void menuEntriesAndAccelerators()
    {
        QFETCH(int, theme);
        QFETCH(QString, themeEntry);
        env->setTheme(theme);
        DrovikTrayIcon tray(env->windows(), nullptr, std::make_unique<FakeTrayDaemon>());
        tray.prepareContextMenu();
        QStringList visible;
        QHash<QString, QString> keyOwner;
        for (QAction *action : tray.menu()->actions()) {
            if (action->isSeparator())
                continue;
            const QString key = QKeySequence::mnemonic(action->text()).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(action->text() + " has no accelerator"));
            if (!action->isVisible())
                continue;
            QVERIFY2(!keyOwner.contains(key),
                     qPrintable(QString("%1 and %2 share %3").arg(keyOwner.value(key), action->text(), key)));
            keyOwner.insert(key, action->text());
            visible << QString(action->text()).remove('&');
        }
        QVERIFY(visible.contains(themeEntry));
        QVERIFY(visible.contains("Disable auto sync")); // auto sync is on without a daemon to say otherwise
        QVERIFY(!visible.contains("Enable auto sync"));
        QCOMPARE(QKeySequence::mnemonic(actionNamed(tray, "Enable auto sync")->text()),
                 QKeySequence::mnemonic(actionNamed(tray, "Disable auto sync")->text()));
        env->setTheme(0);
    }

    // The menu opens without a call to the daemon on the GUI thread: even
    // with the daemon stuck, it is ready at once, and the errors entry and
    // the rates follow the answers read on the tray's own thread.
    void menuReadsTheDaemonOffTheGuiThread()
    {
        auto owned = std::make_unique<FakeTrayDaemon>();
        FakeTrayDaemon *daemon = owned.get();
        daemon->hasErrors = true;
        daemon->upload = 2000;
        DrovikTrayIcon tray(env->windows(), nullptr, std::move(owned));
        QAction *errors = actionNamed(tray, "Show file sync errors");
        QVERIFY(errors);
        QTRY_VERIFY(errors->isEnabled());
        tray.refreshTrayIconToolTip();
        QTRY_VERIFY(tray.toolTip().startsWith("Uploading 2 kB/s\n"));

        QSemaphore gate;
        daemon->gate = &gate;
        daemon->hasErrors = false;
        QElapsedTimer opening;
        opening.start();
        tray.prepareContextMenu();
        tray.menu()->popup(QPoint(20, 20));
        QVERIFY(opening.elapsed() < 500);
        QVERIFY(errors->isEnabled()); // the last answer until the next lands
        gate.release(100);
        QTRY_VERIFY(!errors->isEnabled());

        daemon->gate = nullptr;
        daemon->answering = false; // a daemon restarting
        tray.refreshTrayIconToolTip();
        QTRY_VERIFY(!tray.toolTip().startsWith("Uploading"));
        QVERIFY(!errors->isEnabled());
        tray.menu()->hide();
        QVERIFY(daemon->calls > 0);
        QCOMPARE(daemon->guiThreadCalls.load(), 0);
    }

    // A service's balloon waits in the tray's queue like the tray's own and
    // keeps its library and commit; once the tray is gone, one only goes to
    // the log.
    void servicesBalloonsJoinTheQueue()
    {
        auto *tray = new DrovikTrayIcon(env->windows());
        TrayIconNotifier notifier(tray);
        serviceHooks().tray = &notifier;
        QStringList shown;
        tray->setBalloonPresenter([&shown](const TrayMessage &m) { shown << m.title + "/" + m.message; });
        TrayBalloon balloon;
        balloon.title = "Synced";
        balloon.message = "notes";
        balloon.repoId = "repo-9";
        balloon.commitId = "commit-9";
        serviceHooks().tray->showMessage(balloon);
        QCOMPARE(tray->balloons().waiting(), 1);
        tray->start();
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{"Synced/notes"}, 3000);
        QCOMPARE(tray->balloons().lastRepoId(), QString("repo-9"));
        QCOMPARE(tray->balloons().lastCommitId(), QString("commit-9"));
        delete tray;
        serviceHooks().tray->showMessage(balloon);
        resetServiceHooks();
    }

    // Both settings entries stay hidden until the settings window's area
    // hands over its opener, then open it through that one call.
    void settingsEntriesFollowTheOpener()
    {
        DrovikTrayIcon tray(env->windows());
        AccountView view(env->windows());
        QAction *entry = nullptr;
        for (QAction *action : tray.menu()->actions())
            if (QString(action->text()).remove('&') == "Settings")
                entry = action;
        QVERIFY(entry);
        QPushButton *button = view.button("mSettingsPushButton");
        view.show();
        // The applet hands over its settings window when it is built.
        QVERIFY(SettingsOpener::instance()->available());
        SettingsOpener::instance()->setOpener({});
        tray.prepareContextMenu();
        QVERIFY(!entry->isVisible());
        QVERIFY(!button->isVisible());
        entry->trigger(); // no window to open: nothing happens

        int opened = 0;
        SettingsOpener::instance()->setOpener([&opened] { opened++; });
        tray.prepareContextMenu();
        QVERIFY(entry->isVisible());
        QVERIFY(button->isVisible());
        entry->trigger();
        button->click();
        QCOMPARE(opened, 2);

        SettingsOpener::instance()->setOpener({});
        tray.prepareContextMenu();
        QVERIFY(!entry->isVisible());
        QVERIFY(!button->isVisible());
    }
};

ZELVORA_TEST_MAIN(TestTray)
#include "tst_tray.moc"
