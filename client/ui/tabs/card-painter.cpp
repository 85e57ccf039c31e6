/*
 * Draws the background, card and texts of a list row. Both drawing functions save and restore the
 * painter, so the pen, brush, font and render hint set here do not leak into the next row. The
 * rectangles they return let the caller place further parts, such as a second line under the
 * first.
 */
#include "client/ui/tabs/card-painter.h"

#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"

namespace {

constexpr int kCardMargin = 10;
constexpr int kCardRadius = 12;

} // namespace

bool isRowHighlighted(const QStyleOptionViewItem &option)
{
    return option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
}

QRect paintRowCard(QPainter *painter, const QStyleOptionViewItem &option)
{
    // A 300 x 90 row at (0, 0) gives a 280 x 80 card at (10, 10). The bottom has no margin because
    // the next row's top margin makes the gap; with both, cards would stand 20 px apart.
    const QRect card = option.rect.adjusted(kCardMargin, kCardMargin, -kCardMargin, 0);
    painter->save();
    painter->fillRect(option.rect, themeColor(SecondaryBackgroundColor));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(themeColor(isRowHighlighted(option) ? ZelvoLightColor : PrimaryBackgroundColor));
    painter->drawRoundedRect(card, kCardRadius, kCardRadius, Qt::AbsoluteSize);
    painter->restore();
    return card;
}

QRect drawCardText(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                   const QFont &measureFont, const QColor &colour)
{
    QRect bounds;
    painter->save();
    painter->setPen(colour);
    painter->setFont(font);
    // The text is shortened before drawing, so bounds describes the shortened text and not the
    // full one.
    painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      elideText(text, measureFont, box.width()), &bounds);
    painter->restore();
    return bounds;
}

void setUpCardList(QListView *view)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
}
