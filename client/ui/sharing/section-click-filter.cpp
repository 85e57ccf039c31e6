/*
 * Reports left-button presses on a watched widget as a signal, then leaves the event to the base
 * class.
 */
#include "client/ui/sharing/section-click-filter.h"

#include <QMouseEvent>
#include <QWidget>

bool SectionClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && watched->isWidgetType())
        emit widgetClicked();
    return QObject::eventFilter(watched, event);
}
