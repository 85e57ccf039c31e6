/*
 * Keeps the process-wide UserPrompts pointer and the fallback that stands in while it is null.
 * Callers of userPrompts() get a reference in either case, so they need no null test.
 */
#include "client/utils/user-prompts.h"

#include <QtGlobal>
#include <atomic>

namespace {

// Not owned: an object set here has to outlive its use through userPrompts().
std::atomic<UserPrompts *> gPrompts{nullptr};

LogOnlyPrompts &logOnly()
{
    static LogOnlyPrompts prompts;
    return prompts;
}

} // namespace

void LogOnlyPrompts::message(const QString &text, QWidget *)
{
    qInfo("%s", qUtf8Printable(text));
}

void LogOnlyPrompts::warning(const QString &text, QWidget *)
{
    qWarning("%s", qUtf8Printable(text));
}

bool LogOnlyPrompts::yesOrNo(const QString &text, QWidget *, bool)
{
    qInfo("unanswered, taken as no: %s", qUtf8Printable(text));
    return false;
}

bool LogOnlyPrompts::detailedYesOrNo(const QString &text, const QString &, QWidget *parent, bool defaultYes)
{
    // The details are dropped, and the answer is No whatever defaultYes says.
    return yesOrNo(text, parent, defaultYes);
}

bool LogOnlyPrompts::yesNoOrSettings(const QString &text, const QString &)
{
    return yesOrNo(text, nullptr, false);
}

void LogOnlyPrompts::fatal(const QString &text)
{
    qWarning("fatal: %s", qUtf8Printable(text));
}

UserPrompts &userPrompts()
{
    UserPrompts *prompts = gPrompts.load();
    return prompts ? *prompts : logOnly();
}

void setUserPrompts(UserPrompts *prompts)
{
    gPrompts.store(prompts);
}
