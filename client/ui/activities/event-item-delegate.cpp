/*
 * Lays out an activity card at fixed offsets from the row's top left corner. The row's event comes
 * from EventsListModel::eventOf(), and a row without one is taken for the load-more row, both for
 * its height and for its painting. Name and library share the upper line, so their widths are
 * worked out together before anything is drawn; badge, change text and time follow below at their
 * own heights.
 */
#include "client/ui/activities/event-item-delegate.h"

#include <QPainter>

#include "client/ui/activities/events-list-model.h"
#include "client/ui/tabs/card-painter.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/text-metrics.h"

namespace {

constexpr int kLeft = 29;
constexpr int kMaxLibraryWidth = 80;
constexpr int kMaxTimeWidth = 100;

// Saves and restores the painter around each text, so pen and font do not leak into the next part
// of the card.
void drawText(QPainter *painter, const QRect &box, const QString &text, const QFont &font, ColorRole colour,
              int flags)
{
    painter->save();
    painter->setPen(themeColor(colour));
    painter->setFont(font);
    painter->drawText(box, flags, text);
    painter->restore();
}

} // namespace

EventItemDelegate::EventItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize EventItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // 120 for an event and 85 for the load-more row. These must agree with paint(), whose lowest
    // text box ends at 110.
    return QSize(option.rect.width(), EventsListModel::eventOf(index) ? kEventHeight : kLoadMoreHeight);
}

int EventItemDelegate::nameWidth(int rowWidth, int nickWidth, int libraryWidth)
{
    // The 68 is the margin of 29 on either side plus a gap of 10. In a row of 300 with a library
    // name of 120, which counts as 80, the name gets at most 152; a name of 60 keeps its 60.
    return qMin(rowWidth - qMin(kMaxLibraryWidth, libraryWidth) - 68, nickWidth);
}

void EventItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DrovEvent *event = EventsListModel::eventOf(index);
    // Only the background is painted here, as the button is not drawn by this delegate.
    if (!event) {
        painter->fillRect(option.rect, themeColor(SecondaryBackgroundColor));
        return;
    }
    paintRowCard(painter, option);

    const QRect &r = option.rect;
    const int w = r.width();
    const QFont nameFont = designSizedFont(option.font, 14);
    const QFont smallFont = designSizedFont(option.font, 12);
    const QString time = relativeTimeText(event->timestamp);
    const int libW = qMin(kMaxLibraryWidth, textWidthInFont(event->repoName, smallFont));
    const int nickW = nameWidth(w, textWidthInFont(event->nick, nameFont), libW);
    const int timeW = qMin(kMaxTimeWidth, textWidthInFont(time, smallFont));
    const QPoint origin = r.topLeft();

    drawText(painter, QRect(origin + QPoint(kLeft, 20), QSize(nickW, 20)), elideText(event->nick, nameFont, nickW),
             nameFont, PrimaryForegroundColor, Qt::AlignLeft | Qt::AlignTop);

    if (event->isV2 && !event->operationText.isEmpty()) {
        // The 14 added leaves 7 on each side of the centred text, the same as the corner radius: a
        // text of 40 gives a badge of 54.
        const QRect badge(origin + QPoint(kLeft, 44), QSize(textWidthInFont(event->operationText, smallFont) + 14, 20));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(themeColor(event->isDetailsDisplayable() ? DetailDisplayableColor : DetailNotDisplayableColor));
        painter->drawRoundedRect(badge, 7, 7);
        painter->restore();
        // Dark text on the light green or red of the badge, in either theme.
        drawText(painter, badge, event->operationText, smallFont, ZelvoTextColor, Qt::AlignCenter);
    }

    QString desc = event->desc;
    // The card has one line for the text, so line breaks become spaces. This works on a copy; the
    // event keeps its breaks, and the tool tip shows them.
    desc.replace(QLatin1Char('\n'), QLatin1Char(' '));
    drawText(painter, QRect(origin + QPoint(kLeft, 74), QSize(w - 58, 16)), elideText(desc, smallFont, w - 58),
             smallFont, PrimaryForegroundColor, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere);

    drawText(painter, QRect(origin + QPoint(kLeft, 94), QSize(timeW, 16)), time, smallFont, SecondaryForegroundColor,
             Qt::AlignRight | Qt::AlignTop);

    // The library gets all that the name leaves, not just the 80 set aside for it. In a row of
    // 300, a name of 152 leaves 80, a name of 60 leaves 172. The box starts 10 after the name and
    // ends 29 before the right edge.
    const int libBoxW = w - nickW - 68;
    drawText(painter, QRect(origin + QPoint(kLeft + nickW + 10, 26), QSize(libBoxW, 20)),
             elideText(event->repoName, smallFont, libBoxW), smallFont, AccentTextColor,
             Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine);
}
