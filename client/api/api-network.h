#pragma once
// The one QNetworkAccessManager that every API request goes through. A
// reset puts a fresh manager in place for new requests; the old one is
// retired and deleted once the replies it still carries have finished, so a
// failure with one server never aborts the exchanges with another.
class QNetworkAccessManager;

namespace ApiNetwork {

// The current manager, created on first use (parent: the application).
QNetworkAccessManager *manager();
void reset();
// Bookkeeping of running replies per manager; GUI thread only.
void replyStarted(QNetworkAccessManager *manager);
void replyEnded(QNetworkAccessManager *manager);

} // namespace ApiNetwork
