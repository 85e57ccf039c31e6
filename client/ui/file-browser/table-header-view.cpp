#include "client/ui/file-browser/table-header-view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {

// Between the title and its arrow.
constexpr int kArrowGap = 4;

} // namespace

TableHeaderView::TableHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A click sorts by the column, as on a table's own header.
    setSectionsClickable(true);
}

// The base class paints the section without its arrow: paintSection adds
// it where this header puts it.
void TableHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->sortIndicator = QStyleOptionHeader::None;
}

QStyleOptionHeader TableHeaderView::sectionOption(const QRect &section, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
    option.rect = section;
    return option;
}

QRect TableHeaderView::arrowIn(const QRect &section, int logicalIndex) const
{
    if (!model() || !isSortIndicatorShown() || sortIndicatorSection() != logicalIndex)
        return QRect();
    QStyleOptionHeader option = sectionOption(section, logicalIndex);
    // The style's own place sets the arrow's size and the last x it may
    // take; the title's end sets its x.
    const QRect standard = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
    option.sortIndicator = QStyleOptionHeader::None;
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
    const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    const int x = label.left() + metrics.horizontalAdvance(option.text) + kArrowGap;
    return QRect(qMin(x, standard.left()), standard.top(), standard.width(), standard.height());
}

QRect TableHeaderView::sortArrowRect(int logicalIndex) const
{
    if (isSectionHidden(logicalIndex))
        return QRect();
    return arrowIn(QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()),
                   logicalIndex);
}

void TableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const QRect arrow = arrowIn(rect, logicalIndex);
    if (arrow.isEmpty())
        return;
    QStyleOptionHeader option = sectionOption(arrow, logicalIndex);
    style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, painter, this);
}
