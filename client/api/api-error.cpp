/*
 * Builds, words and compares API failures. Each factory sets the type and only the fields that
 * belong to it; the others keep their defaults, so toString and the comparison look at the type
 * first and then at its own fields.
 */
#include "client/api/api-error.h"

#include <QCoreApplication>

ApiError ApiError::fromNetworkError(QNetworkReply::NetworkError error, const QString &errorString)
{
    ApiError e;
    e.mType = NETWORK_ERROR;
    e.mNetworkError = error;
    e.mNetworkErrorString = errorString;
    return e;
}

// Only the pointer is stored; the reply stays with its owner.
ApiError ApiError::fromSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    ApiError e;
    e.mType = SSL_ERROR;
    e.mSslReply = reply;
    e.mSslErrors = errors;
    return e;
}

ApiError ApiError::fromHttpError(int code)
{
    ApiError e;
    e.mType = HTTP_ERROR;
    e.mHttpErrorCode = code;
    return e;
}

// Shares status 500 with a server's own 500: the two compare equal and show the same text.
ApiError ApiError::fromJsonError()
{
    return fromHttpError(500);
}

QString ApiError::toString() const
{
    auto tr = [](const char *text) { return QCoreApplication::translate("QObject", text); };
    switch (mType) {
    case NETWORK_ERROR:
        return tr("Network Error: %1").arg(mNetworkErrorString);
    case SSL_ERROR:
        return tr("SSL Error");
    case HTTP_ERROR:
        if (mHttpErrorCode == 403)
            return tr("Permission denied");
        if (mHttpErrorCode == 443)
            return tr("The storage quota has been used up");
        if (mHttpErrorCode == 500)
            return tr("Parse json Error");
        return tr("The server answered with error %1").arg(mHttpErrorCode);
    case NOT_AN_ERROR:
        break;
    }
    return QString();
}

// The network error text and the SSL reply pointer are left out, so two failures with the same
// code but different wording are equal.
bool ApiError::operator==(const ApiError &other) const
{
    if (mType != other.mType)
        return false;
    switch (mType) {
    case NETWORK_ERROR:
        return mNetworkError == other.mNetworkError;
    case SSL_ERROR:
        return mSslErrors == other.mSslErrors;
    case HTTP_ERROR:
        return mHttpErrorCode == other.mHttpErrorCode;
    case NOT_AN_ERROR:
        break;
    }
    return true;
}
