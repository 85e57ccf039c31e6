/*
 * Turns typed text into a server address, supplies the two built-in servers and remembers consent
 * to plain http. Settings are read afresh on each call, so a changed value counts from the next
 * call on. allowPlainHttp() writes what plainHttpAllowed() reads, so both must build the key in
 * the same way.
 */
#include "client/ui/login/server-address.h"

#include <QSettings>

#include "client/utils/program-globals.h"
#include "client/utils/url-helpers.h"

namespace {

const char kBuiltinKey[] = "Login/builtinServers";
const char kPlainHttpGroup[] = "PlainHttpServers";

} // namespace

QString normalizeServerAddress(const QString &text)
{
    QString address = text;
    if (!address.startsWith(QLatin1String("http")))
        address = QStringLiteral("https://%1").arg(address);
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

QStringList builtinServerUrls()
{
    QStringList urls = QSettings().value(QLatin1String(kBuiltinKey)).toStringList();
    // A list of any other length is dropped whole, not topped up.
    if (urls.size() != 2)
        urls = {QLatin1String(kDefaultServerUrls[0]), QLatin1String(kDefaultServerUrls[1])};
    for (QString &url : urls)
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
    return urls;
}

bool isBuiltinServer(const QUrl &url)
{
    for (const QString &builtin : builtinServerUrls())
        if (sameOrigin(QUrl(builtin), url))
            return true;
    return false;
}

bool plainHttpAllowed(const QUrl &server)
{
    if (server.scheme() != QLatin1String("http"))
        return true;
    QSettings settings;
    settings.beginGroup(QLatin1String(kPlainHttpGroup));
    // An origin contains slashes, which QSettings takes as group separators, hence the encoded
    // key. A missing entry reads as false.
    return settings.value(urlOrigin(server).toUtf8().toBase64(QByteArray::Base64UrlEncoding)).toBool();
}

void allowPlainHttp(const QUrl &server)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kPlainHttpGroup));
    settings.setValue(urlOrigin(server).toUtf8().toBase64(QByteArray::Base64UrlEncoding), true);
}
