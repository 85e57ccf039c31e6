// Functions described once and called typed, the client's mirror of
// typed-marshal.h. A description
//   constexpr drovrpc::Function<int(const char *, int)> set_limit{"set_limit", "service"};
// names the function, its service, its result and its arguments. Callers use
//   set_limit.call(client, &error, "upload", 1024);
// which does not compile unless every argument has its declared type; the
// server registers the function that does the work with
//   drovrpc_serve(set_limit, handler);
// which does not compile unless the handler is int handler(const char *,
// int, GError **).
//
// Results: int, char * (a new text or NULL), json_t * (a new value or NULL),
// T * for a record class T (a new object or NULL) and List<T> (a GList of new
// T objects; NULL when empty). Arguments: int, gint64 and const char *
// (NULL is sent as null).
#pragma once

#include "drovrpc/client.h"
#include "drovrpc/record-type.h"
#include "drovrpc/typed-marshal.h"

#include <cstddef>
#include <type_traits>

namespace drovrpc {

// Result marker: a list of records of class T.
template <typename T> struct List;

namespace detail {

// An argument type on the wire, and what a caller may pass for it: the
// type itself, no conversion that could lose or reinterpret a value.
template <typename A> struct WireArg;
template <> struct WireArg<int> {
    template <typename T> static constexpr bool accepts = std::is_same_v<T, int>;
    static DrovrpcArg make(int v) { return {"int", v, nullptr}; }
};
template <> struct WireArg<gint64> {
    template <typename T>
    static constexpr bool accepts = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                    sizeof(T) <= sizeof(gint64) &&
                                    (std::is_signed_v<T> || sizeof(T) < sizeof(gint64));
    static DrovrpcArg make(gint64 v) { return {"int64", v, nullptr}; }
};
template <> struct WireArg<const char *> {
    template <typename T>
    static constexpr bool accepts = std::is_same_v<T, const char *> || std::is_same_v<T, char *> ||
                                    std::is_same_v<T, std::nullptr_t>;
    static DrovrpcArg make(const char *v) { return {"string", 0, v}; }
};

// How a result comes back to the caller and what the server's handler returns.
template <typename R> struct Result;
template <> struct Result<int> {
    using Value = int;
    static int call(DrovrpcClient *c, const char *f, GError **e, int n, const DrovrpcArg *a)
    {
        return drovrpc_client_callv__int(c, f, e, n, a);
    }
};
template <> struct Result<char *> {
    using Value = char *;
    static char *call(DrovrpcClient *c, const char *f, GError **e, int n, const DrovrpcArg *a)
    {
        return drovrpc_client_callv__string(c, f, e, n, a);
    }
};
template <> struct Result<json_t *> {
    using Value = json_t *;
    static json_t *call(DrovrpcClient *c, const char *f, GError **e, int n, const DrovrpcArg *a)
    {
        return drovrpc_client_callv__json(c, f, e, n, a);
    }
};
template <IsRecord T> struct Result<T *> {
    using Value = T *;
    static T *call(DrovrpcClient *c, const char *f, GError **e, int n, const DrovrpcArg *a)
    {
        return (T *)drovrpc_client_callv__object(c, f, Record<T>::type(), e, n, a);
    }
};
template <IsRecord T> struct Result<List<T>> {
    using Value = GList *;
    static GList *call(DrovrpcClient *c, const char *f, GError **e, int n, const DrovrpcArg *a)
    {
        return drovrpc_client_callv__objlist(c, f, Record<T>::type(), e, n, a);
    }
};

} // namespace detail

// What a call with result R gives back: int, a text, JSON, a record or a
// GList of records.
template <typename R> using CallValue = typename detail::Result<R>::Value;

template <typename Signature> struct Function;

template <typename R, typename... A> struct Function<R(A...)> {
    const char *name;
    const char *service;

    using Value = CallValue<R>;
    // What the server registers for it.
    using Handler = Value (*)(A..., GError **);

    template <typename... T>
        requires(sizeof...(T) == sizeof...(A) &&
                 (detail::WireArg<A>::template accepts<std::decay_t<T>> && ...))
    Value call(DrovrpcClient *client, GError **error, T &&...args) const
    {
        // One spare element: a function without arguments still gets an array.
        const DrovrpcArg argv[] = {detail::WireArg<A>::make(args)..., {}};
        return detail::Result<R>::call(client, name, error, (int)sizeof...(A), argv);
    }
};

} // namespace drovrpc

// Serves `function` with `handler` on the function's own service.
template <typename R, typename... A>
int drovrpc_serve(const drovrpc::Function<R(A...)> &function,
                  typename drovrpc::Function<R(A...)>::Handler handler)
{
    return drovrpc_register_typed_function(function.service, handler, function.name);
}
