#include "client/ui/wizard/clear-folder-btn.h"

#include <QPainter>
#include <QStyleOption>

ClearFolderBtn::ClearFolderBtn(QWidget *parent) : QPushButton(parent) {}

void ClearFolderBtn::paintEvent(QPaintEvent *)
{
    // No bevel, focus frame or icon: the style sheet alone gives the look.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    style()->drawItemText(&painter, rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                          palette(), true, text(), QPalette::NoRole);
}
