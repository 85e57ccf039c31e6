#pragma once
// What the windows ask of the user beyond the back ends' prompts: a
// yes/cancel and a yes/no/cancel question, and a line of text. The applet
// answers with its boxes (client/core/applet-prompts.cpp).
#include <QLineEdit>
#include <QString>

#include "client/utils/user-prompts.h"

class WindowPrompts : public UserPrompts
{
public:
    // true for Yes; the other button reads Cancel.
    virtual bool yesOrCancel(const QString &text, QWidget *parent = nullptr) = 0;
    // The button pressed: YesNoCancelBox's result, 0 when the box is closed.
    virtual int yesNoCancel(const QString &text, QWidget *parent = nullptr) = 0;
    // The text entered; *ok is false (and the text empty) when cancelled.
    virtual QString getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                            const QString &text, bool *ok) = 0;
};
