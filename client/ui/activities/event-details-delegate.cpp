/*
 * Paints each row of a commit's details straight from the model's item. The background is filled
 * first; the index is then traced back to its EventDetailsFileItem, which supplies the mark,
 * colour and text, and an index without one stays a bare coloured row. The text width comes from
 * the parent widget, so the delegate should be created with its view as parent.
 */
#include "client/ui/activities/event-details-delegate.h"

#include <QPainter>
#include <QWidget>

#include "client/ui/activities/event-details-model.h"
#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"

namespace {

constexpr int kIconSize = 12;
// The mark is drawn at x 10 and is 12 wide, so it ends at 22 and leaves a gap of 5 before the
// text.
constexpr int kTextLeft = 27;

const EventDetailsListModel *modelOf(const QModelIndex &index)
{
    return qobject_cast<const EventDetailsListModel *>(index.model());
}

} // namespace

EventDetailsFileItemDelegate::EventDetailsFileItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize EventDetailsFileItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(300, 48);
}

void EventDetailsFileItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    painter->save();
    // Rows on the window's background, as the activities list's cards.
    painter->fillRect(option.rect, themeColor(highlighted ? ZelvoLightColor : PrimaryBackgroundColor));
    painter->restore();
    const EventDetailsListModel *model = modelOf(index);
    const EventDetailsFileItem *item = model ? model->fileItem(index) : nullptr;
    if (!item)
        return;

    const QRect &r = option.rect;
    const int h = r.height();
    // Whole ratios only: 1.5 becomes 1, and anything below 1 is raised to 1. At ratio 2 the mark
    // is a 24 pixel pixmap that still covers 12 units of the row.
    const int ratio = qMax(1, int(globalDevicePixelRatio()));
    QPixmap mark = model->typeIcon(*item).pixmap(QSize(kIconSize, kIconSize) * ratio);
    if (!mark.isNull()) {
        mark = mark.scaledToHeight(kIconSize * ratio, Qt::FastTransformation);
        mark.setDevicePixelRatio(ratio);
        painter->drawPixmap(r.topLeft() + QPoint(10, h / 2 - kIconSize / 2), mark);
    }

    // The 40 taken off is the 27 left of the text plus 13 free on the right: a view 480 wide gives
    // a text box of 440, ending at 467. Without a widget as parent the row's own width serves.
    const auto *view = qobject_cast<const QWidget *>(parent());
    const int w = (view ? view->width() : r.width()) - 40;
    painter->save();
    painter->setPen(item->typeColor());
    const QFont font = designSizedFont(option.font, 14);
    painter->setFont(font);
    painter->drawText(QRect(r.left() + kTextLeft, r.top(), w, h), Qt::AlignLeft | Qt::AlignVCenter,
                      elideText(item->displayText(), font, w));
    painter->restore();
}
