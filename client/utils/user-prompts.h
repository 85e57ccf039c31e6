#pragma once
// What the client's back ends ask of the user: a note, a warning, a yes/no
// question, and the fatal error that ends the program. The application
// implements it with its boxes and hands it to each back end that prompts
// when it makes that back end; tests hand in a recorder instead. Back ends
// never create a box themselves.
//
// Without a parent a box belongs to the main window, once there is one.
#include <QString>

class QWidget;

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;
    virtual void message(const QString &text, QWidget *parent = nullptr) = 0;
    virtual void warning(const QString &text, QWidget *parent = nullptr) = 0;
    // true for Yes; defaultYes only picks the button that has the focus.
    virtual bool yesOrNo(const QString &text, QWidget *parent = nullptr, bool defaultYes = true) = 0;
    // The question with details the user can unfold.
    virtual bool detailedYesOrNo(const QString &text, const QString &details, QWidget *parent = nullptr,
                                 bool defaultYes = true) = 0;
    // Yes, No, or Settings (which opens the settings window and counts as
    // No); asked without a parent.
    virtual bool yesNoOrSettings(const QString &text, const QString &informativeText) = 0;
    // Tells the user and ends the program (status 1).
    virtual void fatal(const QString &text) = 0;
};

// Prompts with no one to show them to: texts go to the log, questions are
// answered No, and a fatal error is only logged.
class LogOnlyPrompts : public UserPrompts
{
public:
    void message(const QString &text, QWidget *parent) override;
    void warning(const QString &text, QWidget *parent) override;
    bool yesOrNo(const QString &text, QWidget *parent, bool defaultYes) override;
    bool detailedYesOrNo(const QString &text, const QString &details, QWidget *parent, bool defaultYes) override;
    bool yesNoOrSettings(const QString &text, const QString &informativeText) override;
    void fatal(const QString &text) override;
};

// The process's prompts for the back ends that are not yet handed theirs
// (the process-wide services made on first use): the application sets its
// own when it is built and null when it goes, which puts back a
// LogOnlyPrompts. Read it at each use, never keep it.
UserPrompts &userPrompts();
void setUserPrompts(UserPrompts *prompts);
