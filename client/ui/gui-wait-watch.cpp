/*
 * Ends a timed wait in the destructor, raising a process-wide maximum that threads may update
 * without a lock.
 */
#include "client/ui/gui-wait-watch.h"

#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<qint64> gLongest{0};
} // namespace

GuiWaitWatch::~GuiWaitWatch()
{
    const qint64 elapsed = mTimer.elapsed();
    qint64 longest = gLongest.load();
    // A failed exchange reloads longest, so the loop ends once this wait is stored or a longer one
    // is found.
    while (elapsed > longest && !gLongest.compare_exchange_weak(longest, elapsed)) {
    }
    if (elapsed > kLimitMsec)
        qWarning("GUI thread waited %lld ms on %s", static_cast<long long>(elapsed), mWhat);
}

qint64 GuiWaitWatch::longestMsec()
{
    return gLongest.load();
}
