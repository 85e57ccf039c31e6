#pragma once
// How long the GUI thread goes without a turn of its event loop while a
// window polls the daemon. The loop is run by a QEventLoop, not by
// QTest::qWait (which sleeps between its turns and would count as pauses).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QtGlobal>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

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

// How long the GUI thread goes without a turn of its loop by its own doing:
// working, or waiting for something (a lock, a reply, the disk). The time it
// waited for a core while it could run is left out: on a loaded machine
// that is the machine's (its share of the processor), and wall time alone
// made these bounds fail there. Where the kernel keeps no such count
// (/proc/thread-self/schedstat), wall time.
class GuiHoldWatch
{
public:
    GuiHoldWatch() : mSchedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
        mClock.start();
        mLastWaited = waitedNsec();
        mTick.setInterval(1);
        QObject::connect(&mTick, &QTimer::timeout, [this] { note(); });
        mTick.start();
    }
    ~GuiHoldWatch()
    {
        if (mSchedstat >= 0)
            close(mSchedstat);
    }
    GuiHoldWatch(const GuiHoldWatch &) = delete;
    GuiHoldWatch &operator=(const GuiHoldWatch &) = delete;

    // The longest hold so far in ms, the one still open included.
    double longestMs() const { return qMax(mLongest, held()) / 1e6; }

private:
    // The thread's time waiting on a run queue, in ns (the second field).
    qint64 waitedNsec() const
    {
        char text[96];
        const ssize_t n = mSchedstat >= 0 ? pread(mSchedstat, text, sizeof text - 1, 0) : -1;
        if (n <= 0)
            return 0;
        text[n] = '\0';
        unsigned long long onCpu = 0, waited = 0;
        return sscanf(text, "%llu %llu", &onCpu, &waited) == 2 ? qint64(waited) : 0;
    }
    qint64 held() const { return mClock.nsecsElapsed() - mLast - (waitedNsec() - mLastWaited); }
    void note()
    {
        mLongest = qMax(mLongest, held());
        mLast = mClock.nsecsElapsed();
        mLastWaited = waitedNsec();
    }

    const int mSchedstat;
    QElapsedTimer mClock;
    QTimer mTick;
    qint64 mLast = 0, mLastWaited = 0, mLongest = 0;
};

// The longest pause in ms over `rounds` polls, each run until it answered;
// -1 when one did not answer.
inline double longestPause(int rounds, const std::function<void()> &poll, const std::function<bool()> &reading)
{
    GuiHoldWatch watch;
    for (int i = 0; i < rounds; i++) {
        poll();
        if (!runUntil([&] { return !reading(); }))
            return -1;
    }
    return watch.longestMs();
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
