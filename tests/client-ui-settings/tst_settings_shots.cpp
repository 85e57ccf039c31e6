// Pictures of every page of the settings window and of the office-open
// choice, in both themes with the application's style sheet, saved as PNG
// files (SETTINGS_SHOTS_DIR, in the build tree), the certificate question
// over the window too; and on each page no text
// cut short and no two widgets on top of each other; each page and the
// office choice go through the accessibility walk (names, Tab order,
// visible focus).
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStackedWidget>

#include "client/services/settings-manager.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/utils/style/color-manager.h"
#include "settings-test-env.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/layout-fit.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"

namespace {

const char *const kPages[] = {"basic", "advanced", "language", "network"};
const char *const kThemes[] = {"light", "dark"};

bool isShown(const QWidget *widget, const QWidget *window)
{
    return widget->isVisibleTo(window) && widget->width() > 0;
}

// Texts that need more room than they were given.
QStringList clippedTexts(QWidget *page, const QWidget *window)
{
    QStringList clipped;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!isShown(widget, window))
            continue;
        const auto *label = qobject_cast<QLabel *>(widget);
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        if (label && label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width()))
                clipped << label->objectName();
        } else if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty())) {
            if (widget->width() < widget->minimumSizeHint().width() || widget->height() < widget->minimumSizeHint().height())
                clipped << widget->objectName() + "(" + QString::number(widget->width()) + "<"
                               + QString::number(widget->minimumSizeHint().width()) + ")";
        }
    }
    return clipped;
}

// Shown siblings whose rectangles meet.
QStringList overlaps(QWidget *parent, const QWidget *window)
{
    QStringList found;
    QList<QWidget *> shown;
    for (QObject *child : parent->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && isShown(w, window) && !w->isWindow())
            shown << w;
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                found << shown[i]->objectName() + "/" + shown[j]->objectName();
        found << overlaps(shown[i], window);
    }
    return found;
}

// Where a button's picture differs from the corner of its rectangle: the
// ink of its icon and of any ring around it.
QRect inkOf(const QImage &image)
{
    const QRgb ground = image.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(ground)) > 24)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// How far into a field of `window` its text starts: the first column of
// ink, from the left, on the middle of the field in `shot` (a picture of
// the window); -1 without ink. The band looked at leaves out the border,
// the rounded corners and the buttons at the right.
int textStart(const QImage &shot, const QWidget *field, const QWidget *window)
{
    const QRect rect(field->mapTo(window, QPoint(0, 0)), field->size());
    const QRect band = rect.adjusted(4, rect.height() / 4, -rect.height(), -rect.height() / 4);
    const int ground = qGray(shot.pixel(band.topLeft()));
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (qAbs(qGray(shot.pixel(x, y)) - ground) > 60)
                return x - rect.left();
    return -1;
}

QString shotPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("SETTINGS_SHOTS_DIR", QDir::tempPath() + "/settings-shots");
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

} // namespace

class TestSettingsShots : public QObject
{
    Q_OBJECT
private:
    SettingsTestEnv *env = nullptr;
    DrovikApplet *applet = nullptr;

    void useTheme(int theme)
    {
        applet->colorManager()->setTheme(theme);
        applet->loadQss();
    }

private slots:
    void initTestCase()
    {
        env = new SettingsTestEnv;
        applet = new DrovikApplet;
        gApplet = applet;
        // The basic page at its longest, as without a keyring.
        applet->settingsDialog()->showUnencryptedSecretsNotice();
    }
    void cleanupTestCase()
    {
        delete applet;
        delete env;
    }

    // The settings window in a theme, on one of its pages; the network page
    // with every field in view.
    SettingsDialog *showPage(int theme, int page)
    {
        useTheme(theme);
        SettingsDialog *dialog = applet->settingsDialog();
        dialog->showDialog();
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::HttpProxy);
        dialog->mProxyRequirePassword->setChecked(true);
        dialog->mProxyHost->setText("proxy.example.org");
        dialog->mProxyPort->setValue(3128);
        QAbstractButton *buttons[] = {dialog->mBasicButt, dialog->mAdvancedButt, dialog->mLanguageButt,
                                      dialog->mNetworkButt};
        buttons[page]->click();
        return dialog;
    }

    void everyPage_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("page");
        for (int theme = 0; theme < 2; ++theme)
            for (int page = 0; page < 4; ++page)
                QTest::addRow("%s %s", kPages[page], kThemes[theme]) << theme << page;
    }
    void everyPage()
    {
        QFETCH(int, theme);
        QFETCH(int, page);
        SettingsDialog *dialog = showPage(theme, page);
        // Layout requests travel up one parent per round.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        const QImage shot = dialog->grab().toImage();
        // The close button of a window just opened is its cross alone, in
        // either theme: no ring until the keyboard moves onto it.
        auto *close = dialog->titlewidget->findChild<QPushButton *>("closeButton");
        QVERIFY(close);
        const QRect closeRect(close->mapTo(dialog, QPoint(0, 0)), close->size());
        const QRect ink = inkOf(shot.copy(closeRect));
        const QRect cross = QRect(QPoint(0, 0), close->size()).adjusted(5, 5, -5, -5);
        QVERIFY2(cross.contains(ink), qPrintable(QString("ink at %1,%2 %3x%4 of a %5x%6 button")
                                                     .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                                     .arg(close->width()).arg(close->height())));
        QVERIFY(shot.save(shotPath(QString("settings-%1-%2").arg(kPages[page], kThemes[theme]))));
        if (page == 3) {
            // The fields' texts start at one place: the port's digits where
            // the host's letters and the proxy type's name do.
            const int type = textStart(shot, dialog->mProxyMethodComboBox, dialog);
            const int host = textStart(shot, dialog->mProxyHost, dialog);
            const int port = textStart(shot, dialog->mProxyPort, dialog);
            QVERIFY2(type >= 0 && host >= 0 && port >= 0 && qAbs(port - host) <= 2 && qAbs(type - host) <= 2,
                     qPrintable(QString("texts start at %1 (type), %2 (host), %3 (port) px")
                                    .arg(type).arg(host).arg(port)));
        }

        auto *area = qobject_cast<QScrollArea *>(dialog->mStackedWidget->currentWidget());
        QWidget *content = area->widget();
        // A long page once more, scrolled to its end.
        if (area->verticalScrollBar()->maximum() > 0) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            QVERIFY(dialog->grab().toImage().save(
                shotPath(QString("settings-%1-end-%2").arg(kPages[page], kThemes[theme]))));
            area->verticalScrollBar()->setValue(0);
        }
        const QStringList unreadable = text_contrast::unreadableTexts(dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QCOMPARE(clippedTexts(content, dialog), QStringList());
        QCOMPARE(clippedTexts(dialog->mButtonWidget, dialog), QStringList());
        QCOMPARE(overlaps(content, dialog), QStringList());
        QCOMPARE(overlaps(dialog->mButtonWidget, dialog), QStringList());
        // Every control of the page can be reached by scrolling, none lies
        // beyond the page's width.
        for (QWidget *w : content->findChildren<QWidget *>())
            if (isShown(w, dialog) && w->parentWidget() == content)
                QVERIFY2(w->geometry().right() <= content->width(), qPrintable(w->objectName()));
        A11Y_WALK(dialog, QString("settings, %1 page").arg(kPages[page]));
        dialog->hide();
    }

    // Every page at the smallest size the window allows: nothing scrolls
    // sideways, is cut off at the right or has a text bigger than its label;
    // buttons side by side are of one height.
    void everyPageFitsTheSmallestWindow_data() { everyPage_data(); }
    void everyPageFitsTheSmallestWindow()
    {
        QFETCH(int, theme);
        QFETCH(int, page);
        SettingsDialog *dialog = showPage(theme, page);
        const QSize opened = dialog->size();
        dialog->resize(dialog->minimumSize());
        QStringList wrong = layout_fit::problems(dialog);
        wrong << layout_fit::unevenButtonRows(dialog);
        QVERIFY(dialog->grab().toImage().save(
            shotPath(QString("settings-%1-smallest-%2").arg(kPages[page], kThemes[theme]))));
        const QString size = QString("%1x%2: ").arg(dialog->width()).arg(dialog->height());
        dialog->resize(opened);
        dialog->hide();
        QVERIFY2(wrong.isEmpty(), qPrintable(size + wrong.join("; ")));
    }

    // A question over the window takes its text colour: it must take a
    // background that goes with it.
    void questionOverWindow_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void questionOverWindow()
    {
        QFETCH(int, theme);
        useTheme(theme);
        SettingsDialog *dialog = applet->settingsDialog();
        dialog->showDialog();
        dialog->mAdvancedButt->click();
        QImage shot;
        QRect textRect;
        QTimer::singleShot(0, [&shot, &textRect] {
            // No question: the shot stays empty, which the test reports.
            if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000))
                return;
            QWidget *box = QApplication::activeModalWidget();
            QCoreApplication::processEvents();
            shot = box->grab().toImage();
            textRect = box->findChild<QLabel *>(QStringLiteral("label"))->geometry();
            box->findChild<QPushButton *>(QStringLiteral("no_btn"))->click();
        });
        dialog->mDisableVerifyHttpSyncCert->click();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(shotPath(QString("settings-certificate-question-%1").arg(kThemes[theme]))));
        // The question's text stands out from the box's background.
        const int background = qGray(shot.pixel(textRect.topLeft()));
        int contrast = 0;
        for (int y = textRect.top(); y <= textRect.bottom(); ++y)
            for (int x = textRect.left(); x <= textRect.right(); ++x)
                contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - background));
        QVERIFY2(contrast > 120, qPrintable(QString::number(contrast)));
        dialog->hide();
    }

    void officeChoice_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void officeChoice()
    {
        QFETCH(int, theme);
        useTheme(theme);
        ChooseOfficeDialog dialog("report.xlsx", applet->settingsManager(), nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        QVERIFY(dialog.grab().toImage().save(shotPath(QString("office-choice-%1").arg(kThemes[theme]))));
        const QStringList unreadable = text_contrast::unreadableTexts(&dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QCOMPARE(clippedTexts(&dialog, &dialog), QStringList());
        QCOMPARE(overlaps(&dialog, &dialog), QStringList());
        A11Y_WALK(&dialog, "office choice");
    }
};

ZELVORA_TEST_MAIN(TestSettingsShots)
#include "tst_settings_shots.moc"
