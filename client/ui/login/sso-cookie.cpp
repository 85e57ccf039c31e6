/*
 * Recognises the login cookie by name and host and splits its value into user name and token.
 */
#include "client/ui/login/sso-cookie.h"

#include <QNetworkCookie>

const char kSsoCookieName[] = "drovweb_auth";

SsoCredentials parseSsoCookieValue(const QString &value)
{
    QString text = value;
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    // The last "@" separates the token, so a user name may contain one: "ann@corp@t1" gives
    // "ann@corp" and "t1".
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, text};
    return {text.left(at), text.mid(at + 1)};
}

bool isServerLoginCookie(const QNetworkCookie &cookie, const QUrl &server)
{
    if (cookie.name() != kSsoCookieName)
        return false;
    QString domain = cookie.domain();
    // A domain cookie's leading dot is not part of the host name.
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    const QString host = server.host(QUrl::FullyDecoded);
    return !host.isEmpty() && domain.compare(host, Qt::CaseInsensitive) == 0;
}
