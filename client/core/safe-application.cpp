/*
 * Wraps Qt's event dispatch in a catch-all, so a throwing handler costs one event and a critical
 * log line.
 */
#include "client/core/safe-application.h"

#include <exception>

bool SafeQApplication::notify(QObject *receiver, QEvent *event)
{
    // Read before the dispatch, because the handler may delete the receiver or the event.
    const char *name = receiver ? receiver->metaObject()->className() : "null";
    const int type = event ? int(event->type()) : -1;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        qCritical("[qt notify] unhandled std::exception from receiver=%s event=%d: %s", name, type, e.what());
    } catch (...) {
        qCritical("[qt notify] unhandled non-std exception from receiver=%s event=%d", name, type);
    }
    return false;
}
