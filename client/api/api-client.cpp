/*
 * Runs one request through the shared network manager until it ends in a success, failure or
 * network-error signal. Each public verb records the origin and calls start, which sends the
 * request and connects the reply; httpRequestFinished then decides whether to ask about a
 * certificate, retry, follow a redirect or report the outcome. Retries, redirects and accepted
 * certificates go back through start with the same verb and body. The redirect count and the
 * dropped-credentials flag last as long as the object, so a new exchange needs a new client.
 */
#include "client/api/api-client.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

#include "client/api/api-hooks.h"
#include "client/api/api-log.h"
#include "client/api/api-network.h"
#include "client/api/tls-trust.h"
#include "client/utils/cert-helpers.h"
#include "client/utils/url-helpers.h"
#include "zelvora-version.h"

namespace {

constexpr int kMaxRedirects = 4;
// Limits the whole header value: "Token " takes 6 bytes, which leaves 1017 for the token itself.
constexpr int kMaxAuthorizationBytes = 1023;

// Empty when the URL has no "p" parameter.
QString fileParam(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded);
}

} // namespace

DrovikApiClient::DrovikApiClient(QObject *parent) : QObject(parent)
{
    ApiNetwork::manager();
}

// The reply is a child and is deleted after this body, so its signals are cut first. A finished
// reply was already counted off; a running one must be counted off here, or a retired manager
// would wait for it forever.
DrovikApiClient::~DrovikApiClient()
{
    if (mReply) {
        mReply->disconnect(this);
        if (mReply->isRunning())
            endReply();
    }
}

void DrovikApiClient::resetNetworkAccessManager()
{
    ApiNetwork::reset();
}

void DrovikApiClient::get(const QUrl &url)
{
    mOrigin = url;
    start(Verb::Get, url);
}

void DrovikApiClient::post(const QUrl &url, const QByteArray &body, bool isPut)
{
    mOrigin = url;
    mBody = body;
    start(isPut ? Verb::Put : Verb::Post, url);
}

void DrovikApiClient::deleteResource(const QUrl &url, const QByteArray &body)
{
    mOrigin = url;
    mBody = body;
    start(Verb::Delete, url);
}

// The client version is set last, so an extra header of the same name cannot replace it.
QNetworkRequest DrovikApiClient::prepareRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // With caching off, the cache is neither read nor written.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         mUseCache ? QNetworkRequest::PreferNetwork : QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, mUseCache);
    if (!mToken.isEmpty() && !mCredentialsDropped)
        request.setRawHeader("Authorization", ("Token " + mToken.toUtf8()).left(kMaxAuthorizationBytes));
    for (auto it = mHeaders.cbegin(); it != mHeaders.cend(); ++it) {
        // Once the exchange left its origin only the content type goes on.
        if (mCredentialsDropped && it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) != 0)
            continue;
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    request.setRawHeader("X-Drovik-Client-Version", ZELVORA_PROTOCOL_CLIENT_VERSION);
    return request;
}

void DrovikApiClient::start(Verb verb, const QUrl &url)
{
    mVerb = verb;
    if (mReply) {
        // start may be running inside the old reply's own finished signal, so the reply is deleted
        // later and not at once. Disconnecting it keeps late signals out of the new attempt.
        mReply->disconnect(this);
        mReply->deleteLater();
    }
    QNetworkAccessManager *manager = ApiNetwork::manager();
    QNetworkRequest request = prepareRequest(url);
    const bool hasContentType = std::any_of(mHeaders.keyBegin(), mHeaders.keyEnd(), [](const QString &name) {
        return name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
    });
    // An explicit content type wins, in whatever letter case its name was given.
    if ((verb == Verb::Post || verb == Verb::Put) && !hasContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    QNetworkReply *reply = nullptr;
    switch (verb) {
    case Verb::Get: reply = manager->get(request); break;
    case Verb::Post: reply = manager->post(request, mBody); break;
    case Verb::Put: reply = manager->put(request, mBody); break;
    // The manager's own deleteResource takes no body, hence the custom verb.
    case Verb::Delete: reply = manager->sendCustomRequest(request, "DELETE", mBody); break;
    }
    // The manager would otherwise own the reply and delete it along with itself.
    reply->setParent(this);
    mReply = reply;
    // Pieces of a redirect's or failed attempt's body must not end up in the next answer.
    mArrived.clear();
    if (mReadAsItArrives)
        connect(reply, &QIODevice::readyRead, this, &DrovikApiClient::takeArrivedData);
    mReplyManager = manager;
    ApiNetwork::replyStarted(manager);
    // A resend often uses the same manager; the unique connection keeps doAbort from being
    // connected twice.
    connect(manager, &QObject::destroyed, this, &DrovikApiClient::doAbort, Qt::UniqueConnection);
    connect(reply, &QNetworkReply::finished, this, &DrovikApiClient::httpRequestFinished);
    connect(reply, &QNetworkReply::sslErrors, this, &DrovikApiClient::onSslErrors);
}

void DrovikApiClient::takeArrivedData()
{
    if (!mReply || sender() != mReply)
        return;
    const qint64 available = mReply->bytesAvailable();
    if (available > 0)
        mArrived.append(mReply->read(available));
}

// Hands over the stored pieces and whatever is still in the reply, then leaves the store empty, so
// a second call does not repeat data.
QList<QByteArray> DrovikApiClient::takeBody()
{
    if (mReply) {
        const qint64 available = mReply->bytesAvailable();
        if (available > 0)
            mArrived.append(mReply->read(available));
    }
    return std::exchange(mArrived, {});
}

// Clearing mReplyManager makes a second call harmless: each reply is counted off once. The pointer
// is also null if the manager has been destroyed.
void DrovikApiClient::endReply()
{
    if (mReplyManager)
        ApiNetwork::replyEnded(mReplyManager);
    mReplyManager = nullptr;
}

void DrovikApiClient::httpRequestFinished()
{
    QNetworkReply *reply = mReply;
    if (!reply || sender() != reply)
        return;
    // Must come first: the branches below may start a new reply, which overwrites mReplyManager.
    endReply();
    // A refused handshake also ends with status 0 and an error, so this test must precede the
    // network-error branch.
    if (mAwaitingTrust) {
        mAwaitingTrust = false;
        askTrust();
        return;
    }
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code == 0 && reply->error() != QNetworkReply::NoError) {
        if (apiHooks().network->shouldRetry(reply->error())) {
            qWarning("[api] network proxy error, retrying\n");
            resendRequest(reply->url());
            return;
        }
        reportNetworkFailure();
        return;
    }
    apiHooks().network->serverAnswered(reply->url());
    if (handleHttpRedirect())
        return;
    // Redirect statuses that handleHttpRedirect left alone count as success here.
    if (code / 100 != 4 && code / 100 != 5) {
        emit requestSuccess(*reply);
        return;
    }
    QByteArray content;
    // For the events path the body stays unread in the reply, and the signal carries empty
    // content.
    if (!reply->url().path().contains(QLatin1String("/api2/events"))) {
        for (const QByteArray &piece : takeBody())
            content += piece;
        content += reply->readAll();
        mErrorBody = content;
    }
    // The body may echo what was sent; only its size is logged.
    qWarning("request failed for %s: status %d, %lld bytes", qUtf8Printable(apiLogUrl(reply->url())), code,
             static_cast<long long>(content.size()));
    emit requestFailed(code, content);
}

void DrovikApiClient::reportNetworkFailure()
{
    QNetworkReply *reply = mReply;
    apiHooks().network->serverUnreachable(reply->url(), reply->error());
    qWarning("[api] network error for %s: %s\n", qUtf8Printable(apiLogUrl(reply->url())),
             qUtf8Printable(reply->errorString()));
    emit networkError(reply->error(), reply->errorString());
}

// Returns true when the reply is dealt with, either by a resend or by a failure signal; false
// means that the caller should treat it as the final answer.
bool DrovikApiClient::handleHttpRedirect()
{
    QNetworkReply *reply = mReply;
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!location.isValid())
        return false;
    // Location may be relative: "c" on a reply from /a/b leads to /a/c.
    const QUrl target = reply->url().resolved(location.toUrl());

    static const QRegularExpression fileUrl(QStringLiteral("/api2/repos/[^/]+/file/"));
    // A POST on /a.txt that redirects to /b.txt points at the resulting file. Following it would
    // repeat the POST on that file, so the redirect itself is taken as the answer.
    if (mVerb == Verb::Post && fileUrl.match(target.path()).hasMatch()) {
        const QString from = fileParam(reply->url());
        const QString to = fileParam(target);
        if (!from.isEmpty() && !to.isEmpty() && from != to)
            return false;
    }
    // The scheme is compared with the latest hop: http may move to https, but https may not go
    // back.
    const bool secureBefore = reply->url().scheme() == QLatin1String("https");
    const bool allowedScheme = target.scheme() == QLatin1String("https") ||
                               (!secureBefore && target.scheme() == QLatin1String("http"));
    if (!allowedScheme) {
        qWarning("refusing redirect of %s to another scheme", qUtf8Printable(apiLogUrl(reply->url())));
        emit networkError(QNetworkReply::InsecureRedirectError, tr("Insecure redirect"));
        return true;
    }
    // The count is 0 to 3 for the four hops allowed; a fifth redirect is reported as status 500.
    if (mRedirectCount++ < kMaxRedirects) {
        // Compared with the first URL, not the previous hop. The flag is not cleared, so a
        // redirect back to the origin still goes without the token.
        if (!sameOrigin(target, mOrigin))
            mCredentialsDropped = true;
        resendRequest(target);
        return true;
    }
    qWarning("too many redirects for %s\n", qUtf8Printable(apiLogUrl(reply->url())));
    emit requestFailed(500, QByteArray());
    return true;
}

void DrovikApiClient::resendRequest(const QUrl &url)
{
    start(mVerb, url);
}

// Returning without ignoreSslErrors makes the handshake fail, and the reply then finishes with an
// error. The decision to ignore must therefore be made before this slot returns.
void DrovikApiClient::onSslErrors(const QList<QSslError> &errors)
{
    QNetworkReply *reply = mReply;
    if (!reply || sender() != reply || errors.isEmpty())
        return;
    const QSslConfiguration config = reply->sslConfiguration();
    QSslCertificate cert = config.peerCertificate();
    if (cert.isNull())
        cert = errors.first().certificate();
    if (cert.isNull()) {
        qWarning("the certificate for %s is null", qUtf8Printable(apiLogUrl(reply->url())));
        return;
    }
    if (!sslErrorsCoveredByTrust(errors, cert, config.peerCertificateChain())) {
        qWarning("certificate of %s refused: %s", qUtf8Printable(apiLogUrl(reply->url())),
                 qUtf8Printable(dumpSslErrors(errors)));
        return;
    }
    if (apiHooks().certTrust->isTrusted(reply->url(), cert)) {
        // Passing the list limits the exception to the errors just examined.
        reply->ignoreSslErrors(errors);
        return;
    }
    // Let the handshake fail and ask once the reply has finished: no question
    // runs inside the network stack, and one question serves every request
    // to that server.
    qDebug("\n= SslError =\n%s%s", qUtf8Printable(dumpSslErrors(errors)),
           qUtf8Printable(dumpCipher(config.sessionCipher())));
    mAwaitingTrust = true;
    mQuestionCert = cert;
    mQuestionErrors = dumpSslErrors(errors);
}

// The answer may come at once or much later, so mReply is checked again inside the callback.
// Acceptance sends the request anew to the URL that failed; refusal reports the handshake error as
// a network failure.
void DrovikApiClient::askTrust()
{
    apiHooks().certTrust->ask(mReply->url(), mQuestionCert, mQuestionErrors, this, [this](bool accepted) {
        if (!mReply)
            return;
        if (accepted)
            resendRequest(mReply->url());
        else
            reportNetworkFailure();
    });
}

// Aborting makes the reply emit finished, so the outcome still passes through httpRequestFinished.
void DrovikApiClient::doAbort()
{
    if (mReply && mReply->isRunning()) {
        qWarning("aborting api request %s on network error", qUtf8Printable(apiLogUrl(mReply->url())));
        mReply->abort();
    }
}
