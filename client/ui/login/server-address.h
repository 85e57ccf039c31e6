#pragma once
// Server addresses of the login: the typed text made into an address, the
// two built-in servers (a setting, so that a site or a test can name its
// own), the origin test that keeps a server's secrets to that server, and
// the user's consent to send a password over plain http.
#include <QString>
#include <QStringList>
#include <QUrl>

// "https://" in front unless the text starts with "http", "/" behind.
QString normalizeServerAddress(const QString &text);

// The two built-in login servers ("Login"/"builtinServers"), each ending in
// "/"; the maker's servers when the setting is not there.
QStringList builtinServerUrls();
bool isBuiltinServer(const QUrl &url);

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

// Whether the user agreed to log in to this http:// server; https servers
// need no consent. The answer is kept per server ("PlainHttpServers").
bool plainHttpAllowed(const QUrl &server);
void allowPlainHttp(const QUrl &server);
