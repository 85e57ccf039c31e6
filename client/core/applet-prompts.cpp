#include "client/core/applet-prompts.h"

#include "client/core/applet.h"

void AppletPrompts::message(const QString &text, QWidget *parent)
{
    mApplet.messageBox(text, parent);
}

void AppletPrompts::warning(const QString &text, QWidget *parent)
{
    mApplet.warningBox(text, parent);
}

bool AppletPrompts::yesOrNo(const QString &text, QWidget *parent, bool defaultYes)
{
    return mApplet.yesOrNoBox(text, parent, defaultYes);
}

bool AppletPrompts::detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool defaultYes)
{
    return mApplet.detailedYesOrNoBox(text, details, parent, defaultYes);
}

bool AppletPrompts::yesNoOrSettings(const QString &text, const QString &informativeText)
{
    return mApplet.yesNoOrSettingsBox(text, informativeText);
}

void AppletPrompts::fatal(const QString &text)
{
    mApplet.errorAndExit(text);
}
