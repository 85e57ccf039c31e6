#pragma once
// The applet's answer to the back ends' and the windows' prompts
// (client/utils/user-prompts.h, client/ui/window-prompts.h): its own boxes
// and its fatal-error path, so texts, titles, buttons and defaults are those
// of applet-boxes.cpp.
//
// Requests from outside the program (the command channels) take the
// screen-only form: a modal box no one can close would block them, so
// without a screen texts go to the log and questions are answered No.
#include "client/ui/window-prompts.h"

class DrovikApplet;

class AppletPrompts : public WindowPrompts
{
public:
    enum class Boxes { Always, OnScreenOnly };

    AppletPrompts(DrovikApplet &applet, Boxes boxes) : mApplet(applet), mBoxes(boxes) {}

    void message(const QString &text, QWidget *parent) override;
    void warning(const QString &text, QWidget *parent) override;
    bool yesOrNo(const QString &text, QWidget *parent, bool defaultYes) override;
    bool detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool defaultYes) override;
    bool yesNoOrSettings(const QString &text, const QString &informativeText) override;
    void fatal(const QString &text) override;
    bool yesOrCancel(const QString &text, QWidget *parent) override;
    int yesNoCancel(const QString &text, QWidget *parent) override;
    QString getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                    const QString &text, bool *ok) override;

private:
    bool boxesShown() const;

    DrovikApplet &mApplet;
    Boxes mBoxes;
    LogOnlyPrompts mLog;
};
