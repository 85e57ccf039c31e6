#pragma once
// How long the GUI thread goes without a turn of its event loop while a
// window polls the daemon. The loop is run by a QEventLoop, not by
// QTest::qWait (which sleeps between its turns and would count as pauses).
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "bench/gui-stall-watch.h"

// Runs the event loop until done() or the time-out; true once done() was
// seen. Not done() asked again after the loop: timers due in the same turn
// as the check run before the loop returns, and a window's own refresh
// timer may have asked the daemon again in it.
inline bool runUntil(const std::function<bool()> &done, int timeoutMsec = 10000)
{
    bool seen = done();
    if (seen)
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!seen && done()) {
            seen = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMsec, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return seen || done();
}

// The longest pause in ms (wall time) over `rounds` polls, each run until
// it answered; -1 when one did not answer.
inline double longestPause(int rounds, const std::function<void()> &poll, const std::function<bool()> &reading)
{
    GuiStallWatch watch;
    for (int i = 0; i < rounds; i++) {
        poll();
        if (!runUntil([&] { return !reading(); }))
            return -1;
    }
    return watch.wallMs();
}

// The shortest of a few such measures: on a loaded machine the thread may
// lose its core for a moment, while a read made on the GUI thread pauses
// it in every attempt.
inline double longestPauseOfBest(int attempts, int rounds, const std::function<void()> &poll,
                                 const std::function<bool()> &reading)
{
    double best = -1;
    for (int i = 0; i < attempts; i++) {
        const double pause = longestPause(rounds, poll, reading);
        if (pause < 0)
            return -1;
        best = best < 0 ? pause : qMin(best, pause);
    }
    return best;
}

// What the tests hold the GUI thread's pauses to: one frame at 60 Hz.
constexpr double kFrameMsec = 16;

// The bound of a poll's pause when each daemon call takes delayMsec: a
// frame, or half a call for slow calls. A call made on the GUI thread
// pauses it for the whole call in every attempt, while a loaded machine
// (a full test run beside a build) has held a window's repaint of the
// answer over a frame (22.6 ms in the best of five attempts).
inline double pauseBoundMsec(int delayMsec)
{
    return delayMsec / 2.0 > kFrameMsec ? delayMsec / 2.0 : kFrameMsec;
}
