/*
 * Paints the whole tab bar itself: the background first, then each tab's shape and icon, then the
 * focus ring, with the colours read from the colour manager at each paint. The two icon lists run
 * parallel to the tabs by index, so adding or removing a tab has to change the lists as well. The
 * focus, key and mouse handlers keep mKeyboardFocus up to date, and paintEvent reads it to decide
 * on the ring.
 */
#include "client/widgets/tab-bar.h"

#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

namespace {
constexpr int kTopStrip = 11;     // height of the strip above the tabs
constexpr int kPillTop = 12;      // pills start below the strip and its line
constexpr int kMiddleTab = 2;

QColor roleColor(const ColorManager& colors, ColorRole role)
{
    return QColor(colors.getColor(role));
}
} // namespace

DrovikTabBar::DrovikTabBar(QWidget* parent) : QTabBar(parent) {}

DrovikTabBar::~DrovikTabBar() = default;

void DrovikTabBar::addTab(const QString& text, const QString& normalIcon, const QString& selectedIcon)
{
    // The base class appends the tab at the end, so appending the icon names keeps them at the
    // same index. The text shows only as a tool tip, since paintEvent draws none.
    const int index = QTabBar::addTab(text);
    setTabToolTip(index, text);
    normalIcons.append(normalIcon);
    selectedIcons.append(selectedIcon);
}

void DrovikTabBar::removeTabIcons(int index)
{
    // Compared unsigned, so a negative index removes nothing.
    if (unsigned(index) < unsigned(normalIcons.size()))
        normalIcons.removeAt(index);
    // Checked on its own, as the lists are public and may differ in length.
    if (unsigned(index) < unsigned(selectedIcons.size()))
        selectedIcons.removeAt(index);
}

void DrovikTabBar::setTabHeight(int height)
{
    // Scales by 72/80 with a floor of 60: 80 gives 72, while 60 would give 54 and becomes 60.
    mTabHeight = qMax(60, int(height * 72 * 1.0 / 80));
    setStyleSheet(QStringLiteral("DrovikTabBar::tab { min-height : %1px; max-height : %1px; }").arg(mTabHeight));
    // The new tab height changes the bar's size hint: let the layout know.
    ensurePolished();
    updateGeometry();
}

void DrovikTabBar::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Focus from a click or from the window becoming active again has another reason, so it shows
    // no ring.
    mKeyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QTabBar::focusInEvent(event);
}

void DrovikTabBar::focusOutEvent(QFocusEvent* event)
{
    mKeyboardFocus = false;
    QTabBar::focusOutEvent(event);
}

void DrovikTabBar::keyPressEvent(QKeyEvent* event)
{
    mKeyboardFocus = true;
    QTabBar::keyPressEvent(event);
    // Repaints even when the key did not change the tab, so that the ring appears at once.
    update();
}

void DrovikTabBar::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the base class handles the press, so a repaint for a tab switch already
    // leaves the ring out.
    mKeyboardFocus = false;
    QTabBar::mousePressEvent(event);
}

qreal DrovikTabBar::iconSize(int tab, int tabHeight)
{
    // At a tab height of 80 the middle icon is 57 * 80 / 72 = 63.3 px and the others are 58.9 px.
    return tabHeight * 1.0 / 72 * (tab == kMiddleTab ? 57.0 : 53.0);
}

void DrovikTabBar::paintEvent(QPaintEvent*)
{
    const ColorManager* theme = themeColorManager();
    if (!theme)
        return;
    const ColorManager& colors = *theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::transparent));
    const QPen border(QBrush(roleColor(colors, BorderColor)), 1.0);
    paintBackground(painter, colors, border);
    // The middle circle last: a neighbour's pill never runs under it.
    QList<int> order;
    for (int tab = 0; tab < count(); tab++)
        if (tab != kMiddleTab)
            order.append(tab);
    if (kMiddleTab < count())
        order.append(kMiddleTab);
    for (int tab : order) {
        painter.save();
        // The shape painters take this rectangle by reference and trim it, so paintIcon centres
        // the icon in the drawn shape and not in the full tab.
        QRect r = tabRect(tab);
        if (tab == kMiddleTab)
            paintMiddleTab(painter, colors, border, r);
        else
            paintPillTab(painter, colors, tab, r);
        paintIcon(painter, tab, r);
        painter.restore();
    }
    if (hasFocus() && mKeyboardFocus && currentIndex() >= 0)
        paintFocusRing(painter, colors);
}

// The bar paints itself: it draws its own focus ring around the current tab.
void DrovikTabBar::paintFocusRing(QPainter& painter, const ColorManager& colors)
{
    QRect r = tabRect(currentIndex()).adjusted(4, kPillTop + 4, -4, -4);
    if (currentIndex() == kMiddleTab) {
        // Stays 4 px inside the circle of paintMiddleTab: at a tab height of 80 the ring's radius
        // is 36 and the circle's 40.
        const int radius = mTabHeight / 2 - 4;
        r = QRect(tabRect(kMiddleTab).center() - QPoint(radius, radius) + QPoint(0, 1), QSize(2 * radius, 2 * radius));
    }
    painter.save();
    painter.setPen(QPen(roleColor(colors, PrimaryForegroundColor), 2.0));
    painter.setBrush(Qt::NoBrush);
    // A corner radius of half the width turns the square into a circle.
    const qreal radius = currentIndex() == kMiddleTab ? r.width() / 2.0 : 14.0;
    painter.drawRoundedRect(QRectF(r), radius, radius);
    painter.restore();
}

void DrovikTabBar::paintBackground(QPainter& painter, const ColorManager& colors, const QPen& border)
{
    painter.save();
    painter.setBrush(roleColor(colors, PrimaryBackgroundColor));
    painter.drawRect(rect());
    painter.setBrush(roleColor(colors, SecondaryBackgroundColor));
    if (currentIndex() == 3)
        painter.drawRect(0, 0, width(), kTopStrip);
    painter.setPen(border);
    // The strip fills rows 0 to 10, this line takes row 11 and the pills start at row 12.
    painter.drawLine(rect().topLeft() + QPoint(0, kTopStrip), rect().topRight() + QPoint(0, kTopStrip));
    painter.restore();
}

void DrovikTabBar::paintMiddleTab(QPainter& painter, const ColorManager& colors, const QPen& border, QRect& r)
{
    r.setTop(r.top() + 1);
    painter.setPen(border);
    painter.setBrush(roleColor(colors, currentIndex() == kMiddleTab ? ZelvoColor : PrimaryBackgroundColor));
    const int radius = mTabHeight / 2;
    painter.drawEllipse(r.center(), radius, radius);
}

void DrovikTabBar::paintPillTab(QPainter& painter, const ColorManager& colors, int tab, QRect& r)
{
    r.setTop(r.top() + kPillTop);
    // The outermost pills keep 10 px from the ends of the bar; a lone tab is trimmed on both
    // sides.
    if (tab == 0)
        r.setLeft(r.left() + 10);
    if (tab == count() - 1)
        r.setRight(r.right() - 10);
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 16.0, 16.0, Qt::AbsoluteSize);
    painter.fillPath(path, roleColor(colors, currentIndex() == tab ? ZelvoColor : PrimaryBackgroundColor));
}

void DrovikTabBar::paintIcon(QPainter& painter, int tab, const QRect& r)
{
    const QStringList& icons = currentIndex() == tab ? selectedIcons : normalIcons;
    if (tab >= icons.size())
        return;  // a tab added past addTab has no icon
    const qreal s = iconSize(tab, mTabHeight);
    const int x = int(r.left() + (r.width() - s) / 2.0);
    // Sits 2 px below the exact centre. For a tab 100 px wide at left 10 and an icon of 58.9, x
    // above is 10 + 20.6, cut to 30.
    const int y = int(r.top() + (r.height() - s) / 2.0 + 2.0);
    const int side = int(s);
    const QPixmap pixmap = QIcon(icons.at(tab)).pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
    // Drawing into a rectangle fits the pixmap to the square even if the icon yields another size.
    painter.drawPixmap(QRect(x, y, side, side), pixmap);
}
