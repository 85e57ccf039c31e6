/*
 * Catches right presses before the button logic sees them; other presses go on to QAbstractButton
 * as usual.
 */
#include "client/widgets/right-click-button.h"

#include <QMouseEvent>

QRightClickButton::QRightClickButton(QWidget* parent) : QPushButton(parent) {}

void QRightClickButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}
