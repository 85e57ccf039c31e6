#pragma once
// Icon-only controls carry no text: the same words serve as the tool tip for
// the mouse and the accessible name for screen readers, and the control
// takes the focus from the Tab key (a click leaves no focus ring behind).
#include <QString>

class QWidget;

void nameIconControl(QWidget *control, const QString &name);

class QAbstractButton;

// An info mark beside a title: the keyboard reaches it, a screen reader
// reads its name and, as the description, its tool tip; a click or the
// Space key shows the tool tip, which a keyboard user has no other way to.
void nameInfoButton(QAbstractButton *button, const QString &name);
