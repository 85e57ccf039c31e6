#pragma once
// Times calls that the GUI thread makes to the daemon or the network and
// logs each one that keeps the thread for longer than 50 ms; the longest
// wait of the run is kept for the log and for tests.
#include <QElapsedTimer>

class GuiWaitWatch
{
public:
    static constexpr qint64 kLimitMsec = 50;

    explicit GuiWaitWatch(const char *what) : mWhat(what) { mTimer.start(); }
    ~GuiWaitWatch();
    GuiWaitWatch(const GuiWaitWatch &) = delete;
    GuiWaitWatch &operator=(const GuiWaitWatch &) = delete;

    // The longest wait measured in this process, in milliseconds.
    static qint64 longestMsec();

private:
    const char *mWhat;
    QElapsedTimer mTimer;
};
