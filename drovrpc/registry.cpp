/*
 * Keeps a process-wide table of services, their functions and shared marshals, and turns one JSON
 * request text into one reply text. Registration parses a signature into argument kinds and stores
 * them with the function. A call then parses the request, copies the function's entry out of the
 * table, checks the arguments against those kinds and runs the marshal. One mutex guards the table
 * and is released before the function runs. A service must exist before functions are added to it,
 * while a signature's shared marshal is looked up at call time and may be registered later.
 */
#include "drovrpc/registry.h"

#include "drovrpc/error.h"
#include "drovrpc/marshal.h"

#include <map>
#include <mutex>
#include <stdarg.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

enum class ArgKind { Int, Int64, String };

struct RegisteredFunction {
    void *func;
    const char *signature; // interned
    std::vector<ArgKind> args;
    DrovrpcMarshalFunc marshal; // NULL: the signature's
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

// Joins the kinds with commas after the colon: "object" with "int64" and "string" gives
// "object:int64,string", and no arguments gives "object:", which parse_arg_kinds reads as an empty
// list.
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
    // The array holds 64 pointers, so a count outside 0 to 64 is refused before the varargs are
    // read. The caller then gets NULL, which function registration rejects in turn.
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
    // Registering a signature again replaces its marshal; functions without one of their own use
    // the new one from the next lookup.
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

// The argument kinds of a signature ("ret:int,string"); false for a kind
// that no client can send.
static bool parse_arg_kinds(const char *signature, std::vector<ArgKind> *kinds)
{
    const char *colon = strchr(signature, ':');
    if (!colon)
        return false;
    if (colon[1] == '\0')
        return true;
    char **parts = g_strsplit(colon + 1, ",", -1);
    bool ok = true;
    for (char **p = parts; *p && ok; p++) {
        // An unmatched part ends the loop, and so does an empty one: "int:int,,string" fails at
        // its second part. By then kinds holds the parts before it, so the caller must drop the
        // vector on false.
        if (strcmp(*p, "int") == 0)
            kinds->push_back(ArgKind::Int);
        else if (strcmp(*p, "int64") == 0)
            kinds->push_back(ArgKind::Int64);
        else if (strcmp(*p, "string") == 0)
            kinds->push_back(ArgKind::String);
        else
            ok = false;
    }
    g_strfreev(parts);
    return ok;
}

int drovrpc_server_register_function(const char *service, void *func, const char *fname,
                                     const char *signature)
{
    return drovrpc_server_register_function_marshal(service, func, fname, signature, NULL);
}

int drovrpc_server_register_function_marshal(const char *service, void *func, const char *fname,
                                             const char *signature, DrovrpcMarshalFunc marshal)
{
    if (!service || !func || !fname || !signature) {
        g_warning("drovrpc: incomplete registration of function %s", fname ? fname : "(null)");
        return -1;
    }
    std::vector<ArgKind> kinds;
    if (!parse_arg_kinds(signature, &kinds)) {
        g_warning("drovrpc: cannot register %s: bad signature %s", fname, signature);
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto svc = r.services.find(service);
    if (svc == r.services.end()) {
        g_warning("drovrpc: cannot register %s: no service %s", fname, service);
        return -1;
    }
    // A second registration under the same name replaces the first. The signature is interned, so
    // the stored pointer outlives the caller's text.
    svc->second[fname] = RegisteredFunction{func, g_intern_string(signature), std::move(kinds), marshal};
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
                   std::vector<ArgKind> *kinds, DrovrpcMarshalFunc *marshal, int *code,
                   std::string *message)
{
    Registry &r = registry();
    // The lock covers the search and the copying out, not the call itself, so a slow function does
    // not hold up other threads and a function may use the registry without deadlock.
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
    *marshal = fn->second.marshal;
    // A function's own marshal wins; NULL falls back to the one shared by its signature, which
    // therefore has to be registered by the time of the call, not before the function.
    if (!*marshal) {
        auto m = r.marshals.find(fn->second.signature);
        if (m == r.marshals.end()) {
            *code = DROVRPC_ERR_INTERNAL;
            *message = std::string("No marshal for signature ") + fn->second.signature;
            return false;
        }
        *marshal = m->second;
    }
    *func = fn->second.func;
    *kinds = fn->second.args;
    return true;
}

static const char *kind_name(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Int:
        return "an int";
    case ArgKind::Int64:
        return "an int64";
    default:
        return "a string or null";
    }
}

static bool fits(json_t *arg, ArgKind kind)
{
    switch (kind) {
    case ArgKind::Int:
        // The range is checked on the wide JSON integer, before the value is narrowed to an int:
        // 2147483648 fits an int64 but not an int.
        return json_is_integer(arg) && json_integer_value(arg) >= G_MININT &&
               json_integer_value(arg) <= G_MAXINT;
    case ArgKind::Int64:
        return json_is_integer(arg);
    default:
        // A missing element reads as NULL, which neither test accepts, so a null string has to be
        // sent as an explicit JSON null.
        return json_is_string(arg) || json_is_null(arg);
    }
}

// Marshals hand arguments to functions as they come, so a request must
// carry exactly the declared ones: a missing or mistyped argument would
// reach the function as NULL or 0. False with the message to answer.
static bool check_arguments(json_t *params, const char *fname, const std::vector<ArgKind> &kinds,
                            std::string *message)
{
    // The caller has already found a string in element 0, so the size is at least 1 and the
    // subtraction cannot wrap. For ["f", 5] one argument is given.
    const size_t given = json_array_size(params) - 1;
    if (given != kinds.size()) {
        char *text = g_strdup_printf("%s takes %zu argument%s, %zu given", fname, kinds.size(),
                                     kinds.size() == 1 ? "" : "s", given);
        *message = text;
        g_free(text);
        return false;
    }
    for (size_t i = 0; i < kinds.size(); i++) {
        if (!fits(json_array_get(params, i + 1), kinds[i])) {
            char *text = g_strdup_printf("Argument %zu of %s must be %s", i + 1, fname,
                                         kind_name(kinds[i]));
            *message = text;
            g_free(text);
            return false;
        }
    }
    return true;
}

char *drovrpc_server_call_function(const char *request, gsize len, gsize *ret_len)
{
    json_error_t jerr;
    json_t *root = json_loadb(request, len, 0, &jerr);
    // The jansson getters accept NULL and return NULL, so a text that does not parse, a missing
    // key and a value of the wrong type all end in the one test below.
    const char *service = json_string_value(json_object_get(root, "service"));
    json_t *params = json_object_get(root, "request");
    const char *fname = json_string_value(json_array_get(params, 0));
    if (!service || !json_is_array(params) || !fname) {
        json_decref(root);
        return drovrpc_marshal_error_reply(DROVRPC_ERR_BAD_REQUEST, "Bad request", ret_len);
    }

    void *func = NULL;
    std::vector<ArgKind> kinds;
    DrovrpcMarshalFunc marshal = NULL;
    int code = 0;
    std::string message;
    char *reply = NULL;
    if (!lookup(service, fname, &func, &kinds, &marshal, &code, &message)) {
        reply = drovrpc_marshal_error_reply(code, message.c_str(), ret_len);
    } else if (!check_arguments(params, fname, kinds, &message)) {
        reply = drovrpc_marshal_error_reply(DROVRPC_ERR_BAD_REQUEST, message.c_str(), ret_len);
    } else {
        reply = marshal(func, params, ret_len);
        if (!reply)
            reply = drovrpc_marshal_error_reply(DROVRPC_ERR_INTERNAL, "Marshal failed", ret_len);
    }
    // service, fname and params belong to root, so it is released after the marshal has returned
    // and the error messages naming them are built.
    json_decref(root);
    return reply;
}
