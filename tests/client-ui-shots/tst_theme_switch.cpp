// The theme changes while the program runs. A window open at the switch
// ends up as one opened in the new theme, pixel for pixel: palettes, style
// sheets, painted colours and theme images alike (pictures before and after
// go to ui-shots/). The theme follows the desktop's dark preference until
// the user picks one, and the pick is kept.
#include <QSettings>
#include <QSslCertificate>
#include <QTest>
#include <functional>
#include <memory>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/accounts/account-settings-dialog.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/login/login-dialog.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/tray/tray-icon.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-setup.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/utils/style/theme-choice.h"
#include "client/utils/style/theme.h"
#include "client/widgets/tab-widget.h"
#include "tests/support/build-paths.h"
#include "tests/support/qt-test-main.h"

namespace {

// A window of the family, made and shown; owner keeps what it needs alive.
struct Shown {
    QWidget *window = nullptr;
    std::shared_ptr<void> owner;
};
using Maker = std::function<Shown()>;

template <typename W> Shown keepShown(W *window)
{
    window->show();
    return {window, std::shared_ptr<void>(window, [](void *w) { delete static_cast<W *>(w); })};
}

Shown mainWindow(const WindowServices &services, int tab)
{
    auto *window = new MainWindow(services);
    window->resize(450, 760);
    window->showWindow();
    window->resize(450, 760);
    window->cloudView()->tabWidget()->setCurrentIndex(tab);
    return keepShown(window);
}

Shown sslDialog()
{
    QFile pem(QString::fromUtf8(zelvora_test_data_dir()) + "/cert-a.pem");
    if (!pem.open(QIODevice::ReadOnly))
        return {};
    const QSslCertificate cert(pem.readAll());
    return keepShown(new SslConfirmDialog(QUrl("https://files.example.org/"), cert, cert, nullptr));
}

// A wizard page at the size the main window gives it: its scroll bar and
// its sections' frames are drawn in theme colours.
template <typename Page> Shown wizardPage(Page *page)
{
    page->resize(430, 820);
    return keepShown(page);
}

Shown fixedLibrarySync()
{
    ServerRepo notes;
    notes.id = "r-notes";
    notes.name = "Notes";
    notes.type = "repo";
    auto *page = new WizardSync(nullptr, &notes, true);
    return wizardPage(page);
}

Shown trayMenu(const WindowServices &services)
{
    auto tray = std::make_shared<DrovikTrayIcon>(services);
    tray->prepareContextMenu();
    tray->menu()->popup(QPoint(20, 20));
    return {tray->menu(), tray};
}

// Without the keyboard focus, which only one of two open windows has.
QImage windowShot(QWidget *window)
{
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();
    QTest::qWait(100);
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels that differ by more than a rounding step, and where they are.
struct Difference {
    int pixels = 0;
    QRect box;
};

Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) <= 12)
                continue;
            d.pixels++;
            d.box |= QRect(x, y, 1, 1);
        }
    return d;
}

struct ThemeStore {
    QString picked;
    ThemeChoice::Store store()
    {
        return {[this] { return picked; }, [this](const QString &name) { picked = name; }};
    }
};

} // namespace

Q_DECLARE_METATYPE(Maker)

namespace {

class TestThemeSwitch : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QString outDir;

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        outDir = QString::fromUtf8(zelvora_test_shots_dir());
        QVERIFY(QDir().mkpath(outDir));
        QVERIFY(QDir().mkpath(env->path("data")));
        AccountManager *accounts = env->applet()->accountManager();
        QCOMPARE(accounts->start(env->path("data")), 0);
        // The windows' requests fail at once on a closed local port; a
        // server name would wait for the resolver, which on a loaded (or
        // offline) machine kept a list loading past the settling time.
        const QUrl server = closedServerUrl();
        QVERIFY(!server.isEmpty());
        Account ann(server, "ann@example.com", "token");
        accounts->setCurrentAccount(ann);
        AccountInfo info;
        info.email = "ann@example.com";
        info.name = "Ann Example";
        info.totalStorage = 10000000000LL;
        info.usedStorage = 6300000000LL;
        accounts->updateAccountInfo(ann, info);
    }
    void cleanupTestCase() { delete env; }

    void openWindowsTakeTheNewTheme_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<int>("from");
        const QList<QPair<const char *, Maker>> windows = {
            {"main-window", [this] { return mainWindow(env->windows(), CloudView::ReposTab); }},
            {"main-window-accounts", [this] { return mainWindow(env->windows(), CloudView::AccountsTabIndex); }},
            {"main-window-starred", [this] { return mainWindow(env->windows(), CloudView::StarredTab); }},
            {"main-window-activities", [this] { return mainWindow(env->windows(), CloudView::ActivitiesTab); }},
            {"main-window-search", [this] { return mainWindow(env->windows(), CloudView::SearchTab); }},
            {"login-dialog", [this] { return keepShown(new LoginDialog(env->windows(), nullptr, false)); }},
            {"account-settings",
             [this] {
                 const Account account = env->applet()->accountManager()->currentAccount();
                 return keepShown(new AccountSettingsDialog(env->windows(), account, nullptr));
             }},
            {"about-dialog", [] { return keepShown(new AboutDialog); }},
            {"settings-dialog", [this] { return keepShown(new SettingsDialog(env->windows())); }},
            {"choose-office-dialog",
             [this] { return keepShown(new ChooseOfficeDialog("report.docx", env->windows().settings, nullptr)); }},
            {"ssl-confirm-dialog", &sslDialog},
            {"tray-menu", [this] { return trayMenu(env->windows()); }},
            {"wizard-start", [] { return wizardPage(new Wizard_setup); }},
            {"wizard-main", [] { return wizardPage(new Wizard_main_page); }},
            {"wizard-download", [] { return wizardPage(new Wizard_download(nullptr, nullptr, false)); }},
            {"wizard-sync-fixed-library", &fixedLibrarySync},
        };
        for (const auto &[name, make] : windows) {
            QTest::newRow(qPrintable(QString("%1 to dark").arg(name))) << make << 0;
            QTest::newRow(qPrintable(QString("%1 to light").arg(name))) << make << 1;
        }
    }
    void openWindowsTakeTheNewTheme()
    {
        QFETCH(Maker, make);
        QFETCH(int, from);
        const QString name = QString(QTest::currentDataTag()).section(' ', 0, 0);
        env->setTheme(from);
        const Shown open = make();
        QVERIFY(open.window);
        QVERIFY(QTest::qWaitForWindowExposed(open.window));
        const QImage before = windowShot(open.window);
        env->setTheme(1 - from);
        const QImage switched = windowShot(open.window);
        const Shown fresh = make();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.window));
        fresh.window->resize(open.window->size());
        const QString tag = from == 0 ? "light-to-dark" : "dark-to-light";
        QVERIFY(before.save(QDir(outDir).filePath(QString("switch-%1-%2-before.png").arg(name, tag))));
        QVERIFY(switched.save(QDir(outDir).filePath(QString("switch-%1-%2-after.png").arg(name, tag))));
        QVERIFY2(difference(before, switched).pixels > 0, "nothing changed at the switch");
        // What the windows show may still settle (a list that failed to
        // load in one and not yet in the other); a stale colour never does.
        // A few pixels of antialiased edges may round either way.
        const int allowed = switched.width() * switched.height() / 500;
        Difference left;
        const auto alike = [&] {
            const QImage now = windowShot(open.window), expected = windowShot(fresh.window);
            left = now.size() == expected.size() ? difference(now, expected)
                                                 : Difference{now.width() * now.height(), now.rect()};
            return left.pixels <= allowed;
        };
        const bool settled = QTest::qWaitFor(alike, 15000);  // a loaded machine settles slowly
        QVERIFY2(settled, qPrintable(QString("%1 pixels keep the old theme, within (%2,%3 %4x%5)")
                                         .arg(left.pixels)
                                         .arg(left.box.x())
                                         .arg(left.box.y())
                                         .arg(left.box.width())
                                         .arg(left.box.height())));
    }

    // Without a pick the desktop's preference is followed as it changes;
    // a pick holds against it and is kept.
    void desktopPreferenceUntilThePick()
    {
        ColorManager colors(0);
        ThemeStore kept;
        bool desktopDark = false;
        ThemeChoice choice(colors, kept.store(), [&desktopDark] { return desktopDark; });
        choice.apply();
        QCOMPARE(colors.getTheme(), 0);

        desktopDark = true;
        QWidget window;
        window.show();
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&window, &change);
        QTRY_COMPARE(colors.getTheme(), 1);

        choice.toggle();
        QCOMPARE(colors.getTheme(), 0);
        QCOMPARE(kept.picked, QString("default"));
        choice.followDesktop();
        QCOMPARE(colors.getTheme(), 0);

        kept.picked = "dark";
        desktopDark = false;
        choice.apply();
        QCOMPARE(colors.getTheme(), 1);
    }

    // The desktop's preference is read from under the applet's palette.
    void desktopPaletteReadUnderOurs()
    {
        env->setTheme(1);
        QVERIFY(!desktopPrefersDark()); // the offscreen desktop is light
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QColor(env->applet()->colorManager()->getColor(PrimaryBackgroundColor)));
        env->setTheme(0);
    }
};

} // namespace

ZELVORA_TEST_MAIN(TestThemeSwitch)
#include "tst_theme_switch.moc"
