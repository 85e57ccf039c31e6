#pragma once
// Typed daemon calls for the RPC client's sources: method arguments go out
// as the function's declared types (lib/rpc-contract.h), and the reply is
// held, with its error, until the method has read it.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstring>
#include <type_traits>

#include <glib-object.h>
#include <jansson.h>

#include "client/daemon-link/rpc-client.h"
#include "lib/rpc-contract.h"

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

// A method argument as a call sends it: a text as UTF-8 (a null text as
// null), an int or a C text as it is. Nothing else converts: a bool or a
// URL is turned into what the daemon expects by the method itself.
template <typename T> struct CallArg;
template <> struct CallArg<QString> : Utf8Arg {
    explicit CallArg(const QString &text) : Utf8Arg(text) {}
};
template <> struct CallArg<int> {
    explicit CallArg(int v) : value(v) {}
    int get() const { return value; }
    int value;
};
template <> struct CallArg<const char *> {
    explicit CallArg(const char *v) : value(v) {}
    const char *get() const { return value; }
    const char *value;
};

inline QString unknownErrorText()
{
    return QCoreApplication::translate("DrovikRpcClient", "Unknown error");
}

namespace rpc_reply_detail {
inline void release(int) {}
inline void release(char *text) { g_free(text); }
inline void release(json_t *json) { json_decref(json); }
inline void release(GList *records) { g_list_free_full(records, g_object_unref); }
template <drovrpc::IsRecord T> void release(T *record)
{
    if (record)
        g_object_unref(record);
}

template <typename R> struct ListOf;
template <typename T> struct ListOf<drovrpc::List<T>> {
    using Record = T;
};
} // namespace rpc_reply_detail

// The reply of one call of a function with result R: its value (owned
// here) and its error. A reply without a call (no connection) holds no
// error and the failure value (-1 or none).
template <typename R> class RpcReply
{
public:
    using Value = drovrpc::CallValue<R>;

    RpcReply() = default;
    RpcReply(Value value, GError *error) : mCalled(true), mValue(value), mError(error) {}
    RpcReply(const RpcReply &) = delete;
    RpcReply &operator=(const RpcReply &) = delete;
    ~RpcReply()
    {
        rpc_reply_detail::release(mValue);
        g_clear_error(&mError);
    }

    bool called() const { return mCalled; }
    bool ok() const { return mCalled && !mError; }
    const GError *error() const { return mError; }
    Value value() const { return mValue; }
    // The value, which the caller then releases.
    Value take()
    {
        Value value = mValue;
        mValue = Value();
        return value;
    }
    // A text result decoded; none stays a null text.
    QString text() const
        requires std::is_same_v<Value, char *>
    {
        return QString::fromUtf8(mValue);
    }
    // The records of a list result, in reply order.
    template <typename F> void forEachRecord(F f) const
    {
        using Record = typename rpc_reply_detail::ListOf<R>::Record;
        for (GList *p = mValue; p; p = p->next)
            f(static_cast<Record *>(p->data));
    }
    int count() const
        requires std::is_same_v<Value, GList *>
    {
        return static_cast<int>(g_list_length(mValue));
    }

    // The error's message, or "Unknown error" when the daemon gave none or
    // no call was made, into errorText when given.
    void errorTextTo(QString *errorText) const
    {
        if (errorText)
            *errorText = mError && mError->message ? QString::fromUtf8(mError->message)
                                                   : unknownErrorText();
    }
    // qWarning(format, message) when an error came back.
    void warnOnError(const char *format) const
    {
        if (mError)
            qWarning(format, mError->message ? mError->message : "");
    }

private:
    bool mCalled = false;
    Value mValue = failureValue();
    GError *mError = nullptr;

    static Value failureValue()
    {
        if constexpr (std::is_same_v<Value, int>)
            return -1;
        else
            return nullptr;
    }
};

template <typename R, typename... A, typename... Args>
RpcReply<R> DrovikRpcClient::call(const drovrpc::Function<R(A...)> &function,
                                  const Args &...args)
{
    DrovrpcClient *client =
        strcmp(function.service, DROVIK_THREADED_RPC_SERVICE) == 0 ? mThreadedClient : mClient;
    if (!client)
        return {};
    GError *error = nullptr;
    auto value = function.call(client, &error, CallArg<std::decay_t<const Args>>(args).get()...);
    return {value, error};
}
