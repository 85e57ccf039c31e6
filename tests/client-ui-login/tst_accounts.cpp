// The account windows: the accounts tab from no account to one and back
// without stale rows, the account menu, deleting (the daemon unsyncs the
// account's libraries first), logging out (nothing sent to the server), the
// account settings (the daemon moves the libraries before the account
// changes), and the logged-out page's link.
#include <QAction>
#include <QStackedWidget>

#include "client/api/account-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-tab.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/ui/accounts/accounts-view-delegate.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/tabs/logout-view.h"
#include "login-test-env.h"
#include "tests/support/qt-test-main.h"
#include "ui-fake-daemon.h"

class TestAccounts : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    AccountView *view = nullptr;

    AccountManager *store() const { return applet->accounts(); }
    Account account(const QString &user, const QString &token = QStringLiteral("tok")) const
    {
        return Account(server->url, user, token);
    }
    void removeAll()
    {
        while (store()->hasAccount())
            store()->removeAccount(Account(store()->accounts().first()));
    }
    // The store asks for the new current account's server and account
    // information; once both have come, the server hears nothing more.
    void setCurrent(const Account &account)
    {
        server->clearRequests();
        store()->setCurrentAccount(account);
        QTRY_COMPARE(server->requests().size(), account.isValid() ? 2 : 1);
        server->clearRequests();
    }
    QString root() const
    {
        QUrl url = server->url;
        url.setPath("/");
        return url.toString();
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
        QVERIFY(ui_fake_daemon::start());
        QVERIFY(applet->applet->rpcClient()->tryConnectDaemon());
        view = new AccountView;
    }
    void cleanupTestCase()
    {
        delete view;
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        removeAll();
        ui_fake_daemon::takeCalls();
        ui_fake_daemon::state().refuse = false;
        server->clearRequests();
    }

    void tabFollowsTheAccountList()
    {
        AccountsTab tab;
        QCOMPARE(tab.model()->rowCount(), 0);
        QCOMPARE(tab.pages()->currentIndex(), 0);
        store()->setCurrentAccount(account("ann@example.org"));
        QCOMPARE(tab.model()->rowCount(), 1);
        QCOMPARE(tab.pages()->currentIndex(), 1);
        const QModelIndex first = tab.model()->index(0, 1);
        QCOMPARE(first.data(AccountsTableModel::AccountNameRole).toString(), QString("ann@example.org"));
        QVERIFY(first.data(AccountsTableModel::AccountLoggedInRole).toBool());
        removeAll();
        QCOMPARE(tab.model()->rowCount(), 0);
        QCOMPARE(tab.pages()->currentIndex(), 0);
        // A row kept from before the change reads as nothing.
        QVERIFY(!tab.model()->data(first, AccountsTableModel::AccountNameRole).isValid());
    }

    void badgeText_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("badge");
        QTest::newRow("brand word with a name") << "zelvora (Acme Cloud)" << "Acme Cloud";
        QTest::newRow("other brand") << "Acme Files" << "Acme Files";
        QTest::newRow("none") << "" << "";
    }
    void badgeText()
    {
        QFETCH(QString, brand);
        QFETCH(QString, badge);
        QCOMPARE(AccountsViewDelegate::badgeText(brand), badge);
    }

    void toolButtonsSitInTheCard()
    {
        const QRect cell(0, 0, 220, 140);
        QCOMPARE(AccountsViewDelegate::toolButtonRect(cell, 0).topLeft(), cell.topRight() + QPoint(-172, 90));
        QCOMPARE(AccountsViewDelegate::toolButtonRect(cell, 2).topLeft(), cell.topRight() + QPoint(-84, 90));
    }

    void accountMenu()
    {
        store()->setCurrentAccount(account("old@example.org", QString()));
        store()->setCurrentAccount(account("ann@example.org"));
        view->onAccountChanged();
        QStringList titles;
        for (QAction *action : view->accountMenu()->actions())
            if (!action->isSeparator())
                titles << action->text();
        const QString host = server->url.host();
        QCOMPARE(titles, (QStringList{"ann@example.org (" + host + ")",
                                       "old@example.org (" + host + "), not logged in", "Add an account"}));
        QStringList entries;
        for (QAction *action : view->accountMenu()->actions().at(1)->menu()->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"Choose", "Account settings", "Login", "Delete"}));
    }

    void deleteUnsyncsFirst_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("daemon unsyncs") << false;
        QTest::newRow("daemon refuses: warned, removed all the same") << true;
    }
    void deleteUnsyncsFirst()
    {
        QFETCH(bool, refuse);
        ui_fake_daemon::state().refuse = refuse;
        setCurrent(account("<b>eve</b>@example.org"));
        BoxAnswerer boxes;
        view->showDeleteAccount(0);
        QCOMPARE(ui_fake_daemon::takeCalls(), QStringList{"unsync " + root() + " <b>eve</b>@example.org"});
        QVERIFY(!store()->hasAccount());
        QVERIFY(boxes.texts.first().contains("&lt;b&gt;eve&lt;/b&gt;"));  // the name shows as text
        QCOMPARE(boxes.texts.size(), refuse ? 2 : 1);
        if (refuse)
            QVERIFY(boxes.texts.last().startsWith("Failed to unsync libraries of this account: daemon says no"));
        QTest::qWait(200);
        QCOMPARE(server->requests().size(), 0);
    }

    void logoutSendsNothing()
    {
        setCurrent(account("ann@example.org"));
        view->showToggleAccount(0);
        QVERIFY(store()->hasAccount());
        QVERIFY(!store()->currentAccount().isValid());
        QCOMPARE(ui_fake_daemon::takeCalls(), QStringList{"remove tokens " + root() + " ann@example.org"});
        QTest::qWait(200);
        QCOMPARE(server->requests().size(), 0);
    }

    void settingsMoveLibrariesFirst_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("daemon moves them") << false;
        QTest::newRow("daemon refuses: account unchanged") << true;
    }
    void settingsMoveLibrariesFirst()
    {
        QFETCH(bool, refuse);
        ui_fake_daemon::state().refuse = refuse;
        const Account before = account("ann@example.org");
        store()->setCurrentAccount(before);
        BoxAnswerer boxes;
        AccountSettingsDialog dialog(before, nullptr);
        QSignalSpy confirmed(&dialog, &AccountSettingsDialog::confirm);
        dialog.serverField()->setText("  https://files.example.org/sub  ");
        dialog.okButton()->click();
        QCOMPARE(ui_fake_daemon::takeCalls(), QStringList{"move " + root() + " https://files.example.org/"});
        if (refuse) {
            QCOMPARE(boxes.texts, QStringList{"Failed to save the changes: daemon says no"});
            QCOMPARE(store()->currentAccount().serverUrl, server->url);
            QCOMPARE(confirmed.size(), 0);
        } else {
            QCOMPARE(store()->currentAccount().serverUrl, QUrl("https://files.example.org/sub"));
            QCOMPARE(confirmed.size(), 1);
        }
    }

    void settingsRefuseBadAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "  " << "Please enter the server address";
        QTest::newRow("capital scheme") << "HTTPS://files.example.org" << "HTTPS://files.example.org is not a valid server address";
    }
    void settingsRefuseBadAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        BoxAnswerer boxes;
        AccountSettingsDialog dialog(account("ann@example.org"), nullptr);
        dialog.serverField()->setText(text);
        dialog.okButton()->click();
        QCOMPARE(boxes.texts, QStringList{message});
        QVERIFY(ui_fake_daemon::takeCalls().isEmpty());
    }

    void logoutViewLink()
    {
        LogoutView page;
        QVERIFY(page.linkLabel()->text().contains("Add an account"));
        store()->setCurrentAccount(account("ann@example.org", QString()));
        QVERIFY(page.linkLabel()->text().startsWith("You are logout. Please "));
        QSignalSpy relogin(store(), &AccountManager::loginPageRequested);
        QSignalSpy add(store(), &AccountManager::requireAddAccount);
        emit page.linkLabel()->linkActivated("#");
        QCOMPARE(relogin.size(), 1);
        QCOMPARE(add.size(), 0);
    }
};

ZELVORA_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
