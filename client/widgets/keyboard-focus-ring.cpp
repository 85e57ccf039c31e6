/*
 * Tracks in the dynamic property keyboardFocus whether a widget got its focus from the keyboard.
 * An event filter writes the property at focus changes and makes the style read it again; the item
 * delegate reads it too and drops the focus frame from cells while it is false. The delegate
 * therefore depends on the filter being installed on the same view.
 */
#include "client/widgets/keyboard-focus-ring.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QStyle>
#include <QStyledItemDelegate>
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
        // FocusOut gives false whatever its reason, so leaving by Tab also clears the mark.
        const bool byKeyboard = event->type() == QEvent::FocusIn &&
                                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                 reason == Qt::ShortcutFocusReason);
        if (widget->property("keyboardFocus").toBool() != byKeyboard) {
            widget->setProperty("keyboardFocus", byKeyboard);
            // A dynamic property is read by the style only at a polish.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        // The event is only watched: returning true would keep it from the widget.
        return false;
    }
};

// Leaves the focus state out of a cell's paint unless the view was
// reached by the keyboard.
class KeyboardFocusCellDelegate : public QStyledItemDelegate
{
public:
    explicit KeyboardFocusCellDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), mView(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!mView->property("keyboardFocus").toBool())
            option->state &= ~QStyle::State_HasFocus;
    }

private:
    QAbstractItemView *mView;
};

} // namespace

void ringOnKeyboardFocus(QWidget *widget)
{
    widget->setProperty("keyboardFocus", false);
    // The widget is the filter's parent, so the filter is deleted with it.
    widget->installEventFilter(new KeyboardFocusMarker(widget));
}

void ringCurrentCellOnKeyboardFocus(QAbstractItemView *view)
{
    ringOnKeyboardFocus(view);
    // A view does not take ownership of its delegate, so the delegate is made the view's child.
    // Setting another delegate later replaces this one and its control over the frame.
    view->setItemDelegate(new KeyboardFocusCellDelegate(view));
}
