/*
 * Exercises a handful of small input and progress widgets, mostly by showing them, sending real
 * mouse and key events and reading back their children, signals and icon paths. The widgets are
 * local to each test, but the theme fixture is a member that lives through the whole run. Tests
 * that switch to theme 1 therefore switch back to 0, which the first icon checks of the password
 * field count on.
 */
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "client/widgets/load-more-button.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/password-edit.h"
#include "client/widgets/right-click-button.h"
#include "client/widgets/search-bar.h"
#include "tests/support/qt-test-main.h"
#include "widget-test-env.h"

namespace {

// The bar holds other labels with pictures, so the placeholder is recognised by having no pixmap.
// Returns null if there is none.
QLabel* placeholderOf(SearchBar& bar)
{
    for (QLabel* label : bar.findChildren<QLabel*>())
        if (label->pixmap().isNull())
            return label;
    return nullptr;
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void loadingViewAnimatesOnlyWhileVisible();
    void loadMoreTurnsIntoSpinner();
    void searchBarPlaceholderAndClearButton();
    void searchBarPlacesClearButton();
    void passwordEditTogglesAndFollowsTheme();
    void passwordEditWithoutThemePaintsNothing();
    void passwordEditPaintLeavesItsState();
    void rightClickButton();

private:
    ThemeScope mTheme;
};

void TestSmallWidgets::loadingViewAnimatesOnlyWhileVisible()
{
    LoadingView view;
    QVERIFY(view.spinner()->isValid());
    QCOMPARE(view.spinner()->scaledSize(), QSize(24, 24));
    QCOMPARE(view.objectName(), QStringLiteral("LoadingView"));
    // The movie is loaded on construction but must not run yet, so a view that is never shown
    // costs no timer.
    QCOMPARE(view.spinner()->state(), QMovie::NotRunning);
    view.show();
    // show() and hide() deliver their events before they return, so the state can be checked at
    // once without waiting.
    QCOMPARE(view.spinner()->state(), QMovie::Running);
    QVERIFY(view.spinner()->frameCount() > 1);
    view.hide();
    QCOMPARE(view.spinner()->state(), QMovie::NotRunning);
    // Showing the view a second time must start the movie again, not only the first time.
    view.show();
    QCOMPARE(view.spinner()->state(), QMovie::Running);
}

void TestSmallWidgets::loadMoreTurnsIntoSpinner()
{
    LoadMoreButton row;
    row.resize(300, 60);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.button()->objectName(), QStringLiteral("loadMoreBtn"));
    QCOMPARE(row.button()->text(), QStringLiteral("load more"));
    QVERIFY(row.autoFillBackground());
    // The spy listens to the row and not to the inner button, so it checks that the row passes the
    // click on.
    QSignalSpy clicked(&row, &LoadMoreButton::clicked);
    QTest::mouseClick(row.button(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!row.button()->isVisible());
    // The spinner view may be shown and placed only once the event loop runs, so both checks poll.
    QTRY_VERIFY(row.loadingView()->isVisible());
    QCOMPARE(row.loadingView()->parentWidget(), &row);
    QTRY_VERIFY(qAbs(row.loadingView()->geometry().center().x() - row.rect().center().x()) <= 2);
    QCOMPARE(row.loadingView()->spinner()->state(), QMovie::Running);
}

void TestSmallWidgets::searchBarPlaceholderAndClearButton()
{
    SearchBar bar;
    bar.setPlaceholderText(QStringLiteral("Search files"));
    bar.resize(300, 32);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.objectName(), QStringLiteral("mSearchBar"));
    // QLineEdit's built-in clear button is a QToolButton as well. If it were on, findChild below
    // could return the wrong one.
    QVERIFY(!bar.isClearButtonEnabled());
    auto* clear = bar.findChild<QToolButton*>();
    QLabel* placeholder = placeholderOf(bar);
    // Both pointers are checked here because the lines below use them directly.
    QVERIFY(placeholder && clear);
    QCOMPARE(placeholder->text(), QStringLiteral("Search files"));
    QVERIFY(placeholder->isVisible());
    QVERIFY(!clear->isVisible());

    QTest::keyClick(&bar, Qt::Key_A);
    QVERIFY(!placeholder->isVisible());
    QVERIFY(clear->isVisible());
    // One click has to undo all of it: the text goes, the placeholder returns and the button hides
    // itself.
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(bar.text().isEmpty());
    QVERIFY(placeholder->isVisible());
    QVERIFY(!clear->isVisible());
}

void TestSmallWidgets::searchBarPlacesClearButton()
{
    SearchBar bar;
    bar.setPlaceholderText(QStringLiteral("Search"));
    bar.resize(300, 32);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // These positions hold for the 300 x 32 size set above. The button starts 28 px from the right
    // edge, and the placeholder runs from 40 to 190, so the two do not overlap.
    QCOMPARE(bar.findChild<QToolButton*>()->pos(), QPoint(272, 8));
    QLabel* placeholder = placeholderOf(bar);
    QCOMPARE(placeholder->x(), 40);
    QCOMPARE(placeholder->width(), 150);
}

void TestSmallWidgets::passwordEditTogglesAndFollowsTheme()
{
    PasswordEdit edit;
    edit.setText(QStringLiteral("secret"));
    edit.resize(300, 40);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QCOMPARE(edit.viewIcon(), QStringLiteral(":/images/gui/password_on.svg"));
    // The eye lies inside the field, in its 40 px right padding, centred
    // in height: no part of it (or of its focus ring) is cut off.
    const QRect eye = edit.viewButton()->geometry();
    QVERIFY2(edit.rect().contains(eye), qPrintable(QString("%1,%2 %3x%4").arg(eye.x()).arg(eye.y())
                                                       .arg(eye.width()).arg(eye.height())));
    // In a field 300 px wide the eye may start at x = 260 at the earliest.
    QVERIFY(eye.left() >= edit.width() - 40);
    // One pixel of slack is left because integer centres of odd and even heights round
    // differently.
    QVERIFY(qAbs(eye.center().y() - edit.rect().center().y()) <= 1);

    QTest::mouseClick(edit.viewButton(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    QCOMPARE(edit.viewIcon(), QStringLiteral(":/images/gui/password_off.svg"));

    // The theme changes while the password is readable, so the next click must pick up the masked
    // icon and its dark variant together.
    mTheme.colors()->setTheme(1);
    QTest::mouseClick(edit.viewButton(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QCOMPARE(edit.viewIcon(), QStringLiteral(":/images/gui/password_on-darktheme.svg"));

    // A theme switch while masked shows at the next paint.
    mTheme.colors()->setTheme(0);
    // repaint() paints before it returns, while update() would only queue a paint.
    edit.repaint();
    QCOMPARE(edit.viewIcon(), QStringLiteral(":/images/gui/password_on.svg"));
    QVERIFY(!edit.viewButton()->icon().isNull());
}

void TestSmallWidgets::passwordEditWithoutThemePaintsNothing()
{
    PasswordEdit edit;
    edit.resize(200, 30);
    // The manager is put back before anything is checked, so a failing comparison cannot leave
    // later tests without a theme.
    ColorManager* saved = themeColorManager();
    setThemeColorManager(nullptr);
    const QImage blank = edit.grab().toImage();
    setThemeColorManager(saved);
    // Same widget and same size as before, so the theme manager is the only thing that can make
    // the two pictures differ.
    const QImage painted = edit.grab().toImage();
    QVERIFY(blank != painted);
}

// Painting only paints: the eye follows a theme switch when it happens (a
// field not shown is never painted), and a paint keeps the echo mode a
// caller set.
void TestSmallWidgets::passwordEditPaintLeavesItsState()
{
    // This field is never shown, so its icon can only follow the theme if the switch itself
    // reaches it.
    PasswordEdit hidden;
    mTheme.colors()->setTheme(1);
    QCOMPARE(hidden.viewIcon(), QStringLiteral(":/images/gui/password_on-darktheme.svg"));
    mTheme.colors()->setTheme(0);
    QCOMPARE(hidden.viewIcon(), QStringLiteral(":/images/gui/password_on.svg"));

    PasswordEdit edit;
    edit.setText(QStringLiteral("secret"));
    edit.resize(300, 40);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // Set through QLineEdit and not through the eye, so a paint that derives the mode from the
    // eye's own state would undo it.
    edit.setEchoMode(QLineEdit::Normal);
    edit.repaint();
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
}

void TestSmallWidgets::rightClickButton()
{
    QRightClickButton button;
    button.setText(QStringLiteral("Share"));
    button.show();
    QSignalSpy right(&button, &QRightClickButton::rightClicked);
    QSignalSpy left(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::RightButton);
    // Each kind of click must raise its own signal only, so both counters are read after either
    // click.
    QCOMPARE(right.count(), 1);
    QCOMPARE(left.count(), 0);
    // A right click must not leave the button looking pressed.
    QVERIFY(!button.isDown());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(left.count(), 1);
    QCOMPARE(right.count(), 1);
}

ZELVORA_TEST_MAIN(TestSmallWidgets)
#include "tst_small_widgets.moc"
