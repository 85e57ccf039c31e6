#pragma once
// Measures how long the GUI thread goes without a turn of its event loop:
// a 1 ms timer notes the gaps between its runs, as wall time (what a user
// sees; on a shared machine it includes waiting for a core) and as the
// thread's own processor time.
#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <ctime>

inline qint64 threadCpuNsec()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class GuiStallWatch
{
public:
    GuiStallWatch()
    {
        mClock.start();
        mLastCpu = threadCpuNsec();
        mTick.setInterval(1);
        QObject::connect(&mTick, &QTimer::timeout, [this] { note(); });
        mTick.start();
    }

    qint64 elapsedMs() const { return mClock.elapsed(); }
    double elapsedMsExact() const { return mClock.nsecsElapsed() / 1e6; }
    // The longest gaps so far in ms, the one still open included.
    double wallMs() const { return qMax(mLongest, mClock.nsecsElapsed() - mLast) / 1e6; }
    double cpuMs() const { return qMax(mLongestCpu, threadCpuNsec() - mLastCpu) / 1e6; }

private:
    void note()
    {
        const qint64 now = mClock.nsecsElapsed();
        const qint64 cpu = threadCpuNsec();
        mLongest = qMax(mLongest, now - mLast);
        mLongestCpu = qMax(mLongestCpu, cpu - mLastCpu);
        mLast = now;
        mLastCpu = cpu;
    }

    QElapsedTimer mClock;
    QTimer mTick;
    qint64 mLast = 0, mLongest = 0;
    qint64 mLastCpu = 0, mLongestCpu = 0;
};
