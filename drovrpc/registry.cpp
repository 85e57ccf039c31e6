#include "drovrpc/registry.h"

#include "drovrpc/error.h"
#include "drovrpc/marshal.h"

#include <map>
#include <mutex>
#include <stdarg.h>
#include <string>

namespace {

struct RegisteredFunction {
    void *func;
    const char *signature; // interned
};

struct Registry {
    std::mutex lock;
    std::map<std::string, DrovrpcMarshalFunc> marshals;
    std::map<std::string, std::map<std::string, RegisteredFunction>> services;
};

Registry &registry()
{
    static Registry *r = new Registry; // lives until exit: server threads may still look up
    return *r;
}

} // namespace

void drovrpc_server_init(void (*register_marshals)(void))
{
    if (register_marshals)
        register_marshals();
}

const char *drovrpc_compute_signature_v(const char *ret_kind, int n_args, const char *const *kinds)
{
    std::string sig = std::string(ret_kind) + ":";
    for (int i = 0; i < n_args; i++) {
        if (i > 0)
            sig += ",";
        sig += kinds[i];
    }
    return g_intern_string(sig.c_str());
}

const char *drovrpc_compute_signature(const char *ret_kind, int n_args, ...)
{
    const char *kinds[64];
    if (n_args < 0 || n_args > (int)G_N_ELEMENTS(kinds)) {
        g_critical("drovrpc: %d arguments are not supported", n_args);
        return NULL;
    }
    va_list ap;
    va_start(ap, n_args);
    for (int i = 0; i < n_args; i++)
        kinds[i] = va_arg(ap, const char *);
    va_end(ap);
    return drovrpc_compute_signature_v(ret_kind, n_args, kinds);
}

int drovrpc_server_register_marshal(const char *signature, DrovrpcMarshalFunc marshal)
{
    if (!signature || !marshal) {
        g_warning("drovrpc: marshal registered without signature or function");
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.marshals[signature] = marshal;
    return 0;
}

int drovrpc_create_service(const char *service)
{
    if (!service) {
        g_warning("drovrpc: service without a name");
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.services[service]; // keeps an existing service as it is
    return 0;
}

int drovrpc_server_register_function(const char *service, void *func, const char *fname,
                                     const char *signature)
{
    if (!service || !func || !fname || !signature) {
        g_warning("drovrpc: incomplete registration of function %s", fname ? fname : "(null)");
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto svc = r.services.find(service);
    if (svc == r.services.end()) {
        g_warning("drovrpc: cannot register %s: no service %s", fname, service);
        return -1;
    }
    svc->second[fname] = RegisteredFunction{func, g_intern_string(signature)};
    return 0;
}

void drovrpc_server_final(void)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.marshals.clear();
    r.services.clear();
}

// Finds the function and its marshal; on failure fills code and message.
static bool lookup(const char *service, const char *fname, void **func,
                   DrovrpcMarshalFunc *marshal, int *code, std::string *message)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto svc = r.services.find(service);
    if (svc == r.services.end()) {
        *code = DROVRPC_ERR_NOT_FOUND;
        *message = std::string("Unknown service ") + service;
        return false;
    }
    auto fn = svc->second.find(fname);
    if (fn == svc->second.end()) {
        *code = DROVRPC_ERR_NOT_FOUND;
        *message = std::string("Unknown function ") + fname;
        return false;
    }
    auto m = r.marshals.find(fn->second.signature);
    if (m == r.marshals.end()) {
        *code = DROVRPC_ERR_INTERNAL;
        *message = std::string("No marshal for signature ") + fn->second.signature;
        return false;
    }
    *func = fn->second.func;
    *marshal = m->second;
    return true;
}

char *drovrpc_server_call_function(const char *request, gsize len, gsize *ret_len)
{
    json_error_t jerr;
    json_t *root = json_loadb(request, len, 0, &jerr);
    const char *service = json_string_value(json_object_get(root, "service"));
    json_t *params = json_object_get(root, "request");
    const char *fname = json_string_value(json_array_get(params, 0));
    if (!service || !json_is_array(params) || !fname) {
        json_decref(root);
        return drovrpc_marshal_error_reply(DROVRPC_ERR_BAD_REQUEST, "Bad request", ret_len);
    }

    void *func = NULL;
    DrovrpcMarshalFunc marshal = NULL;
    int code = 0;
    std::string message;
    char *reply = NULL;
    if (!lookup(service, fname, &func, &marshal, &code, &message)) {
        reply = drovrpc_marshal_error_reply(code, message.c_str(), ret_len);
    } else {
        reply = marshal(func, params, ret_len);
        if (!reply)
            reply = drovrpc_marshal_error_reply(DROVRPC_ERR_INTERNAL, "Marshal failed", ret_len);
    }
    json_decref(root);
    return reply;
}
