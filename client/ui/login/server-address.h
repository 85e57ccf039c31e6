#pragma once
// Server addresses of the login: the typed text made into an address, the
// two built-in servers (a setting, so that a site or a test can name its
// own), and the user's consent to send a password over plain http (one
// answer per origin, see url-helpers.h).
#include <QString>
#include <QStringList>
#include <QUrl>

// "https://" in front unless the text starts with "http", "/" behind.
QString normalizeServerAddress(const QString &text);

// The two built-in login servers ("Login"/"builtinServers"), each ending in
// "/"; the maker's servers when the setting is not there.
QStringList builtinServerUrls();
bool isBuiltinServer(const QUrl &url);

// Whether the user agreed to log in to this http:// server; https servers
// need no consent. The answer is kept per server ("PlainHttpServers").
bool plainHttpAllowed(const QUrl &server);
void allowPlainHttp(const QUrl &server);
