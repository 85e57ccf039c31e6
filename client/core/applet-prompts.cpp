/*
 * Routes each prompt either to the applet's boxes or to the log-only prompts, as boxesShown()
 * decides anew for every call.
 */
#include "client/core/applet-prompts.h"

#include "client/core/applet.h"
#include "client/utils/interactive-display.h"

bool AppletPrompts::boxesShown() const
{
    // Boxes::Always skips the display test, so just the screen-only form can fall back to the log.
    return mBoxes == Boxes::Always || haveInteractiveDisplay();
}

void AppletPrompts::message(const QString &text, QWidget *parent)
{
    if (boxesShown())
        mApplet.messageBox(text, parent);
    else
        mLog.message(text, parent);
}

void AppletPrompts::warning(const QString &text, QWidget *parent)
{
    if (boxesShown())
        mApplet.warningBox(text, parent);
    else
        mLog.warning(text, parent);
}

bool AppletPrompts::yesOrNo(const QString &text, QWidget *parent, bool defaultYes)
{
    return boxesShown() ? mApplet.yesOrNoBox(text, parent, defaultYes) : mLog.yesOrNo(text, parent, defaultYes);
}

bool AppletPrompts::detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool defaultYes)
{
    return boxesShown() ? mApplet.detailedYesOrNoBox(text, details, parent, defaultYes)
                        : mLog.detailedYesOrNo(text, details, parent, defaultYes);
}

bool AppletPrompts::yesNoOrSettings(const QString &text, const QString &informativeText)
{
    return boxesShown() ? mApplet.yesNoOrSettingsBox(text, informativeText)
                        : mLog.yesNoOrSettings(text, informativeText);
}

void AppletPrompts::fatal(const QString &text)
{
    // errorAndExit has its own answer for a missing screen.
    mApplet.errorAndExit(text);
}

bool AppletPrompts::yesOrCancel(const QString &text, QWidget *parent)
{
    // The log-only prompts are asked a plain yes-or-no question here, with No as the default.
    return boxesShown() ? mApplet.yesOrCancelBox(text, parent) : mLog.yesOrNo(text, parent, false);
}

int AppletPrompts::yesNoCancel(const QString &text, QWidget *parent)
{
    if (boxesShown())
        return mApplet.yesNoCancelBox(text, parent);
    // Called to get the question into the log; its answer is ignored, and 0 is what
    // yesNoCancelBox() gives for a cancelled box.
    mLog.yesOrNo(text, parent, false);
    return 0;
}

QString AppletPrompts::getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                               const QString &text, bool *ok)
{
    if (boxesShown())
        return mApplet.getText(parent, title, label, mode, text, ok);
    // With nobody to type, the label is logged and the call reports a cancelled input: ok is false
    // and the string is null, as in DrovikApplet::getText().
    mLog.message(label, parent);
    if (ok)
        *ok = false;
    return QString();
}
