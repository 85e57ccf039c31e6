// The accessibility walk: on the main window (each tab in turn) and the
// dialogs of its family, every visible control has an accessible name, the
// Tab key reaches every control, and a button with the focus looks
// different from one without it, in both themes.
#include <QSslCertificate>
#include <QTest>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/widgets/tab-widget.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/build-paths.h"
#include "tests/support/qt-test-main.h"

using a11y_walk::walk;

// One environment and its accounts serve both theme rows, while walks() builds its windows anew
// for each row.
class TestAccessibility : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;

private slots:
    // A check that fails in here keeps walks() from running at all.
    void initTestCase()
    {
        env = new UiTestEnv;
        // The folder is made first, since the account manager is started on it.
        QVERIFY(QDir().mkpath(env->path("data")));
        AccountManager *accounts = env->applet()->accountManager();
        QCOMPARE(accounts->start(env->path("data")), 0);
        accounts->setCurrentAccount(Account(QUrl("https://files.example.org/"), "bob@example.org", QString()));
        // Set last, so this is the account that is current when walks() opens the account
        // settings; unlike the one before, it carries a token.
        accounts->setCurrentAccount(Account(QUrl("https://cloud.example.com/"), "ann@example.com", "token"));
    }
    void cleanupTestCase() { delete env; }

    void walks_data()
    {
        // The number goes straight to setTheme(): 0 for the light row, 1 for the dark one.
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void walks()
    {
        QFETCH(int, theme);
        // Set before any window is constructed, so each one is built under the row's theme.
        env->setTheme(theme);

        MainWindow window(env->windows());
        window.resize(450, 760);
        window.showWindow();
        DrovikTabWidget *tabs = window.cloudView()->tabWidget();
        for (int tab : {int(CloudView::ReposTab), int(CloudView::AccountsTabIndex), int(CloudView::StarredTab),
                        int(CloudView::ActivitiesTab), int(CloudView::SearchTab)}) {
            tabs->setCurrentIndex(tab);
            walk(&window, QStringLiteral("main window, tab %1").arg(tab));
            // A failed QTest check returns only from the function it stands in, so a failure
            // inside walk() has to be asked for here. Without this, the loop would go on to the
            // next tab; the same holds after each dialog below.
            if (QTest::currentTestFailed())
                return;
        }

        AboutDialog about;
        walk(&about, "about");
        if (QTest::currentTestFailed())
            return;
        AccountSettingsDialog settings(env->windows(), env->applet()->accountManager()->currentAccount(), nullptr);
        walk(&settings, "account settings");
        if (QTest::currentTestFailed())
            return;
        LoginDialog login(env->windows(), nullptr, false);
        walk(&login, "login");
        if (QTest::currentTestFailed())
            return;
        QFile pem((QString::fromUtf8(zelvora_test_data_dir()) + "/cert-a.pem"));
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QSslCertificate cert(pem.readAll());
        // One certificate fills both parameters, so a single PEM file is enough to build the
        // dialog.
        SslConfirmDialog ssl(QUrl("https://files.example.org/"), cert, cert, nullptr);
        walk(&ssl, "certificate question");
    }
};

ZELVORA_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
