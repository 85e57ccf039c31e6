/*
 * Supplies rounded masks for menus and tool tips, answers the combo box popup hint itself and
 * leaves other hints to the base style.
 */
#include "client/utils/style/proxy-style.h"

#include <QPainterPath>
#include <QStyleOption>

DrovikProxyStyle::DrovikProxyStyle() : QProxyStyle(nullptr) {}

DrovikProxyStyle::~DrovikProxyStyle() = default;

int DrovikProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    if (hint != SH_ComboBox_Popup && hint != SH_ToolTip_Mask && hint != SH_Menu_Mask)
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    if (!option)
        return 0;
    auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
    // Without a mask to fill, 0 reports that none applies.
    if (!mask)
        return 0;
    QPainterPath path;
    // Absolute radii, 12 across and 24 down, whatever the rectangle's size.
    path.addRoundedRect(QRectF(option->rect), 12.0, 24.0, Qt::AbsoluteSize);
    mask->region = QRegion(path.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill);
    return 1;
}
