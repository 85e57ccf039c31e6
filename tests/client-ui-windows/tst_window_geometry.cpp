// Where the main window opens: first run, a stored size larger than the
// screen, the 80 % height cap, a stored place no screen shows any more, and
// a machine without a screen; stored values come from a temporary file.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/main-window/window-geometry.h"
#include "tests/support/qt-test-main.h"

namespace {

// One 1920x1080 screen with 40 px at the bottom taken, so the available area is 1040 high. The
// rows need both heights: the default y and the 80 % cap (864) come from 1080, the fit of an
// oversized window from 1040.
ScreenLayout fullHd()
{
    ScreenLayout screens;
    screens.primary = QRect(0, 0, 1920, 1080);
    screens.first = screens.primary;
    screens.firstAvailable = QRect(0, 0, 1920, 1040);
    screens.available = {screens.firstAvailable};
    return screens;
}

} // namespace

// Screens are passed in as plain rectangles, so the expected numbers don't depend on the display
// of the machine that runs the tests.
class TestWindowGeometry : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<bool>("noScreen");
        QTest::addColumn<bool>("firstRun");
        // A QVariant, so that a row can leave it invalid to mean that nothing is stored.
        QTest::addColumn<QVariant>("storedSize");
        QTest::addColumn<QVariant>("storedPos");
        QTest::addColumn<int>("currentHeight");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("pos");

        // Default place for a 450 px wide window: x = 1919 - (450 + 150);
        // y = min(min(max(1080 - h, 20) / 2, 150), 192).
        QTest::newRow("first run ignores what is stored")
            << false << true << QVariant(QSize(700, 700)) << QVariant(QPoint(10, 10)) << 0 << QSize(430, 864)
            << QPoint(1319, 108);
        QTest::newRow("nothing stored") << false << false << QVariant() << QVariant() << 0 << QSize(430, 864)
                                        << QPoint(1319, 108);
        // 1820x1020 is the available 1920x1040 less 100 and 20. The height may pass 864 here
        // because the current height is 0, which doesn't trigger the cap.
        QTest::newRow("oversized is fitted to the available area")
            << false << false << QVariant(QSize(3000, 2000)) << QVariant(QPoint(100, 10)) << 0 << QSize(1820, 1020)
            << QPoint(100, 10);
        // This row and the next store the same 950 px height; only the current height differs. 900
        // is above 864, so the cap applies, while 600 is below it and 950 stays.
        QTest::newRow("tall window now: height capped at 80 %")
            << false << false << QVariant(QSize(500, 950)) << QVariant(QPoint(100, 10)) << 900 << QSize(500, 864)
            << QPoint(100, 10);
        QTest::newRow("low window now: stored height kept")
            << false << false << QVariant(QSize(500, 950)) << QVariant(QPoint(100, 10)) << 600 << QSize(500, 950)
            << QPoint(100, 10);
        // The stored size survives when the place is rejected, and the default y follows from it:
        // (1080 - 800) / 2 = 140.
        QTest::newRow("place off every screen") << false << false << QVariant(QSize(450, 800))
                                                << QVariant(QPoint(5000, 100)) << 0 << QSize(450, 800)
                                                << QPoint(1319, 140);
        // A tenth of 450x800 is 45x80. From x = 1880 it reaches 1925, past the 1920 px width, so
        // the default place is used.
        QTest::newRow("top-left tenth sticks out") << false << false << QVariant(QSize(450, 800))
                                                   << QVariant(QPoint(1880, 100)) << 0 << QSize(450, 800)
                                                   << QPoint(1319, 140);
        // Here the tenth ends at 1845 and fits, so the place is kept although the whole window
        // would reach 2250.
        QTest::newRow("top-left tenth inside") << false << false << QVariant(QSize(450, 800))
                                               << QVariant(QPoint(1800, 100)) << 0 << QSize(450, 800)
                                               << QPoint(1800, 100);
        // Without a screen the stored size still counts, but the stored place doesn't.
        QTest::newRow("no screen at all: plain defaults") << true << false << QVariant(QSize(450, 800))
                                                          << QVariant(QPoint(300, 300)) << 0 << QSize(450, 800)
                                                          << QPoint(0, 0);
        QTest::newRow("no screen, first run") << true << true << QVariant() << QVariant() << 0 << QSize(430, 640)
                                              << QPoint(0, 0);
    }
    void placement()
    {
        QFETCH(bool, noScreen);
        QFETCH(bool, firstRun);
        QFETCH(QVariant, storedSize);
        QFETCH(QVariant, storedPos);
        QFETCH(int, currentHeight);
        QFETCH(QSize, size);
        QFETCH(QPoint, pos);

        // Declared before the settings so that it is destroyed after them, and the directory still
        // exists when they write their file.
        QTemporaryDir dir;
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        // The group stays open through the call below, so restoredPlacement() receives settings
        // already inside it.
        settings.beginGroup("MainWindow");
        // An invalid value leaves the key out altogether instead of storing an empty one.
        if (storedSize.isValid())
            settings.setValue("size", storedSize);
        if (storedPos.isValid())
            settings.setValue("pos", storedPos);
        const ScreenLayout screens = noScreen ? ScreenLayout() : fullHd();
        const WindowPlacement placement = restoredPlacement(screens, settings, firstRun, 450, currentHeight);
        QCOMPARE(placement.size, size);
        QCOMPARE(placement.pos, pos);
    }

    void offScreenNeedsOneScreenToHoldAll()
    {
        ScreenLayout two = fullHd();
        // Starts right after the first screen's last column, 1919, so the rectangle across the
        // seam has each pixel on some screen and still counts as off screen.
        two.available.append(QRect(1920, 0, 1280, 1024));
        QVERIFY(!isOffScreen(two, QRect(1950, 10, 100, 100)));
        // Across the seam no single screen holds it.
        QVERIFY(isOffScreen(two, QRect(1900, 10, 100, 100)));
        QVERIFY(!isOffScreen(two, QRect(0, 0, 1920, 1040)));  // edges included
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
