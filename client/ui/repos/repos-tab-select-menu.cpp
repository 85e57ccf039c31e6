/*
 * Paints and drives the drop-down without QMenu's own item layout. rows() turns the visible
 * actions into rectangles, and painting and hit testing both go through it, so a change to the
 * geometry reaches the two together. What an action does is decided outside, by whatever is
 * connected to its triggered signal; the two statics carry the fold state and sort mode back for
 * the next paint. Entries are told apart by position: 0 is the header, 1 to 4 the sort choices,
 * the rest categories, so the order of the addAction calls matters.
 */
#include "client/ui/repos/repos-tab-select-menu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"

bool ReposTabSelectMenu::sortMenuExpanded = true;
// Mode 3 selects entry 4, the last of the four sort choices; ascending() makes the header's arrow
// point down for it.
int ReposTabSelectMenu::currentSortMode = 3;

namespace {

constexpr int kInset = 3;
constexpr int kMinTextBoxHeight = 24;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

QPixmap arrow(bool up, bool dark)
{
    QString path = up ? QStringLiteral(":/images/main-panel/up") : QStringLiteral(":/images/main-panel/down");
    path += dark ? QStringLiteral("-darktheme.svg") : QStringLiteral(".svg");
    return QIcon(path).pixmap(12, 16);
}

// The entries' texts: 14 px in the design, on the desktop's font.
QFont entryFont()
{
    return designSizedFont(QApplication::font(), 14);
}

// The box a text is centred in: the design's, or the font's line for a
// large desktop font.
int textBoxHeight(const QFont &font)
{
    return qMax(kMinTextBoxHeight, QFontMetrics(font).height());
}

// Modes 0 and 2 are the ascending halves of the pairs 0/1 and 2/3, the same split as positions 1
// and 3 in paintRow.
bool ascending(int sortMode)
{
    return sortMode == 0 || sortMode == 2;
}

} // namespace

QSize ReposTabSelectMenu::ReposTabSelectProxyStyle::sizeFromContents(ContentsType type,
                                                                     const QStyleOption *option,
                                                                     const QSize &size,
                                                                     const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == QStyle::CT_MenuItem)
        result.setHeight(80);
    return result;
}

ReposTabSelectMenu::ReposTabSelectMenu() : DrovMenu(nullptr)
{
    // setStyle takes no ownership, hence the parent: the style dies with the menu.
    auto *style = new ReposTabSelectProxyStyle;
    style->setParent(this);
    setStyle(style);
    setMouseTracking(true);
}

QVector<ReposTabSelectMenu::Row> ReposTabSelectMenu::rows() const
{
    const QRect panel = rect().adjusted(kInset, kInset, -kInset, -kInset);
    QVector<Row> shown;
    const QList<QAction *> entries = actions();
    for (int i = 0; i < entries.size(); i++)
        if (entries.at(i)->isVisible())
            shown.append({QRect(), entries.at(i), i});
    // The height stays fractional and is multiplied before truncation, so rounding does not add up
    // down the panel. In a 360 px menu the panel is 354 px; nine entries give 39.33 each, so the
    // first tops fall at 3, 42 and 81 and each rectangle is 39 high. The empty case avoids a
    // division by zero.
    const double height = shown.isEmpty() ? 0 : double(panel.height()) / shown.size();
    for (int i = 0; i < shown.size(); i++)
        shown[i].rect = QRect(panel.left(), int(panel.top() + height * i), panel.width(), int(height));
    return shown;
}

QAction *ReposTabSelectMenu::entryAt(const QPoint &pos) const
{
    for (const Row &row : rows())
        if (row.rect.contains(pos))
            return row.action;
    return nullptr;
}

QString ReposTabSelectMenu::headerText() const
{
    const QList<QAction *> entries = actions();
    if (entries.isEmpty())
        return QString();
    // Entry 0 is the header itself, so a mode sits one entry further on: mode 0 reads entry 1 and
    // gives "Sort by Name".
    const int chosen = currentSortMode + 1;
    return entries.first()->text() + QLatin1Char(' ')
           + (chosen < entries.size() ? entries.at(chosen)->text() : QString());
}

void ReposTabSelectMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect panel = rect().adjusted(kInset, kInset, -kInset, -kInset);
    painter.setPen(QPen(themeColor(SecondaryBackgroundColor), 1, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(themeColor(PrimaryBackgroundColor));
    painter.drawRoundedRect(panel, 10, 10);

    painter.setFont(entryFont());
    // The pointer's position is read afresh, as paints also come from the keyboard and from
    // folding, with no mouse event to go by.
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const bool pointerInside = rect().contains(mouse);
    const QVector<Row> shown = rows();
    const bool dark = themeIsDark();
    for (int i = 0; i < shown.size(); i++) {
        const Row &row = shown.at(i);
        // The pointer marks its row; without it, the keyboard's entry.
        const bool hot = pointerInside ? row.rect.contains(mouse) : row.action == activeAction();
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(hot ? ZelvoColor : SecondaryBackgroundColor));
        painter.drawRect(row.rect);
        if (i + 1 < shown.size()) {
            painter.setPen(themeColor(BorderColor));
            painter.drawLine(row.rect.bottomLeft(), row.rect.bottomRight());
        }
        paintRow(painter, row, dark, hot);
    }
}

// A hot row is filled with the brand colour: its texts and arrows take the
// colours made for that fill, the same in both themes.
void ReposTabSelectMenu::paintRow(QPainter &painter, const Row &row, bool dark, bool hot) const
{
    const QRect &r = row.rect;
    const auto textColor = [hot](ColorRole role) { return themeColor(hot ? ZelvoTextColor : role); };
    const bool whiteArrows = dark && !hot;
    const int boxHeight = textBoxHeight(painter.font());
    // Centres the text box in the row: a 24 px box in a 39 px row starts 7 px down.
    const QPoint anchor(r.left() + 5, r.top() + (r.height() - boxHeight) / 2);
    const int textLeft = anchor.x() + 30;
    if (row.position >= 1 && row.position <= 4 && sortMenuExpanded) {
        const QRect text(textLeft, anchor.y(), r.width() - 100, boxHeight);
        const QRect tip(text.left() + r.width() - 80, anchor.y(), 80, boxHeight);
        painter.setPen(textColor(SecondaryForegroundColor));
        painter.drawText(text, kTextFlags, row.action->text());
        painter.drawText(tip, kTextFlags, row.action->statusTip());
        // Positions 1 and 3 are the ascending choices and get the up arrow.
        painter.drawPixmap(tip.left() + 15, anchor.y() + 4, arrow(row.position % 2 == 1, whiteArrows));
        return;
    }
    const QRect text(textLeft, anchor.y(), r.width() - 50, boxHeight);
    painter.setPen(textColor(PrimaryForegroundColor));
    if (row.position == 0) {
        painter.drawPixmap(anchor + QPoint(4, 6), row.action->icon().pixmap(13, 13));
        painter.drawText(text, kTextFlags, headerText());
        // Lands in the column of the sort choices' arrows, as it repeats their offset: x 207 in a
        // 240 px menu.
        painter.drawPixmap(text.left() + r.width() - 80 + 15, anchor.y() + 4,
                           arrow(ascending(currentSortMode), whiteArrows));
        return;
    }
    painter.drawPixmap(anchor, row.action->icon().pixmap(24, 24));
    painter.drawText(text, kTextFlags, row.action->text());
}

void ReposTabSelectMenu::mouseMoveEvent(QMouseEvent *event)
{
    // The entry under the pointer is the painted one.
    if (QAction *entry = entryAt(event->position().toPoint()))
        setActiveAction(entry);
    repaint();
}

void ReposTabSelectMenu::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *entry = entryAt(event->position().toPoint());
    // Off the rows, on the inset for instance, the base class decides what a release means.
    if (!entry) {
        DrovMenu::mouseReleaseEvent(event);
        return;
    }
    if (!entry->isEnabled())
        return;
    if (entry == actions().first()) {
        entry->trigger();  // folds or unfolds the sort choices; the menu stays
        repaint();
        return;
    }
    // Closes first, so the slots connected to the action run with the popup already gone.
    close();
    entry->trigger();
}
