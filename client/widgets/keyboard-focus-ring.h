#pragma once

class QAbstractItemView;
class QWidget;

// Marks a widget while the keyboard holds its focus (Tab, Backtab, a
// shortcut) with the dynamic property keyboardFocus, so that a style sheet
// rings it then and only then: the focus a window hands its first control
// when it opens, or a click, draws no ring. Qt's style sheets have no
// selector of their own for that.
void ringOnKeyboardFocus(QWidget *widget);

// The same for the frame an item view draws around its current cell: drawn
// while the keyboard holds the view's focus only. The view gets a delegate
// of its own (a plain styled one) for it.
void ringCurrentCellOnKeyboardFocus(QAbstractItemView *view);
