#pragma once
// Icon-only controls carry no text: the same words serve as the tool tip for
// the mouse and the accessible name for screen readers, and the control
// takes the focus from the Tab key (a click leaves no focus ring behind).
#include <QString>

class QWidget;

void nameIconControl(QWidget *control, const QString &name);
