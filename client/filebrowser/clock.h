#pragma once
// The time the browser's caches and timers read: milliseconds since the
// epoch. Tests put a clock of their own in place.
#include <QtGlobal>
#include <functional>

qint64 browserNowMsec();
// An empty function restores the system clock.
void setBrowserClockForTests(std::function<qint64()> clock);
