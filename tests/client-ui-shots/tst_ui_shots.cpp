// Renders every window of the client's main window family in the light and
// the dark theme into the build tree (ui-shots/, for a person to look at)
// and checks that each picture holds a drawn window, not a blank one, and
// that no label's text is cut off.
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSslCertificate>
#include <QTest>

#include "../client-ui-windows/ui-test-env.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/tray/tray-icon.h"

class TestUiShots : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QString outDir;

    void save(QWidget *widget, const QString &name)
    {
        if (!widget->isVisible())
            widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QTest::qWait(50);
        const QImage image = widget->grab().toImage();
        QVERIFY2(distinctColours(image) > 3, qPrintable(name));
        const QString theme = env->applet()->darkTheme() ? "dark" : "light";
        QVERIFY(image.save(QDir(outDir).filePath(name + "-" + theme + ".png")));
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

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        outDir = QStringLiteral(SHOTS_DIR);
        QVERIFY(QDir().mkpath(outDir));
    }
    void cleanupTestCase() { delete env; }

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

        MainWindow window;
        window.resize(450, 760);
        window.showWindow();
        window.resize(450, 760);
        save(&window, "main-window");

        AboutDialog about;
        save(&about, "about-dialog");

        QFile pem(QStringLiteral(TEST_DATA_DIR "/cert-a.pem"));
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QSslCertificate cert(pem.readAll());
        SslConfirmDialog ssl(QUrl("https://files.example.org/"), cert, cert, nullptr);
        save(&ssl, "ssl-confirm-dialog");

        DrovikTrayIcon tray;
        tray.prepareContextMenu();
        tray.menu()->popup(QPoint(20, 20));
        save(tray.menu(), "tray-menu");
        tray.menu()->hide();
    }
};

QTEST_MAIN(TestUiShots)
#include "tst_ui_shots.moc"
