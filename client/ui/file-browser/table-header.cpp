/*
 * Answers a table model's horizontal headerData() calls from the look passed in, and keeps no
 * state of its own. Roles it has no value for get an invalid QVariant, which leaves them to the
 * header's defaults.
 */
#include "client/ui/file-browser/table-header.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSize>

#include "client/utils/style/font-scale.h"
#include "client/utils/style/theme.h"

QVariant tableHeaderData(int section, Qt::Orientation orientation, int role, const TableHeaderLook &look)
{
    if (orientation == Qt::Vertical)
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
        // The titles may be fewer than the columns: with three titles, section 3 gets no text
        // instead of an out-of-range at().
        if (look.mode != LIST_MODE || section < 0 || section >= look.titles.size())
            return QVariant();
        return look.titles.at(section);
    case Qt::FontRole:
        return designSizedFont(desktopBodyFont(), 12);
    case Qt::ForegroundRole:
        if (const ColorManager *colors = themeColorManager())
            return QBrush(QColor(colors->getColor(look.foreground)));
        return QVariant();
    case Qt::SizeHintRole:
        // Only section 0 of an empty list asks for a width.
        if (section == 0 && look.mode == LIST_MODE && look.empty)
            return QSize(look.nameColumnWidth, 0);
        return QVariant();
    default:
        return QVariant();
    }
}
