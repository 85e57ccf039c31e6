// The windows that Qt builds for the client, in the light and the dark
// theme: the file dialogs as the client opens them (a folder to sync, files
// to upload, Save As, a folder from the settings window) and the tray's
// balloon of a sync notification. Each text must stand out from its
// background (tests/support/text-contrast.h), and the balloon's close box
// must be a mark on the balloon, not a box of another colour. Pictures go to
// ui-shots/ for a person to look at. The balloon needs an X server with a
// notification area (run-on-xvfb and a stand-in tray host); elsewhere it is
// skipped.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../client-ui-windows/ui-test-env.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/tray/tray-icon.h"
#include "fake-tray-host.h"
#include "tests/support/build-paths.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"

namespace {

const char *const kThemes[] = {"light", "dark"};

enum Picker { SyncFolder, Upload, SaveAs, SettingsFolder };
const char *const kPickers[] = {"sync-folder", "upload", "save-as", "settings-folder"};

// The list the dialog shows its folder in, once the folder is read.
QAbstractItemView *listedView(QFileDialog *dialog)
{
    const auto *stack = dialog->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    if (!stack)
        return nullptr;
    auto *view = stack->currentWidget()->findChild<QAbstractItemView *>();
    return view && view->model() && view->model()->rowCount(view->rootIndex()) > 0 ? view : nullptr;
}

} // namespace

class TestThemeContrast : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QString outDir;
    FakeTrayHost trayHost;
    bool trayHosted = false;

    void savePicture(const QImage &picture, const QString &name, int theme)
    {
        QVERIFY(picture.save(QDir(outDir).filePath(name + QLatin1Char('-') + kThemes[theme] + ".png")));
    }

    // Runs `open`, which shows a modal file dialog and waits for it; grabs
    // the dialog once its folder is listed, then cancels it.
    QImage grabFileDialog(const std::function<void()> &open, QStringList *unreadable)
    {
        QImage picture;
        QTimer::singleShot(0, this, [&] {
            QFileDialog *dialog = nullptr;
            const bool listed = QTest::qWaitFor([&] {
                dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                return dialog && listedView(dialog);
            }, 5000);
            if (!dialog)
                return;
            if (!listed)
                unreadable->append(QStringLiteral("the dialog listed no folder"));
            dialog->resize(760, 480);
            QTest::qWait(100);
            picture = text_contrast::windowPicture(dialog);
            *unreadable += text_contrast::unreadableTexts(dialog, picture);
            dialog->reject();
        });
        open();
        return picture;
    }

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        outDir = QString::fromUtf8(zelvora_test_shots_dir());
        QVERIFY(QDir().mkpath(outDir));
        // A home with folders and files for the dialogs to list.
        const QDir home(env->home());
        for (const char *folder : {"Documents", "Photos", "Projects"})
            QVERIFY(home.mkpath(QLatin1String(folder)));
        for (const char *file : {"report.txt", "notes.md", "budget.xlsx"}) {
            QFile out(home.filePath(QLatin1String(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("zelvora\n");
        }
        // The configuration folder, listed by the dialog that opens above it.
        QVERIFY(QDir().mkpath(env->xdgConfigDir()));
        // Only on the test's own X server: never the user's notification area.
        trayHosted = QGuiApplication::platformName() == QLatin1String("xcb") && trayHost.start();
    }
    void cleanupTestCase() { delete env; }

    void fileDialogs_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("picker");
        for (int theme = 0; theme < 2; ++theme)
            for (int picker = SyncFolder; picker <= SettingsFolder; ++picker)
                QTest::addRow("%s %s", kPickers[picker], kThemes[theme]) << theme << picker;
    }
    void fileDialogs()
    {
        QFETCH(int, theme);
        QFETCH(int, picker);
        env->setTheme(theme);
        const QString home = env->home();
        MainWindow window(env->windows());
        SettingsDialog *settings = env->applet()->settingsDialog();
        QVERIFY(settings);
        const std::function<void()> opens[] = {
            [&] { window.cloudView()->chooseFolderToSync(); },
            [&] { localFileChooser()->openFileNames(nullptr, QStringLiteral("Select a file to upload"), home); },
            [&] {
                localFileChooser()->saveFileName(nullptr, QStringLiteral("Enter name of file to save to..."),
                                                 QDir(home).filePath(QStringLiteral("report.txt")));
            },
            [&] {
                settings->showDialog();
                settings->mConfigDirBrowseButton->click();
            },
        };
        QStringList unreadable;
        const QImage picture = grabFileDialog(opens[picker], &unreadable);
        settings->hide();
        QVERIFY2(!picture.isNull(), "no file dialog was shown");
        savePicture(picture, QStringLiteral("file-dialog-%1").arg(kPickers[picker]), theme);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1String("\n"))));
    }

    void trayBalloon_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void trayBalloon()
    {
        QFETCH(int, theme);
        if (!trayHosted)
            QSKIP("no X server to host a notification area");
        env->setTheme(theme);
        DrovikTrayIcon tray(env->windows());
        tray.start();
        QVERIFY(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
        tray.showMessage(QStringLiteral("\"Documents\" is synchronized"),
                         QStringLiteral("report.txt was changed by ann@example.com"));
        tray.checkTrayIconMessageQueue();
        QPointer<QWidget> balloon;
        QVERIFY(QTest::qWaitFor([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->inherits("QBalloonTip") && widget->isVisible())
                    balloon = widget;
            return balloon != nullptr;
        }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(balloon));
        QTest::qWait(50);
        const QImage picture = text_contrast::windowPicture(balloon);
        savePicture(picture, QStringLiteral("tray-balloon"), theme);
        const QStringList unreadable = text_contrast::unreadableTexts(balloon, picture);

        // The close box: a mark that reads on the balloon's own colour.
        auto *close = balloon->findChild<QPushButton *>();
        QVERIFY(close);
        QLabel *message = nullptr;
        for (QLabel *label : balloon->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("report.txt")))
                message = label;
        QVERIFY(message);
        QRgb closePaper = 0;
        const double mark = text_contrast::inkContrast(picture, QRect(close->mapTo(balloon, QPoint()), close->size()),
                                                       5, &closePaper);
        const QRgb paper =
            text_contrast::background(picture, QRect(message->mapTo(balloon, QPoint()), message->size()));
        balloon->close();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1String("\n"))));
        QCOMPARE(QColor(closePaper).name(), QColor(paper).name());
        QVERIFY2(mark >= text_contrast::kReadable, qPrintable(QStringLiteral("close mark %1").arg(mark)));
    }
};

ZELVORA_TEST_MAIN(TestThemeContrast)
#include "tst_theme_contrast.moc"
