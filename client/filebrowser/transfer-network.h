#pragma once
// The QNetworkAccessManager of file transfers, one per thread that sends
// them (a manager may only be used on its own thread). A reset after
// network failures gives new transfers fresh managers; the old ones are
// retired and deleted once the transfers they still carry have finished,
// so one hiccup never aborts every running transfer.
#include <QtGlobal>

class QNetworkAccessManager;

namespace TransferNetwork {

// This thread's current manager, created on first use.
QNetworkAccessManager *manager();
// From any thread: every thread renews its manager on its next use.
void reset();
// Bookkeeping of running replies, on the manager's thread.
void replyStarted(QNetworkAccessManager *manager);
void replyEnded(QNetworkAccessManager *manager);
// Turns Nagle's algorithm off on this process's TCP connections to `port`
// (Linux; elsewhere nothing). Qt's HTTP sockets keep it on and offer no
// option: an upload's body goes out in 16 KiB writes, and where a segment
// holds more than that (loopback, jumbo frames) each write waits for the
// server's delayed acknowledgement, which halved the upload rate.
void sendWithoutDelay(quint16 port);

} // namespace TransferNetwork
