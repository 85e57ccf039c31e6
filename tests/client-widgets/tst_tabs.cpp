/*
 * Tests a tab bar that paints its own icons and the tab widget that ties it to a stack of pages.
 * TabPanel builds five tabs with pages and gives them fixed sizes, so the tests can count on tab
 * positions and widths. The bar keeps its icon paths in two lists that must stay in step with the
 * tabs, and a change of the current tab moves both the bar and the page. The paint test grabs the
 * bar and compares single pixels with theme colours.
 */
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "client/widgets/tab-bar.h"
#include "client/widgets/tab-widget.h"
#include "tests/support/qt-test-main.h"
#include "widget-test-env.h"

namespace {

// Five tabs with pages, the bar above the pages as the cloud view lays them out.
struct TabPanel {
    // Declared first because the bar and the tab widget are created with its address. It is also
    // destroyed last and deletes both as its children.
    QWidget panel;
    DrovikTabBar* bar = new DrovikTabBar(&panel);
    DrovikTabWidget* tabs = new DrovikTabWidget(&panel, bar);
    QList<QWidget*> pages;

    TabPanel()
    {
        bar->setExpanding(true);
        auto* layout = new QVBoxLayout(&panel);
        layout->addWidget(bar);
        layout->addWidget(tabs);
        const QString icons[] = {":/images/close.svg", ":/images/maximize.svg", ":/images/logo.svg",
                                 ":/images/gui/password_on.svg", ":/images/gui/password_off.svg"};
        // The selected icon is the next one in the list, so the two lists never hold the same path
        // at one index and a mix-up shows. Tab 4 wraps round to icon 0.
        for (int i = 0; i < 5; i++) {
            pages << new QWidget;
            tabs->addTab(pages.last(), QStringLiteral("Tab %1").arg(i), icons[i], icons[(i + 1) % 5]);
        }
        bar->setTabHeight(80);
        panel.resize(500, 400);
        // The width is shared among the tabs, so this comes after they have been added.
        tabs->adjustTabsWidth(500);
    }
};

// Allows each channel to be off by up to 5, so 250 matches 255 but 249 does not. Alpha is not
// compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 6 && qAbs(a.green() - b.green()) < 6 && qAbs(a.blue() - b.blue()) < 6;
}

} // namespace

class TestTabs : public QObject
{
    Q_OBJECT
private slots:
    void tabHeight_data();
    void tabHeight();
    void iconSizes_data();
    void iconSizes();
    void addTabKeepsIconsAndToolTip();
    void removeTabIconsIgnoresBadIndex_data();
    void removeTabIconsIgnoresBadIndex();
    void removeTabKeepsPage();
    void clickAndSetCurrentIndexSwitchPages();
    void adjustTabsWidthSharesWidth();
    void paintFollowsCurrentTabAndTheme_data();
    void paintFollowsCurrentTabAndTheme();

private:
    ThemeScope mTheme;
};

void TestTabs::tabHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("tab");
    // The tab gets nine tenths of the height but never less than 60: 80 gives 72 and 100 gives 90,
    // while 60 would give 54 and is raised.
    QTest::newRow("80") << 80 << 72;
    QTest::newRow("100") << 100 << 90;
    QTest::newRow("60 raised to the floor") << 60 << 60;
    QTest::newRow("zero") << 0 << 60;
}

void TestTabs::tabHeight()
{
    QFETCH(int, height);
    QFETCH(int, tab);
    DrovikTabBar bar;
    // Before any call the getter returns a plain 80. Setting 80 gives 72, so the two are not the
    // same state.
    QCOMPARE(bar.tabHeight(), 80);
    bar.setTabHeight(height);
    QCOMPARE(bar.tabHeight(), tab);
    // arg() replaces both places of %1 with the same number.
    QCOMPARE(bar.styleSheet(), QStringLiteral("DrovikTabBar::tab { min-height : %1px; max-height : %1px; }").arg(tab));
}

void TestTabs::iconSizes_data()
{
    QTest::addColumn<int>("tabHeight");
    QTest::addColumn<int>("middle");
    QTest::addColumn<int>("other");
    // The middle one of the five tabs has the larger icon, by 5 px at a height of 80 and by 4 px
    // at 72.
    QTest::newRow("80") << 80 << 63 << 58;
    QTest::newRow("72") << 72 << 57 << 53;
}

void TestTabs::iconSizes()
{
    QFETCH(int, tabHeight);
    QFETCH(int, middle);
    QFETCH(int, other);
    // The cast drops any fraction, so only whole pixels are compared.
    QCOMPARE(int(DrovikTabBar::iconSize(2, tabHeight)), middle);
    QCOMPARE(int(DrovikTabBar::iconSize(0, tabHeight)), other);
    QCOMPARE(int(DrovikTabBar::iconSize(4, tabHeight)), other);
}

void TestTabs::addTabKeepsIconsAndToolTip()
{
    TabPanel p;
    QCOMPARE(p.tabs->count(), 5);
    QCOMPARE(p.bar->normalIcons.size(), 5);
    QCOMPARE(p.bar->selectedIcons.size(), 5);
    QCOMPARE(p.bar->normalIcons[1], QStringLiteral(":/images/maximize.svg"));
    // Tab 1 was given icon 1 as its normal picture and icon 2 as its selected one.
    QCOMPARE(p.bar->selectedIcons[1], QStringLiteral(":/images/logo.svg"));
    QCOMPARE(p.bar->tabToolTip(3), QStringLiteral("Tab 3"));
    QCOMPARE(p.bar->tabText(3), QStringLiteral("Tab 3"));
}

void TestTabs::removeTabIconsIgnoresBadIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("left");
    QTest::newRow("valid") << 1 << 4;
    // Five tabs have the indexes 0 to 4, so 5 is the first one out of range. Out of range, both
    // lists must keep their five entries.
    QTest::newRow("size") << 5 << 5;
    QTest::newRow("beyond") << 9 << 5;
    QTest::newRow("negative") << -1 << 5;
}

void TestTabs::removeTabIconsIgnoresBadIndex()
{
    QFETCH(int, index);
    QFETCH(int, left);
    TabPanel p;
    p.bar->removeTabIcons(index);
    QCOMPARE(p.bar->normalIcons.size(), left);
    QCOMPARE(p.bar->selectedIcons.size(), left);
    // After the removal the later entries move down, so the former icon of tab 2 is now at index
    // 1.
    if (index == 1)
        QCOMPARE(p.bar->normalIcons[1], QStringLiteral(":/images/logo.svg"));
}

void TestTabs::removeTabKeepsPage()
{
    TabPanel p;
    // A QPointer turns null when its object is deleted, which is how the test can tell that the
    // page is still alive.
    QPointer<QWidget> page = p.pages[4];
    p.tabs->removeTab(4, page);
    QCOMPARE(p.tabs->count(), 4);
    QCOMPARE(p.bar->normalIcons.size(), 4);
    QVERIFY(page);  // taken out of the stack, not deleted
    delete page;
}

void TestTabs::clickAndSetCurrentIndexSwitchPages()
{
    TabPanel p;
    p.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
    QSignalSpy changed(p.tabs, &DrovikTabWidget::currentIndexChanged);
    // The tab's rectangle is known only after layout, so the panel is shown before the click
    // position is computed.
    QTest::mouseClick(p.bar, Qt::LeftButton, Qt::NoModifier, p.bar->tabRect(3).center());
    QCOMPARE(changed.count(), 1);
    // takeFirst() also empties the spy, so the later counts of 1 refer to the change made by
    // setCurrentIndex alone.
    QCOMPARE(changed.takeFirst().at(0).toInt(), 3);
    QCOMPARE(p.tabs->currentIndex(), 3);
    QCOMPARE(p.tabs->currentWidget(), p.pages[3]);

    p.tabs->setCurrentIndex(1);
    QCOMPARE(p.bar->currentIndex(), 1);
    QCOMPARE(p.tabs->currentWidget(), p.pages[1]);
    QCOMPARE(changed.count(), 1);
    p.tabs->setCurrentIndex(1);  // no change, no signal
    QCOMPARE(changed.count(), 1);
}

void TestTabs::adjustTabsWidthSharesWidth()
{
    TabPanel p;
    p.tabs->adjustTabsWidth(500);
    // 500 px over 5 tabs is 100 px each, and the style sheet asks for 11 px less than that share.
    QCOMPARE(p.tabs->styleSheet(), QStringLiteral("QTabBar::tab { min-width: 89px;}"));
    DrovikTabBar bar;
    DrovikTabWidget empty(nullptr, &bar);
    empty.adjustTabsWidth(500);  // no tabs: nothing to share, no division by zero
    QVERIFY(empty.styleSheet().isEmpty());
}

void TestTabs::paintFollowsCurrentTabAndTheme_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("default") << 0;
    QTest::newRow("dark") << 1;
}

void TestTabs::paintFollowsCurrentTabAndTheme()
{
    QFETCH(int, theme);
    // Set before the panel is built, so the widgets start out in the theme under test.
    mTheme.colors()->setTheme(theme);
    TabPanel p;
    p.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
    // Tab 3 is chosen because it lies beside the middle tab, where the current pill and the middle
    // circle meet.
    p.tabs->setCurrentIndex(3);
    const QImage shot = p.bar->grab().toImage();
    // tabRect() and the grabbed picture share the bar's coordinates at a device pixel ratio of 1,
    // so rectangle corners can be used as pixel positions.
    const QRect middle = p.bar->tabRect(2);
    const QRect pill = p.bar->tabRect(3);
    QVERIFY(near(shot.pixelColor(2, 5), themeColor(SecondaryBackgroundColor)));          // top strip
    // The current neighbour's pill stays beside the middle circle.
    QVERIFY(near(shot.pixelColor(middle.right() - 2, middle.bottom() - 2), themeColor(PrimaryBackgroundColor)));
    QVERIFY(near(shot.pixelColor(middle.left() + 2, middle.bottom() - 2), themeColor(PrimaryBackgroundColor)));
    QVERIFY(near(shot.pixelColor(pill.center().x(), pill.top() + 14), themeColor(ZelvoColor)));  // current pill
    // The same depth of 14 px in a tab that is not current must show the background and not the
    // pill colour.
    const QRect first = p.bar->tabRect(0);
    QVERIFY(near(shot.pixelColor(first.center().x(), first.top() + 14), themeColor(PrimaryBackgroundColor)));

    // The same pixel (2, 5) is read again with the first tab current, and it must change from the
    // secondary to the primary background.
    p.tabs->setCurrentIndex(0);
    const QImage other = p.bar->grab().toImage();
    QVERIFY(near(other.pixelColor(2, 5), themeColor(PrimaryBackgroundColor)));  // no strip
    // The fixture outlives this row, so the default theme is restored for whatever runs next.
    mTheme.colors()->setTheme(0);
}

ZELVORA_TEST_MAIN(TestTabs)
#include "tst_tabs.moc"
