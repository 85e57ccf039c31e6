#pragma once
// The base of every server API request: URL, method, token, query and form
// parameters or a raw body, extra headers. The caller creates it with new,
// connects its success signal and failed, calls send once, and schedules it
// for deletion in whichever handler runs; a request never deletes itself.
#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <jansson.h>

#include "client/api/api-error.h"

class DrovikApiClient;

class DrovikApiRequest : public QObject
{
    Q_OBJECT
public:
    enum Method {
        METHOD_POST = 0,
        METHOD_GET = 1,
        METHOD_PUT = 2,
        METHOD_DELETE = 3,
    };

    DrovikApiRequest(const QUrl &url, Method method, const QString &token = QString());
    ~DrovikApiRequest() override;

    void setUrlParam(const QString &name, const QString &value);
    void setFormParam(const QString &name, const QString &value);
    void setRequestBody(const QByteArray &body);
    void setHeader(const QString &name, const QString &value);
    void setUseCache(bool useCache);

    virtual void send();

    const QUrl &url() const { return mUrl; }
    Method method() const { return mMethod; }
    QNetworkReply *reply() const;
    QByteArray errorResponseBody() const;

    // The reply body as JSON (the caller owns it), or nullptr with the
    // parser's error filled in.
    static json_t *parseJSON(QNetworkReply &reply, json_error_t *error);

signals:
    void failed(const ApiError &error, const QByteArray &content = QByteArray());

protected slots:
    virtual void requestSuccess(QNetworkReply &reply) = 0;
    void onNetworkError(QNetworkReply::NetworkError error, const QString &errorString);
    void onHttpError(int code, const QByteArray &content = QByteArray());

protected:
    // See DrovikApiClient::setReadAsItArrives; set before send.
    void setReadAsItArrives(bool on);
    QList<QByteArray> takeBody();
    // The common ending of a parse failure: the class's warning, then failed.
    void failParse(const char *what, const json_error_t &error);
    void failJson() { emit failed(ApiError::fromJsonError()); }

private:
    QUrl mUrl;
    QHash<QString, QString> mUrlParams;
    QHash<QString, QString> mFormParams;
    Method mMethod;
    QString mToken;
    QByteArray mBody;
    DrovikApiClient *mApiClient = nullptr;
};

// Owns a parsed JSON value for the length of a scope.
class JsonHolder
{
public:
    explicit JsonHolder(json_t *json) : mJson(json) {}
    ~JsonHolder() { json_decref(mJson); }
    JsonHolder(const JsonHolder &) = delete;
    JsonHolder &operator=(const JsonHolder &) = delete;
    json_t *get() const { return mJson; }
    explicit operator bool() const { return mJson != nullptr; }

private:
    json_t *mJson;
};

// A relative API path with a piece of server or user text put in as one
// fully percent-encoded path segment (a "/" in the text cannot add a level).
QString pathWithSegment(const char *format, const QString &segment);
