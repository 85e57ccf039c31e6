/*
 * Builds the loggable form of a URL by copying only scheme, host, port and path, and masking each
 * path segment that follows a known marker.
 */
#include "client/api/api-log.h"

#include <QStringList>

namespace {

// The segment after one of these is a credential.
const char *const kSecretBefore[] = {"client-sso-link", "client-sso", "upload-api", "client-login"};

bool precedesSecret(const QString &segment)
{
    for (const char *name : kSecretBefore)
        if (segment == QLatin1String(name))
            return true;
    return false;
}

} // namespace

QString apiLogUrl(const QUrl &url)
{
    // Splitting the encoded path keeps an escaped slash inside its segment, so a secret is masked
    // whole.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (int i = 1; i < segments.size(); ++i)
        if (precedesSecret(segments[i - 1]) && !segments[i].isEmpty())
            segments[i] = QStringLiteral("<redacted>");
    QUrl shown;
    shown.setScheme(url.scheme());
    shown.setHost(url.host());
    shown.setPort(url.port());
    // Joined as text, because setting it as the URL's path could percent-encode the mask.
    return shown.toString() + segments.join(QLatin1Char('/'));
}
