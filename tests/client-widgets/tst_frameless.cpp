/*
 * Exercises the parts that replace a window manager's frame: the rounded mask, the title bar and
 * the corner grips. The helpers act on a plain QWidget, while TitleWidget and CustomSizeGrip
 * receive mouse events and then move or resize the window they were given. Drags are sent as
 * synthetic events with chosen global positions, so the expected geometry can be worked out
 * exactly. Expected positions and sizes that depend on the screen are computed from the primary
 * screen at run time.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "client/widgets/custom-size-grip.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"
#include "tests/support/qt-test-main.h"
#include "widget-test-env.h"

namespace {

// Delivers the event straight to the target, so the widget need be neither visible nor under the
// pointer. The local position is worked out anew for each event, as the window may have moved
// since the last one.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& global)
{
    // Qt's buttons() holds the state after the event, so a released button is no longer in it.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TestFrameless : public QObject
{
    Q_OBJECT
private slots:
    void roundedMaskDropsOtherFlagsAndCutsCorners();
    void fixedHeightKeepsMaskInStep();
    void centersOnPrimaryScreen();
    void titleBarWithoutMaximiseOnlySignalsClose();
    void titleCentredByLogoWidth();
    void roundButtonsHoverInThemeColour();
    void maxWindowTogglesWidth();
    void dragMovesWindowAndRightDoubleClickDoesNothing();
    void sizeGrip_data();
    void sizeGrip();
    void sizeGripCursorsAndSize();

private:
    // Lives as long as the test object, so all tests here share one theme state and a switch made
    // in one test is seen by the next.
    ThemeScope mTheme;
};

void TestFrameless::roundedMaskDropsOtherFlagsAndCutsCorners()
{
    QWidget window(nullptr, Qt::WindowStaysOnTopHint | Qt::Tool);
    window.resize(300, 200);
    applyRoundedWindowMask(&window);
    // An exact comparison: the flags are replaced, not added to, so the stay-on-top and tool flags
    // set above must be gone.
    QCOMPARE(window.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 300, 200));
    QVERIFY(!window.mask().contains(QPoint(0, 0)));
    QVERIFY(!window.mask().contains(QPoint(299, 199)));
    QVERIFY(window.mask().contains(QPoint(150, 0)));
    // Limits how round the corner may be: a circular corner cuts (8, 8) off once its radius passes
    // about 27 px.
    QVERIFY(window.mask().contains(QPoint(8, 8)));
}

void TestFrameless::fixedHeightKeepsMaskInStep()
{
    QWidget window;
    window.resize(300, 200);
    // Takes a difference, 200 - 20 = 180, and pins minimum and maximum to it;
    // setFixedHeightRounded below takes the height itself.
    growFixedHeight(-20, &window);
    QCOMPARE(window.minimumHeight(), 180);
    QCOMPARE(window.maximumHeight(), 180);
    QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 300, 180));
    setFixedHeightRounded(250, &window);
    QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 300, 250));
    window.resize(400, 250);  // without a new call the old mask still cuts
    QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 300, 250));
}

void TestFrameless::centersOnPrimaryScreen()
{
    QWidget window;
    // Odd sizes pin down the rounding: on an 800 x 600 screen the window goes to (249, 199).
    window.resize(301, 201);
    centerOnPrimaryScreen(&window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(window.pos(), QPoint((screen.width() - 301) / 2, (screen.height() - 201) / 2));
}

void TestFrameless::titleBarWithoutMaximiseOnlySignalsClose()
{
    QWidget window;
    window.resize(430, 300);
    auto* bar = new TitleWidget(&window, false, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* close = bar->findChild<QPushButton*>("closeButton");
    auto* max = bar->findChild<QPushButton*>("maxButton");
    QVERIFY(close && max);
    QVERIFY(close->isVisible());
    QVERIFY(!max->isVisible());
    QCOMPARE(close->size(), QSize(24, 24));
    QVERIFY(!bar->findChild<QLabel*>("logo")->pixmap().isNull());
    QSignalSpy closed(bar, &TitleWidget::closeClicked);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    // The bar only reports the click; whoever is connected to closeClicked decides what happens to
    // the window.
    QVERIFY(window.isVisible());
    QVERIFY(!bar->findChild<QLabel*>("mTitle")->isVisible());
}

void TestFrameless::titleCentredByLogoWidth()
{
    QWidget window;
    auto* bar = new TitleWidget(&window, true, true);
    bar->resize(400, 56);
    auto* title = bar->findChild<QLabel*>("mTitle");
    auto* logo = bar->findChild<QLabel*>("logo");
    title->resize(100, 20);
    bar->setTitle(QStringLiteral("Settings"));
    QVERIFY(!title->isHidden());
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    // The logo's fixed width pushes the title to the middle: (400 - 100) / 2 = 150.
    QCOMPARE(logo->minimumWidth(), 150);
    QCOMPARE(logo->maximumWidth(), 150);
    // On resize the close button's width is taken off too (the layout has
    // placed the title by then).
    bar->resize(500, 56);
    QResizeEvent resized(QSize(500, 56), QSize(400, 56));  // a hidden bar gets it only when shown
    QApplication::sendEvent(bar, &resized);
    const int closeWidth = bar->findChild<QPushButton*>("closeButton")->width();
    // With a title of 100 px and a button of 24 px this is (500 - 100 - 24) / 2 = 188. The widths
    // are read back because the layout may have changed them.
    QCOMPARE(logo->maximumWidth(), (500 - title->width() - closeWidth) / 2);
}

// The round buttons fill with the theme's hover colour under the mouse, in
// either theme and after a switch (a fixed light fill glared on the dark
// title bar).
void TestFrameless::roundButtonsHoverInThemeColour()
{
    QWidget window;
    window.resize(430, 300);
    auto* bar = new TitleWidget(&window, false, true);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"closeButton", "maxButton"}) {
        auto* button = bar->findChild<QPushButton*>(name);
        // The pointer enters it, as a hover needs.
        QTest::mouseMove(button, QPoint(12, 12));
        // Lets the event loop deliver the enter event before the button is grabbed.
        QTest::qWait(20);
        // Ends on theme 0, so the tests that follow don't inherit the dark one. The pointer stays
        // put, so the fill must change without a new enter event.
        for (const int theme : {1, 0}) {
            mTheme.colors()->setTheme(theme);
            // Inside the ring, beside the 12 px icon in the middle.
            const QColor fill = button->grab().toImage().pixelColor(4, 12);
            QVERIFY2(fill == themeColor(BackgroundHoverColor),
                     qPrintable(QString("%1, theme %2: %3").arg(name).arg(theme).arg(fill.name())));
        }
    }
}

void TestFrameless::maxWindowTogglesWidth()
{
    QWidget window;
    window.resize(430, 300);
    // Declared after the window so that it is destroyed first; a parent destroyed earlier would
    // delete this stack object.
    TitleWidget bar(&window, false, true);
    const int fullWidth = available().width() - 1;
    bar.maxWindow();
    QCOMPARE(window.pos(), QPoint(0, 0));
    QCOMPARE(window.size(), QSize(fullWidth, available().height()));
    bar.maxWindow();
    // The second call halves the width and keeps the height: with 800 px available, 799 becomes
    // 399.
    QCOMPARE(window.size(), QSize(fullWidth / 2, available().height()));
    // The test never shows the window, so maxWindow must have done it.
    QVERIFY(window.isVisible());
}

void TestFrameless::dragMovesWindowAndRightDoubleClickDoesNothing()
{
    QWidget window;
    window.resize(430, 300);
    window.move(100, 100);
    auto* bar = new TitleWidget(&window, false, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    const QPoint grab = bar->mapToGlobal(QPoint(100, 20));
    sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, grab);
    sendMouse(bar, QEvent::MouseMove, Qt::LeftButton, grab + QPoint(10, 0));
    sendMouse(bar, QEvent::MouseMove, Qt::LeftButton, grab + QPoint(30, 5));
    // Each move counts from the press point, not from the previous move; adding them up would give
    // (40, 5).
    QCOMPARE(window.pos(), start + QPoint(30, 5));

    const QSize before = window.size();
    QTest::mouseDClick(bar, Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
    QCOMPARE(window.size(), before);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    // A left double click gives the same size as the first maxWindow call.
    QCOMPARE(window.size(), QSize(available().width() - 1, available().height()));
}

void TestFrameless::sizeGrip_data()
{
    // 0 is top left, 1 top right, 2 bottom left and 3 bottom right.
    QTest::addColumn<int>("corner");
    QTest::addColumn<QList<QPoint>>("drags");  // each from the press point
    QTest::addColumn<QRect>("expected");       // window starts at (100, 100) 800 x 600

    using Drags = QList<QPoint>;
    QTest::newRow("bottom right, free") << 3 << Drags{{50, 40}} << QRect(100, 100, 850, 640);
    // 800 - 300 = 500 is below the minimum of 600, so the width stops there while the height still
    // follows to 550.
    QTest::newRow("bottom right, width at limit") << 3 << Drags{{-300, -50}} << QRect(100, 100, 600, 550);
    // The second move asks for 500 x 300, too small both ways, and is ignored as a whole; the
    // height stays 550 and does not drop to 400.
    QTest::newRow("bottom right, both at limit keeps last move")
        << 3 << Drags{{-300, -50}, {-300, -300}} << QRect(100, 100, 600, 550);
    QTest::newRow("top left, free") << 0 << Drags{{-20, -30}} << QRect(80, 70, 820, 630);
    // The height would be 300, so it stops at 400, and y becomes 700 - 400 = 300 to hold the
    // bottom edge at 700.
    QTest::newRow("top left, height at limit keeps bottom edge")
        << 0 << Drags{{10, 300}} << QRect(110, 300, 790, 400);
    QTest::newRow("top right, width at limit keeps left edge")
        << 1 << Drags{{-250, -10}} << QRect(100, 90, 600, 610);
    // The right edge stays at 900, so a width stopped at 600 puts x at 300.
    QTest::newRow("bottom left, width at limit keeps right edge")
        << 2 << Drags{{250, 10}} << QRect(300, 100, 600, 610);
    QTest::newRow("unknown corner changes nothing") << 7 << Drags{{50, 50}} << QRect(100, 100, 800, 600);
}

void TestFrameless::sizeGrip()
{
    QFETCH(int, corner);
    QFETCH(QList<QPoint>, drags);
    QFETCH(QRect, expected);
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    auto* grip = new CustomSizeGrip(&window, corner, 600, 400);
    // Need not lie on the grip, since only the distance from the press point counts.
    const QPoint press(500, 500);
    sendMouse(grip, QEvent::MouseButtonPress, Qt::LeftButton, press);
    for (const QPoint& d : drags)
        sendMouse(grip, QEvent::MouseMove, Qt::LeftButton, press + d);
    sendMouse(grip, QEvent::MouseButtonRelease, Qt::LeftButton, press + drags.last());
    QCOMPARE(QRect(window.pos(), window.size()), expected);
    // After the release moves change nothing; a right press does not grab.
    sendMouse(grip, QEvent::MouseMove, Qt::LeftButton, press + QPoint(90, 90));
    sendMouse(grip, QEvent::MouseButtonPress, Qt::RightButton, press);
    sendMouse(grip, QEvent::MouseMove, Qt::RightButton, press + QPoint(90, 90));
    QCOMPARE(QRect(window.pos(), window.size()), expected);
}

void TestFrameless::sizeGripCursorsAndSize()
{
    QWidget window;
    // Opposite corners share a diagonal, hence 0 with 3 and 1 with 2. The last entry is for 4,
    // which is no corner and gets the same cursor as 1 and 2.
    const Qt::CursorShape expected[] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor,
                                        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor};
    for (int corner = 0; corner < 5; corner++) {
        CustomSizeGrip grip(&window, corner, 100, 100);
        QCOMPARE(grip.cursor().shape(), expected[corner]);
        QCOMPARE(grip.size(), QSize(10, 10));
    }
}

ZELVORA_TEST_MAIN(TestFrameless)
#include "tst_frameless.moc"
