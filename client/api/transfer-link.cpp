#include "client/api/transfer-link.h"

namespace {

bool isWeb(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

bool isAllowedTransferLink(const QUrl &link, const QUrl &serverUrl)
{
    if (!isWeb(link))
        return false;
    return link.scheme() == QLatin1String("https") || serverUrl.scheme() == QLatin1String("http");
}

bool isAllowedTransferRedirect(const QUrl &from, const QUrl &to)
{
    if (!isWeb(to))
        return false;
    return to.scheme() == QLatin1String("https") || from.scheme() == QLatin1String("http");
}

QString transferLogUrl(const QUrl &url)
{
    QUrl shown;
    shown.setScheme(url.scheme());
    shown.setHost(url.host());
    shown.setPort(url.port());
    return shown.toString() + QStringLiteral("/...");
}
