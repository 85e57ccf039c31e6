#pragma once
// Small pieces shared by the RPC client's sources: UTF-8 arguments that keep
// a null text null, reply texts, and error texts.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <glib.h>

// Holds the UTF-8 bytes for the duration of a call.
class Utf8Arg
{
public:
    explicit Utf8Arg(const QString &text) : mNull(text.isNull()), mBytes(text.toUtf8()) {}
    const char *get() const { return mNull ? nullptr : mBytes.constData(); }

private:
    bool mNull;
    QByteArray mBytes;
};

// Decodes and frees a reply text; a null reply stays a null text.
inline QString takeText(char *text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

inline QString unknownErrorText()
{
    return QCoreApplication::translate("DrovikRpcClient", "Unknown error");
}

// Copies the error's message (or "Unknown error") into errorText when given.
inline void setErrorText(QString *errorText, const GError *error)
{
    if (errorText)
        *errorText = error && error->message ? QString::fromUtf8(error->message) : unknownErrorText();
}
