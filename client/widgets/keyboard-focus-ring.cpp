#include "client/widgets/keyboard-focus-ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QStyle>
#include <QWidget>

namespace {

class KeyboardFocusMarker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byKeyboard = event->type() == QEvent::FocusIn &&
                                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                 reason == Qt::ShortcutFocusReason);
        if (widget->property("keyboardFocus").toBool() != byKeyboard) {
            widget->setProperty("keyboardFocus", byKeyboard);
            // A dynamic property is read by the style only at a polish.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        return false;
    }
};

} // namespace

void ringOnKeyboardFocus(QWidget *widget)
{
    widget->setProperty("keyboardFocus", false);
    widget->installEventFilter(new KeyboardFocusMarker(widget));
}
