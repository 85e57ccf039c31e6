#pragma once
// The QNetworkAccessManager of file transfers, one per thread that sends
// them (a manager may only be used on its own thread). A reset after
// network failures gives new transfers fresh managers; the old ones are
// retired and deleted once the transfers they still carry have finished,
// so one hiccup never aborts every running transfer.
class QNetworkAccessManager;

namespace TransferNetwork {

// This thread's current manager, created on first use.
QNetworkAccessManager *manager();
// From any thread: every thread renews its manager on its next use.
void reset();
// Bookkeeping of running replies, on the manager's thread.
void replyStarted(QNetworkAccessManager *manager);
void replyEnded(QNetworkAccessManager *manager);

} // namespace TransferNetwork
