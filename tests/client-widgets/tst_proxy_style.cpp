/*
 * Compares a wrapping style with the base style it wraps, by drawing the same option through both
 * and asking both the same hints. Pixels and hint values must match, except for hints asking for a
 * popup's mask, which the wrapper answers itself. initTestCase fills the style and base pointers
 * that the other tests share, so it has to run first, as Qt Test does with a slot of that name.
 * One test also puts a recording style beneath a second wrapper, to read the option state as it
 * arrives below.
 */
#include <QImage>
#include <QPainter>
#include <QStyleOptionTab>
#include <QTest>

#include "client/utils/style/proxy-style.h"
#include "tests/support/qt-test-main.h"

namespace {

// A base style that remembers the state of the last tab label it drew.
class RecordingStyle : public QProxyStyle
{
public:
    // drawControl is const in QStyle, so the recorded state has to be mutable. The call is still
    // passed on, so the label is really painted.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only tab labels are recorded, so any other element drawn on the way cannot overwrite the
        // state under test.
        if (element == CE_TabBarTabLabel)
            lastTabState = option->state;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QStyle::State lastTabState;
};

// Paints on a fresh white image and passes no widget, so two results differ only if the styles
// paint the option differently.
QImage drawTabLabel(QStyle* style, const QStyleOptionTab& option)
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter);
    return image;
}

// The two variants differ in the focus flag alone. The rectangle has the size of the image in
// drawTabLabel, so the label fills it.
QStyleOptionTab tabOption(bool focus)
{
    QStyleOptionTab option;
    option.rect = QRect(0, 0, 120, 40);
    option.text = QStringLiteral("Libraries");
    option.palette = QPalette(Qt::black, Qt::white);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    if (focus)
        option.state |= QStyle::State_HasFocus;
    return option;
}

} // namespace

class TestProxyStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void focusReachesTheBaseStyle();
    void otherElementsAreTheBaseStyles();
    void maskHints_data();
    void maskHints();
    void otherHintsAreTheBaseStyles();

private:
    // mBase is borrowed from mStyle and is valid only while mStyle keeps that base, so no test may
    // call setBaseStyle on mStyle.
    DrovikProxyStyle* mStyle = nullptr;
    QStyle* mBase = nullptr;
};

void TestProxyStyle::initTestCase()
{
    mStyle = new DrovikProxyStyle;
    mBase = mStyle->baseStyle();
    QVERIFY(mBase);
}

void TestProxyStyle::focusReachesTheBaseStyle()
{
    // A keyboard user must see which tab has the focus.
    const QStyleOptionTab focused = tabOption(true);
    // A second wrapper is used because replacing the base of mStyle would leave mBase pointing to
    // the old one.
    DrovikProxyStyle style;
    auto* recorder = new RecordingStyle;
    // QProxyStyle takes ownership of its base style, so the recorder is not deleted here.
    style.setBaseStyle(recorder);
    drawTabLabel(&style, focused);
    QVERIFY(recorder->lastTabState & QStyle::State_HasFocus);
    // The flag arriving is not enough: the focused label must also come out pixel for pixel as the
    // base draws it.
    QCOMPARE(drawTabLabel(mStyle, focused), drawTabLabel(mBase, focused));
}

void TestProxyStyle::otherElementsAreTheBaseStyles()
{
    QStyleOptionButton button;
    button.rect = QRect(0, 0, 120, 40);
    button.text = QStringLiteral("OK");
    button.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    QImage mine(120, 40, QImage::Format_ARGB32), base(120, 40, QImage::Format_ARGB32);
    mine.fill(Qt::white);
    base.fill(Qt::white);
    {
        // The inner block ends both painters before the images are compared.
        QPainter p1(&mine), p2(&base);
        mStyle->drawControl(QStyle::CE_PushButton, &button, &p1);
        mBase->drawControl(QStyle::CE_PushButton, &button, &p2);
    }
    QCOMPARE(mine, base);
    // Without focus the tab label must match as well, so both tab states are covered.
    QCOMPARE(drawTabLabel(mStyle, tabOption(false)), drawTabLabel(mBase, tabOption(false)));
}

void TestProxyStyle::maskHints_data()
{
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("withOption");
    QTest::addColumn<bool>("withMask");
    QTest::addColumn<int>("answer");
    // The answer is 1 only where both an option and a mask to fill are passed. Leaving out either
    // one gives 0.
    QTest::newRow("tool tip") << int(QStyle::SH_ToolTip_Mask) << true << true << 1;
    QTest::newRow("menu") << int(QStyle::SH_Menu_Mask) << true << true << 1;
    QTest::newRow("combo popup with mask") << int(QStyle::SH_ComboBox_Popup) << true << true << 1;
    QTest::newRow("combo popup as Qt asks") << int(QStyle::SH_ComboBox_Popup) << true << false << 0;
    QTest::newRow("tool tip without mask return") << int(QStyle::SH_ToolTip_Mask) << true << false << 0;
    QTest::newRow("tool tip without option") << int(QStyle::SH_ToolTip_Mask) << false << true << 0;
}

void TestProxyStyle::maskHints()
{
    QFETCH(int, hint);
    QFETCH(bool, withOption);
    QFETCH(bool, withMask);
    QFETCH(int, answer);
    QStyleOption option;
    option.rect = QRect(0, 0, 100, 40);
    QStyleHintReturnMask mask;
    QCOMPARE(mStyle->styleHint(QStyle::StyleHint(hint), withOption ? &option : nullptr, nullptr,
                               withMask ? &mask : nullptr),
             answer);
    if (answer == 1) {
        // The option's rectangle is 100 x 40, so its last pixel is (99, 39). The bounding box must
        // still span all of it although the corner pixels are missing.
        QCOMPARE(mask.region.boundingRect(), QRect(0, 0, 100, 40));
        QVERIFY(mask.region.contains(QPoint(50, 20)));
        QVERIFY(!mask.region.contains(QPoint(0, 0)));    // corners are cut
        QVERIFY(!mask.region.contains(QPoint(99, 39)));
        QVERIFY(mask.region.contains(QPoint(50, 1)));    // edges stay
    } else {
        // A 0 answer must also leave the caller's mask as it was, here a new and empty one.
        QVERIFY(mask.region.isEmpty());
    }
}

void TestProxyStyle::otherHintsAreTheBaseStyles()
{
    for (QStyle::StyleHint hint : {QStyle::SH_Widget_Animate, QStyle::SH_TabBar_Alignment,
                                   QStyle::SH_Menu_SubMenuPopupDelay, QStyle::SH_ToolTipLabel_Opacity})
        QCOMPARE(mStyle->styleHint(hint), mBase->styleHint(hint));
}

ZELVORA_TEST_MAIN(TestProxyStyle)
#include "tst_proxy_style.moc"
