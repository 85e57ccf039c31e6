// A click that hands a page or a folder to the desktop tells the user when
// nothing there takes it, naming the address or folder to open by hand; when
// the desktop takes it, nothing is said. The tray's help and log entries,
// the account view's server link and the sync-error cards go through it.
#include <QTest>

#include "client/api/account-manager.h"
#include "client/services/desktop-open.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/repos/sync-errors-model.h"
#include "client/ui/repos/sync-errors-view.h"
#include "client/ui/window-services.h"
#include "client/ui/tray/tray-icon.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-desktop.h"
#include "tests/support/recording-prompts.h"
#include "ui-test-env.h"

class TestOpenNotices : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    RecordingDesktop desktop;

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        QVERIFY(QDir().mkpath(env->path("data")));
        QCOMPARE(env->applet()->accountManager()->start(env->path("data")), 0);
        env->applet()->accountManager()->setCurrentAccount(
            Account(QUrl("https://files.example.org/"), "ann@example.org", "token"));
    }
    void cleanupTestCase() { delete env; }
    void init()
    {
        desktop = RecordingDesktop();
        serviceHooks().desktop = &desktop;
    }
    void cleanup() { resetServiceHooks(); }

    void eachOpenerTells_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("named");
        for (const bool opens : {true, false}) {
            const char *how = opens ? "opens" : "nothing opens it";
            QTest::addRow("page, %s", how) << "page" << (opens ? "" : "https://files.example.org/help");
            QTest::addRow("folder, %s", how) << "folder" << (opens ? "" : "\"/home/u/zelvora/Notes\"");
            QTest::addRow("tray help, %s", how) << "tray help" << (opens ? "" : "https://");
            QTest::addRow("tray logs, %s", how) << "tray logs" << (opens ? "" : "logs");
            QTest::addRow("account server link, %s", how)
                << "account view" << (opens ? "" : "https://files.example.org/");
        }
    }
    void eachOpenerTells()
    {
        QFETCH(QString, opener);
        QFETCH(QString, named);
        desktop.canOpenUrl = named.isEmpty();
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        if (opener == "page") {
            QCOMPARE(openPageOrTell(QUrl("https://files.example.org/help")), desktop.canOpenUrl);
        } else if (opener == "folder") {
            QCOMPARE(openFolderOrTell("/home/u/zelvora/Notes"), desktop.canOpenUrl);
        } else if (opener == "tray help") {
            DrovikTrayIcon tray(env->windows());
            tray.openHelp();
        } else if (opener == "tray logs") {
            DrovikTrayIcon tray(env->windows());
            tray.openLogDirectory();
        } else {
            AccountView view(env->windows(), prompts);
            view.visitServerInBrowser(QString());
        }
        QCOMPARE(desktop.urls.size(), 1);
        const QStringList warnings = prompts.texts("warning");
        QCOMPARE(warnings.size(), named.isEmpty() ? 0 : 1);
        if (!named.isEmpty())
            QVERIFY2(warnings.first().contains(named), qPrintable(warnings.first()));
    }

    // A card whose library is no longer synced here has no folder to open:
    // the user hears why instead of nothing. The keyboard reaches the
    // card's folder and page (Enter, Ctrl+Enter) as the mouse does.
    void syncErrorOfAGoneLibrary()
    {
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        SyncError error;
        error.repoId = "0000aaaa-0000-4000-8000-000000000009";
        error.path = "notes/plan.txt";
        SyncErrorsTableModel model(nullptr, [error](QList<SyncError> *errors) {
            *errors = {error};
            return true;
        });
        QVERIFY(QTest::qWaitFor([&] { return !model.isReading(); }));
        WindowServices services = env->windows();
        services.prompts = nullptr;  // the recording ones
        SyncErrorsTableView view(services);
        view.setModel(&model);
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(desktop.urls.isEmpty());
        const QStringList warnings = prompts.texts("warning");
        QCOMPARE(warnings.size(), 2);
        for (const QString &text : warnings)
            QVERIFY2(text.contains("\"notes/plan.txt\""), qPrintable(text));
    }
};

ZELVORA_TEST_MAIN(TestOpenNotices)
#include "tst_open_notices.moc"
