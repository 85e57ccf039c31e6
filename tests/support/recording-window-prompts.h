/*
 * Forwards the window prompt interface to one RecordingPrompts member, where a test sets the
 * answer and reads the record. Each call is recorded first, which runs the onLine and whileOpen
 * hooks, and only then is the answer read, so a hook can still change it.
 */
#pragma once
// The window prompts a test hands in: every prompt is recorded, every
// question answered with `recorded.answer` (a Yes or Cancel question shows
// as yesOrNo in the record).
#include <QMessageBox>

#include "client/ui/window-prompts.h"
#include "tests/support/recording-prompts.h"

class RecordingWindowPrompts : public WindowPrompts
{
public:
    void message(const QString &text, QWidget *parent) override { recorded.message(text, parent); }
    void warning(const QString &text, QWidget *parent) override { recorded.warning(text, parent); }
    bool yesOrNo(const QString &text, QWidget *parent, bool yes) override
    {
        return recorded.yesOrNo(text, parent, yes);
    }
    bool detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool yes) override
    {
        return recorded.detailedYesOrNo(text, details, parent, yes);
    }
    bool yesNoOrSettings(const QString &text, const QString &informative) override
    {
        return recorded.yesNoOrSettings(text, informative);
    }
    void fatal(const QString &text) override { recorded.fatal(text); }
    bool yesOrCancel(const QString &text, QWidget *parent) override { return recorded.yesOrNo(text, parent, true); }
    // Never gives Cancel: an `answer` of true becomes Yes, false becomes No, and the record shows
    // yesOrNo(text).
    int yesNoCancel(const QString &text, QWidget *parent) override
    {
        return recorded.yesOrNo(text, parent, true) ? QMessageBox::Yes : QMessageBox::No;
    }
    QString getText(QWidget *, const QString &, const QString &label, QLineEdit::EchoMode, const QString &,
                    bool *ok) override
    {
        // Acts like a dismissed input box whatever `recorded.answer` holds: the label is kept as a
        // message(label) line, `ok` turns false and the returned text is null.
        recorded.message(label, nullptr);
        *ok = false;
        return QString();
    }

    RecordingPrompts recorded;
};
