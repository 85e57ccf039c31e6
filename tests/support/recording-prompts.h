#pragma once
// Prompts that record what the code under test asked of the user instead of
// showing a box, one line per prompt ("warning(text)", "yesOrNo(text)",
// "fatal(text)", ...), and answer every question with `answer`.
//
// A modal box runs the event loop while it is open; `whileOpen`, when set,
// runs inside each prompt to stand for what happens in that time.
#include <QMutex>
#include <QStringList>
#include <functional>
#include <utility>

#include "client/utils/user-prompts.h"

class RecordingPrompts : public UserPrompts
{
public:
    void message(const QString &text, QWidget *) override { record(QStringLiteral("message"), text); }
    void warning(const QString &text, QWidget *) override { record(QStringLiteral("warning"), text); }
    bool yesOrNo(const QString &text, QWidget *, bool) override
    {
        record(QStringLiteral("yesOrNo"), text);
        return answer;
    }
    bool detailedYesOrNo(const QString &text, const QString &details, QWidget *, bool) override
    {
        record(QStringLiteral("detailedYesOrNo"), text);
        QMutexLocker lock(&mMutex);
        mDetails << details;
        return answer;
    }
    bool yesNoOrSettings(const QString &text, const QString &informativeText) override
    {
        record(QStringLiteral("yesNoOrSettings"), text + QLatin1Char('|') + informativeText);
        return answer;
    }
    void fatal(const QString &text) override { record(QStringLiteral("fatal"), text); }

    QStringList lines() const
    {
        QMutexLocker lock(&mMutex);
        return mLines;
    }
    // The texts of the prompts of one kind ("warning", "fatal", ...).
    QStringList texts(const QString &kind) const
    {
        const QString head = kind + QLatin1Char('(');
        QStringList out;
        for (const QString &line : lines())
            if (line.startsWith(head))
                out << line.mid(head.size()).chopped(1);
        return out;
    }
    QStringList takeLines()
    {
        QMutexLocker lock(&mMutex);
        mDetails.clear();
        return std::exchange(mLines, {});
    }
    // The details of each detailed question, in order.
    QStringList details() const
    {
        QMutexLocker lock(&mMutex);
        return mDetails;
    }

    bool answer = false;
    std::function<void()> whileOpen;
    // Also told each line as it is recorded (to keep one order with other
    // recorded events).
    std::function<void(const QString &line)> onLine;

private:
    void record(const QString &kind, const QString &text)
    {
        const QString line = kind + QLatin1Char('(') + text + QLatin1Char(')');
        {
            QMutexLocker lock(&mMutex);
            mLines << line;
        }
        if (onLine)
            onLine(line);
        if (whileOpen)
            whileOpen();
    }

    mutable QMutex mMutex;
    QStringList mLines;
    QStringList mDetails;
};

// Makes the prompts the process-wide ones for a scope (the services made on
// first use read them there), and puts back what was there before.
class ScopedUserPrompts
{
public:
    explicit ScopedUserPrompts(UserPrompts &prompts) : mPrevious(&userPrompts()) { setUserPrompts(&prompts); }
    ~ScopedUserPrompts() { setUserPrompts(mPrevious); }
    ScopedUserPrompts(const ScopedUserPrompts &) = delete;
    ScopedUserPrompts &operator=(const ScopedUserPrompts &) = delete;

private:
    UserPrompts *mPrevious;
};
