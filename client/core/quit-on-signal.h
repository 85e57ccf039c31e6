#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the client
// saves its settings and stops the daemon on the way out.
void quitOnTerminationSignals();
