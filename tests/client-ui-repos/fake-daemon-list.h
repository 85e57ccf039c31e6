#pragma once
// A list the daemon holds (clone tasks, sync errors) for a window's fetch,
// which runs on the reading thread while the test changes the list: every
// access takes the lock. Each call can take a delay (a slow daemon) and
// fail; the calls made on the GUI thread are counted.
#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

template <typename T> class FakeDaemonList
{
public:
    explicit FakeDaemonList(QList<T> items = {}) : mState(std::make_shared<State>()) { mState->items = items; }

    void set(const QList<T> &items)
    {
        QMutexLocker lock(&mState->mutex);
        mState->items = items;
    }
    template <typename F> void edit(F change)
    {
        QMutexLocker lock(&mState->mutex);
        change(mState->items);
    }
    void setDelay(int msec) { mState->delayMsec = msec; }
    void setFailing(bool failing) { mState->failing = failing; }
    int calls() const { return mState->calls; }
    int guiThreadCalls() const { return mState->guiThreadCalls; }

    // Shares the list: a read still out when the test ends finds it.
    std::function<bool(QList<T> *)> fetch() const
    {
        return [state = mState](QList<T> *out) {
            state->calls++;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                state->guiThreadCalls++;
            if (const int delay = state->delayMsec.load())
                QThread::msleep(delay);
            QMutexLocker lock(&state->mutex);
            if (state->failing)
                return false;
            *out = state->items;
            return true;
        };
    }

private:
    struct State {
        QMutex mutex;
        QList<T> items;
        std::atomic<int> delayMsec{0};
        std::atomic<bool> failing{false};
        std::atomic<int> calls{0};
        std::atomic<int> guiThreadCalls{0};
    };
    std::shared_ptr<State> mState;
};

// Runs the event loop until the window's read out has answered.
template <typename W> bool answered(const W &window, int timeoutMsec = 10000)
{
    return QTest::qWaitFor([&] { return !window.isReading(); }, timeoutMsec);
}
