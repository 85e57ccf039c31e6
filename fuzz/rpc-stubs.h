// Stand-ins for the daemon's RPC handlers, one per declared function, made
// from its declaration: each reads every argument it gets (so a bad pointer
// shows under the sanitizers) and returns a result of the declared kind.
#pragma once

#include <jansson.h>
#include <string.h>

#include <type_traits>

#include "lib/rpc-contract.h"

namespace rpc_stubs {

inline gint64 touch(int v) { return v; }
inline gint64 touch(gint64 v) { return v; }
inline gint64 touch(const char *text) { return text ? (gint64)strlen(text) : -1; }

template <typename R> struct Make;
template <> struct Make<int> {
    static int from(gint64 sum, const char *) { return (int)(sum & 0xffff); }
};
template <> struct Make<char *> {
    static char *from(gint64, const char *text) { return g_strdup(text); }
};
template <> struct Make<json_t *> {
    static json_t *from(gint64 sum, const char *text)
    {
        return text ? json_pack("{s:s, s:I}", "type", text, "content", (json_int_t)sum) : NULL;
    }
};
template <drovrpc::IsRecord T> struct Make<T *> {
    // Text arguments land in the record's string properties ("id" of a
    // library keeps at most 36 characters).
    static T *from(gint64, const char *text)
    {
        GObject *object = (GObject *)g_object_new(drovrpc::Record<T>::type(), NULL);
        guint n = 0;
        GParamSpec **pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n);
        for (guint i = 0; i < n && text; i++)
            if (pspecs[i]->value_type == G_TYPE_STRING)
                g_object_set(object, pspecs[i]->name, text, NULL);
        g_free(pspecs);
        return (T *)object;
    }
};
template <drovrpc::IsRecord T> struct Make<drovrpc::List<T>> {
    static GList *from(gint64 sum, const char *text)
    {
        GList *list = NULL;
        for (gint64 i = 0; i < (sum & 3); i++)
            list = g_list_prepend(list, Make<T *>::from(sum, text));
        return list;
    }
};

template <typename Function> struct Stub;
template <typename R, typename... A> struct Stub<drovrpc::Function<R(A...)>> {
    static drovrpc::CallValue<R> handler(A... args, GError **error)
    {
        const gint64 sum = (0 + ... + touch(args));
        const char *text = nullptr;
        ((text = text ? text : first_text(args)), ...);
        // Odd sums fail, so that error replies are made too.
        if (sum & 1) {
            g_set_error(error, g_quark_from_static_string("drovik"), 503, "refused %s",
                        text ? text : "(none)");
        }
        return Make<R>::from(sum, text);
    }

private:
    static const char *first_text(const char *text) { return text; }
    static const char *first_text(gint64) { return nullptr; }
};

// Serves every declared function of the daemon with its stub.
inline void serve_all(void)
{
    drovrpc_server_init(NULL);
    drovrpc_create_service(DROVIK_RPC_SERVICE);
    drovrpc_create_service(DROVIK_THREADED_RPC_SERVICE);
#define RPC_STUB_SERVE(id, ...)                                                                    \
    drovrpc_serve(drovik_rpc::id, Stub<std::remove_cvref_t<decltype(drovik_rpc::id)>>::handler);
    DROVIK_RPC_FUNCTIONS(RPC_STUB_SERVE)
#undef RPC_STUB_SERVE
}

} // namespace rpc_stubs
