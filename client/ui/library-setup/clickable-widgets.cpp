/*
 * Two widgets that emit clicked() as soon as a mouse button goes down, not on release, and before
 * the base class handles the press. Both paint their style-sheet background themselves.
 */
#include "client/ui/library-setup/clickable-widgets.h"

#include <QPainter>
#include <QStyleOption>
#include <QTextOption>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

ClickableWidget::ClickableWidget(QWidget *parent) : QWidget(parent)
{
    // update() is overloaded; qOverload<>() picks the slot without arguments.
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ClickableWidget::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    QWidget::mousePressEvent(event);
}

void ClickableWidget::paintEvent(QPaintEvent *)
{
    // Plain QWidget subclasses draw no style-sheet background of their own.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

WrapLabel::WrapLabel(QWidget *parent) : QLabel(parent) {}

void WrapLabel::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

// QLabel's own painting is replaced, not extended: the text is drawn as plain text, always
// left-aligned and vertically centred, whatever alignment is set on the label.
void WrapLabel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(contentsRect()), text(), textOption);
}
