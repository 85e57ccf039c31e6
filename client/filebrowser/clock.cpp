/*
 * Keeps one replaceable time source in a function-local static, built on first use; while it is
 * empty, the system clock answers.
 */
#include "client/filebrowser/clock.h"

#include <QDateTime>

namespace {
std::function<qint64()> &clockFunction()
{
    static std::function<qint64()> clock;
    return clock;
}
} // namespace

qint64 browserNowMsec()
{
    const auto &clock = clockFunction();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void setBrowserClockForTests(std::function<qint64()> clock)
{
    clockFunction() = std::move(clock);
}
