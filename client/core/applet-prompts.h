#pragma once
// The applet's answer to the back ends' prompts (client/utils/user-prompts.h):
// its own boxes and its fatal-error path, so texts, titles, buttons and
// defaults are those of applet-boxes.cpp.
#include "client/utils/user-prompts.h"

class DrovikApplet;

class AppletPrompts : public UserPrompts
{
public:
    explicit AppletPrompts(DrovikApplet &applet) : mApplet(applet) {}

    void message(const QString &text, QWidget *parent) override;
    void warning(const QString &text, QWidget *parent) override;
    bool yesOrNo(const QString &text, QWidget *parent, bool defaultYes) override;
    bool detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool defaultYes) override;
    bool yesNoOrSettings(const QString &text, const QString &informativeText) override;
    void fatal(const QString &text) override;

private:
    DrovikApplet &mApplet;
};
