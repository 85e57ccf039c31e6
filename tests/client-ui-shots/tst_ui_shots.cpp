// Renders every window of the client's main window family in the light and
// the dark theme into the build tree (ui-shots/, for a person to look at)
// and checks that each picture holds a drawn window, not a blank one, and
// that no label's text is cut off.
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSslCertificate>
#include <QTest>
#include <algorithm>
#include <memory>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/tray/tray-icon.h"
#include "client/widgets/tab-widget.h"
#include "tests/support/build-paths.h"
#include "tests/support/layout-fit.h"
#include "tests/support/qt-test-main.h"

class TestUiShots : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QString outDir;

    void save(QWidget *widget, const QString &name)
    {
        saveShot(widget, outDir, name);
        checkLabelsFit(widget, name);
    }

    // A single-line label whose text is wider than the label is clipped.
    void checkLabelsFit(QWidget *root, const QString &name)
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
                label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()) || label->hasScaledContents())
                continue;
            const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
            QVERIFY2(needed <= label->contentsRect().width() + 1,
                     qPrintable(QString("%1: label %2 \"%3\" needs %4 px, has %5")
                                    .arg(name, label->objectName(), label->text())
                                    .arg(needed)
                                    .arg(label->contentsRect().width())));
        }
    }

    // A shown widget lower than the height it asks for at least was
    // squeezed by a window smaller than its content: its neighbours overlap
    // it (the login page's computer name hint sat on its field at the main
    // window's smallest size).
    static QStringList squeezed(QWidget *window)
    {
        QStringList found;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(window) || !widget->parentWidget() || !widget->parentWidget()->layout() ||
                widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
                continue;
            // A picture scaled into its label asks for its own size.
            if (auto *label = qobject_cast<QLabel *>(widget); label && label->hasScaledContents())
                continue;
            const int needs = qMax(widget->minimumHeight(), widget->minimumSizeHint().height());
            if (widget->height() < needs)
                found << QString("%1 is %2 px high, needs %3")
                             .arg(layout_fit::nameOf(widget))
                             .arg(widget->height())
                             .arg(needs);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        outDir = QString::fromUtf8(zelvora_test_shots_dir());
        QVERIFY(QDir().mkpath(outDir));
        QVERIFY(QDir().mkpath(env->path("data")));
        AccountManager *accounts = env->applet()->accountManager();
        QCOMPARE(accounts->start(env->path("data")), 0);
        // Two accounts, the current one with its quota known.
        accounts->setCurrentAccount(Account(QUrl("https://files.example.org/"), "bob@example.org", QString()));
        Account ann(QUrl("https://cloud.example.com/"), "ann@example.com", "token");
        ann.serverInfo.customBrand = "zelvora (Example Cloud)";
        accounts->setCurrentAccount(ann);
        AccountInfo info;
        info.email = "ann@example.com";
        info.name = "Ann Example";
        info.totalStorage = 10000000000LL;
        info.usedStorage = 6300000000LL;
        accounts->updateAccountInfo(ann, info);
    }
    void cleanupTestCase() { delete env; }

    // The main window's pages and the dialogs, at the size they open with
    // and at the smallest their window allows: nothing scrolls sideways, is
    // cut off at the right or has a text bigger than its label; buttons side
    // by side are of one height (pictures: fit-<window>-<size>-<theme>.png).
    void windowsFitTheirSizes_data()
    {
        layout_fit::addFitRows("window", {"main-window", "main-window-accounts", "login-page",
                                          "account-settings-page", "login-dialog", "about-dialog",
                                          "ssl-confirm-dialog"});
    }
    void windowsFitTheirSizes()
    {
        QFETCH(QString, window);
        QFETCH(bool, smallest);
        QFETCH(int, theme);
        env->setTheme(theme);
        MainWindow main(env->windows());
        std::unique_ptr<QWidget> own;
        std::unique_ptr<QWidget> page;
        QWidget *shown = &main;
        if (window.startsWith("main-window") || window.endsWith("-page")) {
            main.showWindow();
            if (window == "main-window-accounts")
                main.cloudView()->tabWidget()->setCurrentIndex(CloudView::AccountsTabIndex);
            else if (window == "login-page")
                page = std::make_unique<LoginDialog>(env->windows(), nullptr, true);
            else if (window == "account-settings-page")
                page = std::make_unique<AccountSettingsDialog>(
                    env->windows(), env->applet()->accountManager()->currentAccount(), nullptr);
            if (page)
                main.pushWidget(page.get());
        } else {
            if (window == "login-dialog") {
                own = std::make_unique<LoginDialog>(env->windows(), nullptr, false);
            } else if (window == "about-dialog") {
                own = std::make_unique<AboutDialog>();
            } else {
                QFile pem(QString::fromUtf8(zelvora_test_data_dir()) + "/cert-a.pem");
                QVERIFY(pem.open(QIODevice::ReadOnly));
                const QSslCertificate cert(pem.readAll());
                own = std::make_unique<SslConfirmDialog>(QUrl("https://files.example.org/"), cert, cert, nullptr);
            }
            shown = own.get();
            shown->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        if (smallest)
            shown->resize(shown->minimumSize());
        QTest::qWait(30);
        QStringList wrong = layout_fit::problems(shown);
        wrong << layout_fit::unevenButtonRows(shown);
        wrong << squeezed(shown);
        // The account settings page says what it is for, above fields that
        // take the page's width, not two short fields alone in the middle.
        if (auto *settings = qobject_cast<AccountSettingsDialog *>(page.get())) {
            const QList<QLabel *> labels = settings->findChildren<QLabel *>();
            const bool explained = std::any_of(labels.begin(), labels.end(), [&](QLabel *label) {
                return label->wordWrap() && label->isVisibleTo(settings) && !label->text().isEmpty() &&
                       label->mapTo(settings, QPoint(0, 0)).y() < settings->serverField()->mapTo(settings, QPoint(0, 0)).y();
            });
            if (!explained)
                wrong << "no text above the fields says what the page is for";
            if (settings->serverField()->width() < settings->width() / 2)
                wrong << QString("the server field is %1 px of a %2 px page")
                             .arg(settings->serverField()->width())
                             .arg(settings->width());
        }
        const QString name =
            QString("fit-%1-%2-%3.png").arg(window, smallest ? "smallest" : "default", theme ? "dark" : "light");
        QVERIFY(shown->grab().save(QDir(outDir).filePath(name)));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1x%2: ").arg(shown->width()).arg(shown->height()) + wrong.join("; ")));
        if (page)
            main.popWidget(page.get());
    }

    void windows_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void windows()
    {
        QFETCH(int, theme);
        env->setTheme(theme);

        MainWindow window(env->windows());
        window.resize(450, 760);
        window.showWindow();
        window.resize(450, 760);
        save(&window, "main-window");
        // Each transfer rate sits as close to its arrow as the other.
        const QToolButton *down = window.cloudView()->downloadRateButton();
        const QLabel *up = window.cloudView()->uploadRateLabel();
        const auto arrowX = [&](const char *name) {
            const auto *arrow = window.findChild<QLabel *>(name);
            return arrow && arrow->isVisible() ? arrow->mapTo(&window, QPoint(0, 0)).x() : -1;
        };
        const int downTextEnd = down->mapTo(&window, down->rect().center()).x() +
                                down->fontMetrics().horizontalAdvance(down->text()) / 2;
        const int upTextEnd = up->mapTo(&window, up->contentsRect().topRight()).x();
        const int downGap = arrowX("mDownloadRateArrow") - downTextEnd;
        const int upGap = arrowX("mUploadRateArrow") - upTextEnd;
        QVERIFY2(downGap >= 0 && upGap >= 0 && qAbs(downGap - upGap) <= 3,
                 qPrintable(QString("gaps: down %1 px, up %2 px").arg(downGap).arg(upGap)));
        window.cloudView()->tabWidget()->setCurrentIndex(CloudView::AccountsTabIndex);
        save(&window, "main-window-accounts");
        window.cloudView()->tabWidget()->setCurrentIndex(CloudView::ReposTab);

        // The tabs' logged-out page, with its link to log in again.
        AccountManager *accounts = env->applet()->accountManager();
        const Account current = accounts->currentAccount();
        accounts->clearAccountToken(current);
        save(&window, "main-window-logged-out");
        accounts->setCurrentAccount(current);
        QVERIFY(accounts->currentAccount().isValid());

        auto *login = new LoginDialog(env->windows(), nullptr, true);
        window.pushWidget(login);
        save(&window, "login-page");
        login->enterpriseBox()->setChecked(true);
        login->serverField()->setText("https://files.example.org");
        login->twoFactorPanel()->show();
        save(&window, "login-page-enterprise-2fa");
        window.popWidget(login);
        delete login;

        auto *settings =
            new AccountSettingsDialog(env->windows(), env->applet()->accountManager()->currentAccount(), nullptr);
        window.pushWidget(settings);
        save(&window, "account-settings-page");
        window.popWidget(settings);
        delete settings;

        LoginDialog alone(env->windows(), nullptr, false);
        save(&alone, "login-dialog");

        AccountView::instance()->onAccountChanged();
        DrovMenu *accountMenu = AccountView::instance()->accountMenu();
        accountMenu->popup(QPoint(20, 20));
        save(accountMenu, "account-menu");
        accountMenu->hide();
        // An account's own entries, in its submenu.
        QMenu *entries = accountMenu->actions().first()->menu();
        QVERIFY(entries);
        entries->popup(QPoint(20, 20));
        save(entries, "account-submenu");
        entries->hide();

        AboutDialog about;
        save(&about, "about-dialog");

        QFile pem((QString::fromUtf8(zelvora_test_data_dir()) + "/cert-a.pem"));
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QSslCertificate cert(pem.readAll());
        SslConfirmDialog ssl(QUrl("https://files.example.org/"), cert, cert, nullptr);
        save(&ssl, "ssl-confirm-dialog");

        DrovikTrayIcon tray(env->windows());
        tray.prepareContextMenu();
        tray.menu()->popup(QPoint(20, 20));
        save(tray.menu(), "tray-menu");
        tray.menu()->hide();
    }
};

ZELVORA_TEST_MAIN(TestUiShots)
#include "tst_ui_shots.moc"
