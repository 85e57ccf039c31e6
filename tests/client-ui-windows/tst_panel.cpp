// The main panel: rate and storage texts of the footer, the download rate
// opening the download tasks, the tabs' refresh tied to their visibility,
// the drop area's frame during and after a drag, and the styled menu's
// rounded mask and outline.
#include <QBitmap>
#include <QDir>
#include <QDragEnterEvent>
#include <QFrame>
#include <QMimeData>
#include <QSet>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTest>

#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/main-window/panel-texts.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/search/search-tab.h"
#include "client/ui/starred/starred-files-tab.h"
#include "client/utils/style/theme.h"
#include "client/widgets/tab-widget.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"
#include "ui-test-env.h"

// The text and bar rules are checked as plain functions with data rows; the rest builds its own
// window or menu in each test. The environment is shared by all of them, so a theme set in one
// test stays for the next. Tests that depend on the theme set it themselves.
class TestPanel : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;

private slots:
    void initTestCase() { env = new UiTestEnv; }
    void cleanupTestCase() { delete env; }

    // Units step by 1024: 15360 / 1024 gives 15 kB/s and 3670016 / 1048576 gives 3.5 MB/s. 1023
    // bytes show as 0 kB/s because the fraction is cut off, not rounded. From 10 MB/s on the
    // decimal is dropped.
    void transferRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0 kB/s";
        QTest::newRow("below one kB") << 1023 << "0 kB/s";
        QTest::newRow("kB truncated") << 1536 * 10 << "15 kB/s";
        QTest::newRow("one MB") << 1048576 << "1.0 MB/s";
        QTest::newRow("decimal below ten") << 3670016 << "3.5 MB/s";
        QTest::newRow("ten MB") << 10485760 << "10 MB/s";
        QTest::newRow("twelve MB") << 12582912 << "12 MB/s";
    }
    void transferRate()
    {
        QFETCH(int, rate);
        QFETCH(QString, text);
        QCOMPARE(formatTransferRate(rate), text);
    }

    void storageBar_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("text");
        // Sizes are decimal here, unlike the rates above, and the bar's value counts units of 1000
        // bytes. The full bar is thus 10000000, and its smallest fill of 3 % is 300000 even when
        // nothing is used.
        const qint64 tenGB = 10000000000LL;
        QTest::newRow("nothing used shows 3 %") << tenGB << qint64(0) << true << qint64(300000) << int(AccentTextColor)
                                                << "0 B/10.0 GB";
        // The colour follows the exact share and not the rounded text: 5.99 GB already reads "6.0
        // GB" but keeps the first colour.
        QTest::newRow("59.9 % green") << tenGB << qint64(5990000000LL) << true << qint64(5990000) << int(AccentTextColor)
                                      << "6.0 GB/10.0 GB";
        // Both limits belong to the higher step: exactly 60 % is already the warning colour, and
        // exactly 85 % the error colour.
        QTest::newRow("60 % orange") << tenGB << qint64(6000000000LL) << true << qint64(6000000) << int(WarningColor)
                                     << "6.0 GB/10.0 GB";
        QTest::newRow("85 % red") << tenGB << qint64(8500000000LL) << true << qint64(8500000) << int(ErrorColor)
                                  << "8.5 GB/10.0 GB";
        // Without a positive total there is no share to work out, so the bar is hidden with value
        // 0 and an empty text. Negative totals take the same way, as the next row shows.
        QTest::newRow("no quota") << qint64(0) << qint64(100) << false << qint64(0) << int(AccentTextColor) << "";
        QTest::newRow("negative quota") << qint64(-2) << qint64(100) << false << qint64(0) << int(AccentTextColor) << "";
    }
    void storageBar()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, used);
        QFETCH(bool, visible);
        QFETCH(qint64, value);
        QFETCH(int, colour);
        QFETCH(QString, text);
        const StorageBarState state = storageBarState(total, used);
        QCOMPARE(state.visible, visible);
        QCOMPARE(state.value, value);
        QCOMPARE(int(state.colour), colour);
        QCOMPARE(state.text, text);
    }

    // The bar's fill stands out from its groove in either theme, also after
    // a switch under the open window: the dark theme's bright green and
    // orange read 1.7:1 and 1.9:1 on the light theme's grey groove.
    void storageFillStandsOutFromItsGroove_data()
    {
        QTest::addColumn<qint64>("used");
        // One share for each colour of the bar: below 60 %, between 60 % and 85 %, and above 85 %.
        for (const qint64 percent : {30, 70, 90})
            QTest::addRow("%lld %%", percent) << percent;
    }
    void storageFillStandsOutFromItsGroove()
    {
        QFETCH(qint64, used);
        MainWindow window(env->windows());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With a total of 100000000, each percent is 1000000 bytes, so the row's number is
        // directly the share of the bar that is filled.
        window.cloudView()->showStorageUsage(true, 100000000, used * 1000000);
        QProgressBar *bar = window.cloudView()->storageBar();
        // Dark comes first and light last, so the light pass is a switch made under the open
        // window, and the shared environment is left on the light theme.
        for (const int theme : {1, 0}) {
            env->setTheme(theme);
            // Gives the event loop time to deliver the style change before the bar is grabbed.
            QTest::qWait(20);
            const QImage image = bar->grab().toImage();
            const int middle = image.height() / 2;
            // Each sample sits in the middle of its part, away from the ends. At 30 % used, the
            // fill is read at 30 / 200 = 15 % of the width and the groove at 130 / 200 = 65 %,
            // halfway between 30 % and the right end.
            const QRgb fill = image.pixel(image.width() * used / 200, middle);
            const QRgb groove = image.pixel(image.width() * (100 + used) / 200, middle);
            const double contrast = text_contrast::ratio(fill, groove);
            QVERIFY2(contrast >= text_contrast::kReadable,
                     qPrintable(QString("%1 theme: %2 on %3, %4:1").arg(theme ? "dark" : "light", QColor(fill).name(),
                                                                        QColor(groove).name()).arg(contrast, 0, 'f', 2)));
        }
    }

    void hugeQuotaStillFillsTheBar()
    {
        MainWindow window(env->windows());
        // In units of 1000 bytes this is 8000000000000, while QProgressBar holds its maximum and
        // value as int, which ends at 2147483647. The range has to be scaled down, or it would
        // overflow.
        const qint64 total = 8000000000000000LL;  // 8 EB: beyond an int of kB
        window.cloudView()->showStorageUsage(true, total, total / 2);
        QProgressBar *bar = window.cloudView()->storageBar();
        QVERIFY(bar->maximum() > 0);
        // Only the ratio is checked, since the scale is the view's own choice. Multiplying by
        // 100.0 keeps the sum in double, where a value near the int limit can't overflow.
        QCOMPARE(qRound(100.0 * bar->value() / bar->maximum()), 50);
    }

    void tabsRefreshOnlyWhileShown()
    {
        MainWindow window(env->windows());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CloudView *view = window.cloudView();
        auto *starred = qobject_cast<StarredFilesTab *>(view->tab(CloudView::StarredTab));
        auto *search = qobject_cast<SearchTab *>(view->tab(CloudView::SearchTab));
        // The casts give null for a tab of another type, so this stops the test before the
        // pointers are used.
        QVERIFY(starred && search);
        // The libraries tab is shown first, hidden on a switch.
        QWidget *repos = view->tab(CloudView::ReposTab);
        QVERIFY(repos->isVisible());
        QVERIFY(!starred->refreshTimer()->isActive());
        view->tabWidget()->setCurrentIndex(CloudView::StarredTab);
        QVERIFY(starred->refreshTimer()->isActive());
        QVERIFY(!repos->isVisible());
        view->tabWidget()->setCurrentIndex(CloudView::SearchTab);
        QVERIFY(!starred->refreshTimer()->isActive());
        QVERIFY(search->searchTimer()->isActive());
        // Hiding the window hides the current tab with it, so its timer has to stop although no
        // tab was switched.
        window.hideWindow();
        QVERIFY(!search->searchTimer()->isActive());
    }

    void downloadRateOpensTheDownloadTasks()
    {
        MainWindow window(env->windows());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts the visible download task windows among all top-level widgets of the application,
        // so a second one would show up as 2, wherever it was created.
        const auto shown = [] {
            int count = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                count += qobject_cast<CloneTasksDialog *>(widget) && widget->isVisible();
            return count;
        };
        QCOMPARE(shown(), 0);
        QTest::mouseClick(window.cloudView()->downloadRateButton(), Qt::LeftButton);
        QTRY_COMPARE(shown(), 1);
        // The one window comes back; no second one.
        QTest::mouseClick(window.cloudView()->downloadRateButton(), Qt::LeftButton);
        QCOMPARE(shown(), 1);
        // The keyboard reaches it too.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<CloneTasksDialog *>(widget))
                widget->hide();
        // The windows were hidden just above, so the count is back to 0 and a 1 can only come from
        // this key press.
        QTest::keyClick(window.cloudView()->downloadRateButton(), Qt::Key_Space);
        QTRY_COMPARE(shown(), 1);
    }

    // A folder dragged over the drop area frames it in the theme's green;
    // once the drag leaves, the theme's own frame is back, in either theme
    // (the drag's fixed green dashes stayed for good).
    void dropAreaFrameReturnsAfterADrag_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void dropAreaFrameReturnsAfterADrag()
    {
        QFETCH(int, theme);
        env->setTheme(theme);
        MainWindow window(env->windows());
        QWidget *area = window.cloudView()->dropArea();
        // The window is never shown, so the area gets its size by hand; grab() can draw it all the
        // same.
        area->resize(400, 90);
        auto *frame = area->findChild<QFrame *>("mDropInner");
        QVERIFY(frame);
        // The colours of the frame's edge, its middle (the folder button) left out.
        const auto frameColours = [frame] {
            // Collects the colours of a band three pixels wide along the edge. The alpha byte is
            // masked off here and in the green below, so that the two compare by colour alone.
            QSet<QRgb> colours;
            const QImage picture = frame->grab().toImage();
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (x < 3 || y < 3 || x >= picture.width() - 3 || y >= picture.height() - 3)
                        colours.insert(picture.pixel(x, y) & 0xffffff);
            return colours;
        };
        const QSet<QRgb> before = frameColours();
        const QRgb green = themeColor(ZelvoColor).rgb() & 0xffffff;
        // If the green were in the frame from the start, finding it during the drag would prove
        // nothing.
        QVERIFY(!before.contains(green));
        QMimeData folder;
        // The temporary directory serves as a real, existing folder for the drag to carry.
        folder.setUrls({QUrl::fromLocalFile(QDir::tempPath())});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the widget and handled before the call returns, so the frame can be
        // looked at on the next line without a platform drag.
        QApplication::sendEvent(area, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY2(frameColours().contains(green), "the dragged-over area is not framed in the theme's green");
        QDragLeaveEvent leave;
        QApplication::sendEvent(area, &leave);
        // Compares the whole set of colours and not just the absence of green, so any other trace
        // of the drag's frame fails as well.
        QCOMPARE(frameColours(), before);
    }

    // The menu's outline is the theme's window border, and follows a switch
    // made while the menu exists (a fixed black one vanished on the dark
    // theme's windows).
    void menuOutlinedInTheThemesBorder()
    {
        // The menu is built under the light theme and the loop starts with dark, so even its first
        // round tests a switch made after construction.
        env->setTheme(0);
        DrovMenu menu;
        menu.addAction(QStringLiteral("Open local folder"));
        menu.addAction(QStringLiteral("Show details"));
        for (int theme : {1, 0, 1}) {
            env->setTheme(theme);
            menu.popup(QPoint(10, 10));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            const QImage picture = menu.grab().toImage();
            // Both samples lie in the middle of a side, because the rounded corners are cut out of
            // the menu and hold no outline to read.
            const QColor left = picture.pixelColor(0, picture.height() / 2);
            const QColor bottom = picture.pixelColor(picture.width() / 2, picture.height() - 1);
            QVERIFY2(left == themeColor(WindowBorderColor) && bottom == left,
                     qPrintable(QString("theme %1: %2, %3 for %4").arg(theme).arg(left.name(), bottom.name(),
                                                                         themeColor(WindowBorderColor).name())));
            menu.hide();
        }
        // Puts the light theme back for the tests that share the environment.
        env->setTheme(0);
    }

    void menuStaysRoundAtEverySize()
    {
        DrovMenu menu;
        for (int i = 0; i < 12; i++)
            menu.addAction(QStringLiteral("Entry %1").arg(i));
        // The constructor taking a title and a parent has to give the same object name as well.
        DrovMenu sub(QStringLiteral("Sub"), &menu);
        QCOMPARE(sub.objectName(), QString("DrovMenu"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // True when the corner is cut away, the centre is kept and the mask spans exactly the
        // menu's size. The last condition catches a mask left over from an earlier size: it could
        // still have a cut corner but would clip the menu or fall short of it.
        auto cornerCut = [&menu] {
            const QRegion mask = menu.mask();
            return !mask.contains(QPoint(0, 0)) && mask.contains(QPoint(menu.width() / 2, menu.height() / 2)) &&
                   mask.boundingRect().size() == menu.size();
        };
        QVERIFY(cornerCut());
        menu.hide();
        // Going from twelve entries to one makes the same menu much smaller, so a mask computed
        // only once would no longer fit.
        menu.clear();
        menu.addAction(QStringLiteral("One"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Tried repeatedly, since the mask may follow the new size a little after the window is
        // exposed.
        QTRY_VERIFY(cornerCut());
        menu.hide();
    }
};

ZELVORA_TEST_MAIN(TestPanel)
#include "tst_panel.moc"
