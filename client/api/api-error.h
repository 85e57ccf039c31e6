#pragma once
// The failure of a server API request: no answer from the network, a TLS
// failure, or an HTTP error status (which also stands for an answer that is
// not the JSON a request expects).
#include <QList>
#include <QMetaType>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

class ApiError
{
public:
    enum ErrorType {
        NOT_AN_ERROR = 0,
        NETWORK_ERROR = 1,
        SSL_ERROR = 2,
        HTTP_ERROR = 3,
    };

    ApiError() = default;

    static ApiError fromNetworkError(QNetworkReply::NetworkError error, const QString &errorString);
    static ApiError fromSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    static ApiError fromHttpError(int code);
    // A reply whose body is not the expected JSON: HTTP 500.
    static ApiError fromJsonError();

    ErrorType type() const { return mType; }
    int httpErrorCode() const { return mHttpErrorCode; }
    QNetworkReply::NetworkError networkError() const { return mNetworkError; }
    const QString &networkErrorString() const { return mNetworkErrorString; }
    // Not owned and never dereferenced.
    QNetworkReply *sslReply() const { return mSslReply; }
    const QList<QSslError> &sslErrors() const { return mSslErrors; }

    // The text shown to the user.
    QString toString() const;

    bool operator==(const ApiError &other) const;
    bool operator!=(const ApiError &other) const { return !(*this == other); }

private:
    ErrorType mType = NOT_AN_ERROR;
    int mHttpErrorCode = 0;
    QNetworkReply::NetworkError mNetworkError = QNetworkReply::NoError;
    QString mNetworkErrorString;
    QNetworkReply *mSslReply = nullptr;
    QList<QSslError> mSslErrors;
};

Q_DECLARE_METATYPE(ApiError)
