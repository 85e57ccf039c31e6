// Marshals written once for every signature: a function of the form
//   R fn(A1, A2, ..., GError **error)
// with arguments int, gint64 or const char * and a result int, char *,
// GObject * (or a record class's pointer, see record-type.h), GList * or
// json_t * is registered with
//   drovrpc_register_typed_function(service, fn, "name");
// which registers the function with the marshal of its own type (one
// signature's functions may return different record types). The
// registry lets only requests whose arguments fit the signature reach a
// marshal. Functions described in typed-call.h are served with drovrpc_serve.
#pragma once

#include "drovrpc/marshal.h"
#include "drovrpc/record-type.h"
#include "drovrpc/registry.h"

#include <tuple>

namespace drovrpc_detail {

template <typename T> struct Arg;
template <> struct Arg<int> {
    static constexpr const char *kind = "int";
    static int read(json_t *p, size_t &i, GError **) { return drovrpc_param_int(p, ++i); }
};
template <> struct Arg<gint64> {
    static constexpr const char *kind = "int64";
    static gint64 read(json_t *p, size_t &i, GError **) { return drovrpc_param_int64(p, ++i); }
};
template <> struct Arg<const char *> {
    static constexpr const char *kind = "string";
    static const char *read(json_t *p, size_t &i, GError **) { return drovrpc_param_string(p, ++i); }
};
// The trailing error out-parameter: not an argument on the wire.
template <> struct Arg<GError **> {
    static constexpr const char *kind = nullptr;
    static GError **read(json_t *, size_t &, GError **error) { return error; }
};

template <typename T> struct Ret;
template <> struct Ret<int> {
    static constexpr const char *kind = "int";
    static void set(json_t *o, int v) { drovrpc_set_int_to_ret_object(o, v); }
};
template <> struct Ret<char *> {
    static constexpr const char *kind = "string";
    static void set(json_t *o, char *v) { drovrpc_set_string_to_ret_object(o, v); }
};
template <> struct Ret<GObject *> {
    static constexpr const char *kind = "object";
    static void set(json_t *o, GObject *v) { drovrpc_set_object_to_ret_object(o, v); }
};
template <typename T>
    requires drovrpc::IsRecord<T>
struct Ret<T *> {
    static constexpr const char *kind = "object";
    static void set(json_t *o, T *v) { drovrpc_set_object_to_ret_object(o, v); }
};
template <> struct Ret<GList *> {
    static constexpr const char *kind = "objlist";
    static void set(json_t *o, GList *v) { drovrpc_set_objlist_to_ret_object(o, v); }
};
template <> struct Ret<json_t *> {
    static constexpr const char *kind = "json";
    static void set(json_t *o, json_t *v) { drovrpc_set_json_to_ret_object(o, v); }
};

} // namespace drovrpc_detail

template <typename R, typename... P> const char *drovrpc_typed_signature()
{
    const char *all[] = {drovrpc_detail::Arg<P>::kind..., nullptr};
    const char *kinds[sizeof all / sizeof all[0]] = {};
    int n = 0;
    for (const char *k : all)
        if (k)
            kinds[n++] = k;
    return drovrpc_compute_signature_v(drovrpc_detail::Ret<R>::kind, n, kinds);
}

template <typename R, typename... P>
char *drovrpc_typed_marshal(void *func, json_t *params, gsize *ret_len)
{
    auto fn = reinterpret_cast<R (*)(P...)>(func);
    GError *error = NULL;
    size_t i = 0;
    // Braced initialisation reads the arguments left to right.
    std::tuple<P...> args{drovrpc_detail::Arg<P>::read(params, i, &error)...};
    R ret = std::apply(fn, args);
    json_t *object = json_object();
    drovrpc_detail::Ret<R>::set(object, ret);
    return drovrpc_marshal_set_ret_common(object, ret_len, error);
}

template <typename R, typename... P>
int drovrpc_register_typed_function(const char *service, R (*func)(P...), const char *fname)
{
    return drovrpc_server_register_function_marshal(service, (void *)func, fname,
                                                    drovrpc_typed_signature<R, P...>(),
                                                    drovrpc_typed_marshal<R, P...>);
}
