/*
 * Builds request URLs and form bodies, and compares the origins of URLs. Query strings and form
 * bodies share one encoder, so a value is escaped the same way in both; the parameters come in the
 * hash's order, which is not fixed.
 */
#include "client/utils/url-helpers.h"

#include <QUrlQuery>

namespace {

// Every character but the unreserved ones is encoded, so "&", "=", "+" and
// blanks inside a value cannot split or change the parameters.
QUrlQuery encodedQuery(const QHash<QString, QString> &params)
{
    QUrlQuery query;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    }
    return query;
}

} // namespace

QUrl urlJoin(const QUrl &base, const QString &path)
{
    QString text = base.toString();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    qsizetype skip = 0;
    // Drops all leading slashes of the path: "x/" and "//y" give "x/y".
    while (skip < path.size() && path[skip] == QLatin1Char('/'))
        ++skip;
    return QUrl(text + path.mid(skip), QUrl::TolerantMode);
}

QUrl includeQueryParams(const QUrl &url, const QHash<QString, QString> &params)
{
    QUrl result(url);
    result.setQuery(encodedQuery(params));
    return result;
}

QByteArray buildFormData(const QHash<QString, QString> &params)
{
    return encodedQuery(params).query(QUrl::FullyEncoded).toUtf8();
}

QString urlOrigin(const QUrl &url)
{
    // Without a port of its own, an https URL gets 443 and any other scheme 80.
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme().toLower(), url.host(QUrl::FullyDecoded).toLower())
        .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Two empty URLs would both give "://:80" and match, so validity is tested first.
    return a.isValid() && b.isValid() && urlOrigin(a) == urlOrigin(b);
}
