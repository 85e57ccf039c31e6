/*
 * Turns termination signals into a normal quit: the handler writes a byte to a pipe, and a
 * notifier in the event loop reads it and calls quit().
 */
#include "client/core/quit-on-signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the loop reads the pipe.
void onSignal(int)
{
    const char byte = 1;
    (void)!write(gSignalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // A second call does nothing. Non-blocking ends let the read loop stop at an empty pipe and
    // keep the handler from hanging on a full one.
    if (gSignalPipe[0] >= 0 || pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) < 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte;
        while (read(gSignalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    // Installed last, so the handler never finds the pipe unopened.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}
