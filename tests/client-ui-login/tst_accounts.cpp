// The account windows: the accounts tab from no account to one and back
// without stale rows, its cards (what they show, named buttons that act),
// the account menu (rebuilt without leaking; its choice runs once it has
// closed), removing (asked first; the daemon unsyncs the account's
// libraries first), logging out (asked first; nothing sent to the server),
// the account settings (the daemon moves the libraries before the account
// changes), and the logged-out page's wording and link.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "client/api/account-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/ui/accounts/account-card-buttons.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-tab.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/ui/accounts/accounts-view-delegate.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/tabs/logout-view.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/theme.h"
#include "login-test-env.h"
#include "tests/support/menu-chooser.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/text-contrast.h"
#include "ui-fake-daemon.h"

class TestAccounts : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    AccountView *view = nullptr;
    RecordingPrompts prompts;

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
    // information; once both have come, the server hears nothing more. The
    // requests of an earlier switch may still be on their way (a test's
    // own setCurrentAccount, a menu's choice): they are let in first, or
    // they would count as this switch's.
    void setCurrent(const Account &account)
    {
        qsizetype seen = -1;
        for (int i = 0; i < 20 && seen != server->requests().size(); i++) {
            seen = server->requests().size();
            QTest::qWait(100);
        }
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
        view = new AccountView(applet->windows(), prompts);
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
        prompts.takeLines();
        prompts.answer = true;
    }

    void tabFollowsTheAccountList()
    {
        AccountsTab tab(store());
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

    void cardsShowTheAccount()
    {
        Account ann = account("ann");
        const qint64 used = 3000000000, total = 10000000000;
        ann.accountInfo = {"ann@example.org", "Ann Lee", QString(), total, used};
        store()->setCurrentAccount(ann);
        AccountsTab tab(store());
        const QModelIndex card = tab.model()->index(0, 1);
        QCOMPARE(card.data(AccountsTableModel::AccountNameRole).toString(), QString("Ann Lee"));
        QCOMPARE(card.data(AccountsTableModel::AccountEmailRole).toString(), QString("ann@example.org"));
        QCOMPARE(card.data(AccountsTableModel::AccountServerRole).toString(), server->url.host());
        QCOMPARE(card.data(AccountsTableModel::AccountStatusRole).toString(),
                 readableFileSize(used) + " of " + readableFileSize(total) + " used");
        QVERIFY(card.data(Qt::AccessibleTextRole).toString().startsWith("Ann Lee, ann@example.org, "));
        // A name that is the e-mail is not shown twice; a logged-out account says so.
        store()->setCurrentAccount(account("bob@example.org", QString()));
        const QModelIndex bob = tab.model()->index(0, 1);
        QCOMPARE(bob.data(AccountsTableModel::AccountEmailRole).toString(), QString());
        QCOMPARE(bob.data(AccountsTableModel::AccountStatusRole).toString(), QString("Logged out"));
    }

    // The ring round a card's avatar is the theme's secondary line colour,
    // in either theme (a fixed grey was the same on white and on black).
    void avatarRingInTheThemesColour()
    {
        store()->setCurrentAccount(account("ann"));
        for (bool dark : {false, true}) {
            if (applet->applet->darkTheme() != dark)
                applet->applet->toggleTheme();
            AccountsTab tab(store());
            tab.resize(420, 400);
            tab.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tab));
            QTableView *view = tab.tableView();
            const QImage cards = view->viewport()->grab().toImage();
            const QRect card = view->visualRect(tab.model()->index(0, 0)).adjusted(0, 0, 0, -15);
            // The ring's leftmost point: the avatar is 50 px, 20 px in, centred in the card.
            const QColor ring = cards.pixelColor(card.left() + 20, card.top() + (card.height() - 50) / 2 + 25);
            const QColor want = themeColor(SecondaryForegroundColor);
            QVERIFY2(qAbs(ring.red() - want.red()) + qAbs(ring.green() - want.green()) + qAbs(ring.blue() - want.blue()) <= 12,
                     qPrintable(QString("%1 theme: %2, not %3").arg(dark ? "dark" : "light", ring.name(), want.name())));
        }
        if (applet->applet->darkTheme())
            applet->applet->toggleTheme();
    }

    // The server's address (a link the view keeps hidden today) reads on the
    // view in either theme, also after a switch while the view is open: a
    // fixed light grey read 2.2:1 on the light theme's ground.
    void serverAddressReadsInBothThemes()
    {
        setCurrent(account("ann"));
        view->onAccountChanged();
        auto *address = view->findChild<QLabel *>("mServerAddr");
        QVERIFY(address);
        const QString host = server->url.host();
        QVERIFY(address->text().contains(host));
        view->resize(420, 120);
        view->show();
        address->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        for (bool dark : {true, false}) {
            if (applet->applet->darkTheme() != dark)
                applet->applet->toggleTheme();
            QTest::qWait(30);
            // The link is the label's first words (a "pro version" may follow).
            const QImage picture = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect room = address->contentsRect();
            const QRect link(address->mapTo(view, room.topLeft()),
                             QSize(address->fontMetrics().horizontalAdvance(host), room.height()));
            const double contrast = text_contrast::inkContrast(picture, QRegion(link), text_contrast::inkOf(host));
            QVERIFY2(contrast >= text_contrast::kReadable,
                     qPrintable(QString("%1 theme: %2:1").arg(dark ? "dark" : "light").arg(contrast, 0, 'f', 2)));
        }
        address->hide();
        view->hide();
    }

    // Each card has real buttons with names; removal sits apart from
    // log-out, and both ask before they act.
    void cardButtonsAreNamedAndAsk()
    {
        setCurrent(account("ann@example.org"));
        AccountsTab tab(store());
        tab.resize(460, 400);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        AccountCardButtons *buttons = tab.cardButtons(0);
        QVERIFY(buttons);
        const struct {
            AccountCardButtons::Action action;
            const char *tip;
            const char *name;
        } expected[] = {
            {AccountCardButtons::EditAction, "Account settings", "Account settings of ann@example.org"},
            {AccountCardButtons::ToggleAction, "Log out", "Log out of ann@example.org"},
            {AccountCardButtons::RemoveAction, "Remove account", "Remove the account ann@example.org"},
        };
        for (const auto &row : expected) {
            QToolButton *button = buttons->button(row.action);
            QVERIFY2(button && button->isVisible(), row.tip);
            QCOMPARE(button->toolTip(), QString(row.tip));
            QCOMPARE(button->accessibleName(), QString(row.name));
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        const QRect toggle = buttons->button(AccountCardButtons::ToggleAction)->geometry();
        const QRect remove = buttons->button(AccountCardButtons::RemoveAction)->geometry();
        QVERIFY2(remove.left() - toggle.right() > 3 * toggle.width(), "remove sits beside log-out");

        prompts.answer = false;
        buttons->button(AccountCardButtons::ToggleAction)->click();
        QCOMPARE(prompts.texts("yesOrNo"), QStringList{AccountView::logoutQuestion(account("ann@example.org"))});
        QVERIFY(store()->currentAccount().isValid());
        tab.cardButtons(0)->button(AccountCardButtons::RemoveAction)->click();
        QVERIFY(store()->hasAccount());
        QVERIFY(ui_fake_daemon::takeCalls().isEmpty());
        prompts.answer = true;
        tab.cardButtons(0)->button(AccountCardButtons::ToggleAction)->click();
        QVERIFY(!store()->currentAccount().isValid());
        // The logged-out card offers to log in again.
        QCOMPARE(tab.cardButtons(0)->button(AccountCardButtons::ToggleAction)->toolTip(), QString("Log in"));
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
            entries << (action->isSeparator() ? QString("|") : action->text());
        // Removal is kept apart from logging in or out.
        QCOMPARE(entries, (QStringList{"Choose", "Account settings", "Log in", "|", "Remove account"}));
    }

    // The panel rebuilds the menu at each change of the accounts: the old
    // submenus and their entries go.
    void accountMenuRebuildsWithoutLeaking()
    {
        store()->setCurrentAccount(account("bob@example.org"));
        store()->setCurrentAccount(account("ann@example.org"));
        auto objects = [this] {
            return view->findChildren<QObject *>().size() + view->accountMenu()->findChildren<QObject *>().size();
        };
        view->onAccountChanged();
        QTest::qWait(20);
        const qsizetype before = objects();
        for (int i = 0; i < 50; i++)
            view->onAccountChanged();
        QTRY_COMPARE(objects(), before);
        QCOMPARE(view->accountMenu()->actions().size(), 4); // two accounts, a line, "Add an account"
    }

    // A change of the accounts while the menu shows leaves its entries under
    // the pointer; the menu shows the change when it next opens.
    void accountMenuChangedWhileShown()
    {
        setCurrent(account("ann@example.org"));
        view->onAccountChanged();
        DrovMenu *menu = view->accountMenu();
        const QPointer<QAction> shown = menu->actions().first();
        menu->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        store()->setCurrentAccount(account("bob@example.org"));
        view->onAccountChanged();
        QTest::qWait(20);
        QVERIFY(shown);
        QCOMPARE(menu->actions().first(), shown.data());
        menu->hide();

        QString first;
        QTimer::singleShot(50, menu, [&] {
            first = menu->actions().first()->data().value<Account>().username;
            menu->hide();
        });
        view->accountButton()->click();
        QCOMPARE(first, QString("bob@example.org"));
        QTRY_VERIFY(!shown);
    }

    // A choice in the account menu, opened by a click or by its key, runs
    // once the menu has closed: choosing an account or logging out changes
    // the accounts, and the panel rebuilds this menu meanwhile.
    void accountMenuChoices_data()
    {
        QTest::addColumn<QStringList>("path"); // the account, then the entry
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("another account's Choose, by key")
            << QStringList{"bob@example.org", "Choose"} << true << "bob@example.org" << true;
        QTest::newRow("another account's own entry, clicked")
            << QStringList{"bob@example.org"} << false << "bob@example.org" << true;
        QTest::newRow("log out, clicked") << QStringList{"ann@example.org", "Log out"} << false << "ann@example.org"
                                          << false;
    }
    void accountMenuChoices()
    {
        QFETCH(QStringList, path);
        QFETCH(bool, byKey);
        QFETCH(QString, current);
        QFETCH(bool, loggedIn);
        store()->setCurrentAccount(account("bob@example.org"));
        setCurrent(account("ann@example.org"));
        // As the panel does; noting whether the change came inside the menu's
        // own event loop.
        const int outside = QThread::currentThread()->loopLevel();
        QList<int> levels;
        const QMetaObject::Connection follow = connect(store(), &AccountManager::accountsChanged, view, [&] {
            levels << QThread::currentThread()->loopLevel();
            view->onAccountChanged();
        });
        const auto unfollow = qScopeGuard([&] { disconnect(follow); });
        view->onAccountChanged();
        auto entryOf = [this](const QString &user) {
            for (QAction *action : view->accountMenu()->actions())
                if (action->data().value<Account>().username == user)
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(entryOf(path.first()));
        path.first() = entryOf(path.first())->text();
        view->show();
        view->accountButton()->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));

        chooseInNextMenu(view, path, byKey);
        if (byKey)
            QTest::keyClick(view->accountButton(), Qt::Key_Space);
        else
            QTest::mouseClick(view->accountButton(), Qt::LeftButton);
        QVERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(store()->currentAccount().username == current && store()->currentAccount().isValid() == loggedIn);
        QCOMPARE(prompts.texts("yesOrNo").size(), loggedIn ? 0 : 1);
        QVERIFY(!levels.isEmpty());
        QCOMPARE(levels, QList<int>(levels.size(), outside));
        // The menu names the accounts as they are now, the current first.
        QCOMPARE(view->accountMenu()->actions().first(), entryOf(current));
        QCOMPARE(entryOf(current)->text().endsWith(", not logged in"), !loggedIn);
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
        view->showDeleteAccount(0);
        // The account stays, and the view shows the wait, until the daemon
        // has answered; a second click meanwhile asks nothing.
        QVERIFY(view->isRemoving());
        view->showDeleteAccount(0);
        QVERIFY(!view->accountButton()->isEnabled());
        QVERIFY(store()->hasAccount());
        QTRY_VERIFY(!store()->hasAccount());
        QVERIFY(!view->isRemoving());
        QVERIFY(view->accountButton()->isEnabled());
        QCOMPARE(ui_fake_daemon::takeCalls(), QStringList{"unsync " + root() + " <b>eve</b>@example.org"});
        const QStringList questions = prompts.texts("yesOrNo");
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().contains("&lt;b&gt;eve&lt;/b&gt;"));  // the name shows as text
        QVERIFY(questions.first().contains(server->url.host()));
        if (refuse)
            QCOMPARE(prompts.texts("warning"),
                     QStringList{"Failed to unsync libraries of this account: daemon says no"});
        else
            QVERIFY(prompts.texts("warning").isEmpty());
        QTest::qWait(200);
        QCOMPARE(server->requests().size(), 0);
    }

    void logoutSendsNothing()
    {
        setCurrent(account("ann@example.org"));
        view->showToggleAccount(0);
        QCOMPARE(prompts.texts("yesOrNo").size(), 1);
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
        AccountSettingsDialog dialog(applet->windows(), before, nullptr);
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
        AccountSettingsDialog dialog(applet->windows(), account("ann@example.org"));
        dialog.serverField()->setText(text);
        dialog.okButton()->click();
        QCOMPARE(boxes.texts, QStringList{message});
        QVERIFY(ui_fake_daemon::takeCalls().isEmpty());
    }

    void logoutViewLink()
    {
        LogoutView page(store());
        QVERIFY(page.linkLabel()->text().contains("Add an account"));
        store()->setCurrentAccount(account("ann@example.org", QString()));
        QVERIFY(page.linkLabel()->text().startsWith("You are logged out of ann@example.org on " + server->url.host()));
        QVERIFY(page.linkLabel()->text().contains(">Log in again</a>"));
        QSignalSpy relogin(store(), &AccountManager::loginPageRequested);
        QSignalSpy add(store(), &AccountManager::requireAddAccount);
        emit page.linkLabel()->linkActivated("#");
        QCOMPARE(relogin.size(), 1);
        QCOMPARE(add.size(), 0);
    }
};

ZELVORA_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
