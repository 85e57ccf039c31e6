/*
 * Holds one API request until send(), then hands it to a DrovikApiClient of its own and turns the
 * client's signals into the request's. The setters store parameters and the body here or pass
 * options on to the client, so they belong before send(). A good reply goes to the subclass's
 * requestSuccess; network and HTTP errors end in failed, as do the parse helpers that subclasses
 * call.
 */
#include "client/api/api-request.h"

#include "client/api/api-client.h"
#include "client/api/api-log.h"
#include "client/utils/url-helpers.h"

DrovikApiRequest::DrovikApiRequest(const QUrl &url, Method method, const QString &token)
    : mUrl(url), mMethod(method), mToken(token), mApiClient(new DrovikApiClient)
{
}

DrovikApiRequest::~DrovikApiRequest()
{
    // The client may be in the middle of emitting to a handler that deletes this request, so it is
    // cut off first and freed later by the event loop.
    if (mApiClient) {
        mApiClient->disconnect(this);
        mApiClient->deleteLater();
        mApiClient = nullptr;
    }
}

void DrovikApiRequest::setUrlParam(const QString &name, const QString &value)
{
    mUrlParams.insert(name, value);
}

void DrovikApiRequest::setFormParam(const QString &name, const QString &value)
{
    // The warning does not stop the call: the value is stored, but send() builds form data only
    // for POST and PUT.
    if (mMethod != METHOD_POST && mMethod != METHOD_PUT)
        qWarning("warning: calling setFormParam on a request with method %d\n", int(mMethod));
    mFormParams.insert(name, value);
}

void DrovikApiRequest::setRequestBody(const QByteArray &body)
{
    // DELETE passes without a warning because send() hands mBody to deleteResource.
    if (mMethod == METHOD_GET)
        qWarning("warning: calling setRequestBody on a request with method %d\n", int(mMethod));
    mBody = body;
}

void DrovikApiRequest::setHeader(const QString &name, const QString &value)
{
    mApiClient->setHeader(name, value);
}

void DrovikApiRequest::setUseCache(bool useCache)
{
    mApiClient->setUseCache(useCache);
}

void DrovikApiRequest::setReadAsItArrives(bool on)
{
    mApiClient->setReadAsItArrives(on);
}

QList<QByteArray> DrovikApiRequest::takeBody()
{
    return mApiClient ? mApiClient->takeBody() : QList<QByteArray>();
}

QNetworkReply *DrovikApiRequest::reply() const
{
    return mApiClient ? mApiClient->reply() : nullptr;
}

QByteArray DrovikApiRequest::errorResponseBody() const
{
    return mApiClient ? mApiClient->errorResponseBody() : QByteArray();
}

void DrovikApiRequest::send()
{
    if (!mToken.isEmpty())
        mApiClient->setToken(mToken);
    if (!mUrlParams.isEmpty())
        mUrl = includeQueryParams(mUrl, mUrlParams);

    // Logs name the method and path; parameters and bodies may hold
    // passwords and tokens and are never written out.
    switch (mMethod) {
    case METHOD_GET:
        qDebug("api GET %s", qUtf8Printable(apiLogUrl(mUrl)));
        mApiClient->get(mUrl);
        break;
    case METHOD_DELETE:
        qDebug("api DELETE %s", qUtf8Printable(apiLogUrl(mUrl)));
        mApiClient->deleteResource(mUrl, mBody);
        break;
    case METHOD_POST:
    case METHOD_PUT: {
        // A raw body wins over form parameters; they are encoded only when it is empty.
        const QByteArray body = mBody.isEmpty() ? buildFormData(mFormParams) : mBody;
        qDebug("api %s %s", mMethod == METHOD_PUT ? "PUT" : "POST", qUtf8Printable(apiLogUrl(mUrl)));
        mApiClient->post(mUrl, body, mMethod == METHOD_PUT);
        break;
    }
    default:
        qWarning("unknown method %d\n", int(mMethod));
        return;
    }
    mBody.clear();
    // UniqueConnection keeps a second send() from running each handler twice.
    connect(mApiClient, &DrovikApiClient::requestSuccess, this, &DrovikApiRequest::requestSuccess,
            Qt::UniqueConnection);
    connect(mApiClient, &DrovikApiClient::networkError, this, &DrovikApiRequest::onNetworkError,
            Qt::UniqueConnection);
    connect(mApiClient, &DrovikApiClient::requestFailed, this, &DrovikApiRequest::onHttpError,
            Qt::UniqueConnection);
}

void DrovikApiRequest::onNetworkError(QNetworkReply::NetworkError error, const QString &errorString)
{
    emit failed(ApiError::fromNetworkError(error, errorString));
}

void DrovikApiRequest::onHttpError(int code, const QByteArray &content)
{
    emit failed(ApiError::fromHttpError(code), content);
}

json_t *DrovikApiRequest::parseJSON(QNetworkReply &reply, json_error_t *error)
{
    // readAll consumes the reply, so it can be parsed only once. With flags 0 Jansson accepts only
    // an object or an array at the top level; an empty body gives nullptr.
    const QByteArray body = reply.readAll();
    return json_loadb(body.constData(), size_t(body.size()), 0, error);
}

void DrovikApiRequest::failParse(const char *what, const json_error_t &error)
{
    qWarning("%sfailed to parse json:%s\n", what, error.text);
    failJson();
}

QString pathWithSegment(const char *format, const QString &segment)
{
    // With "a/b" the format "x/%1/" gives "x/a%2Fb/". A further arg() would take the %2 for a
    // place marker.
    return QString::fromLatin1(format).arg(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
}
