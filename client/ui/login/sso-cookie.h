#pragma once
// The login cookie that the server's single sign-on page sets when the user
// has signed in: its value is the user name, "@" and the API token,
// optionally in double quotes.
#include <QString>
#include <QUrl>

class QNetworkCookie;

extern const char kSsoCookieName[];

struct SsoCredentials {
    QString username;
    QString token;
    bool isValid() const { return !username.isEmpty() && !token.isEmpty(); }
};

// Splits at the last "@"; without one, both parts are the whole value.
SsoCredentials parseSsoCookieValue(const QString &value);

// The cookie is the login cookie and was set for the server's own host: a
// page of another site cannot log the user in to an account of its choice.
bool isServerLoginCookie(const QNetworkCookie &cookie, const QUrl &server);
