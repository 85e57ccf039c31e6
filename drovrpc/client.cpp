#include "drovrpc/client.h"

#include "drovrpc/codec.h"
#include "drovrpc/error.h"
#include "drovrpc/frame.h"

#include <errno.h>
#include <mutex>
#include <stdarg.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

struct DrovrpcNamedPipeClient {
    std::string path;
    int fd = -1;
    std::mutex lock; // one request and its reply at a time
};

struct DrovrpcClient {
    DrovrpcNamedPipeClient *pipe;
    std::string service;
};

DrovrpcNamedPipeClient *drovrpc_create_named_pipe_client(const char *path)
{
    DrovrpcNamedPipeClient *pipe_client = new DrovrpcNamedPipeClient;
    pipe_client->path = path ? path : "";
    return pipe_client;
}

int drovrpc_named_pipe_client_connect(DrovrpcNamedPipeClient *pipe_client)
{
    if (!pipe_client)
        return -1;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (pipe_client->path.empty() || pipe_client->path.size() >= sizeof addr.sun_path) {
        g_warning("drovrpc: bad socket path '%s'", pipe_client->path.c_str());
        return -1;
    }
    memcpy(addr.sun_path, pipe_client->path.c_str(), pipe_client->path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (struct sockaddr *)&addr, sizeof addr) < 0) {
        g_debug("drovrpc: cannot connect to %s: %s", addr.sun_path, g_strerror(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> guard(pipe_client->lock);
    if (pipe_client->fd >= 0)
        close(pipe_client->fd);
    pipe_client->fd = fd;
    return 0;
}

void drovrpc_free_named_pipe_client(DrovrpcNamedPipeClient *pipe_client)
{
    if (!pipe_client)
        return;
    if (pipe_client->fd >= 0)
        close(pipe_client->fd);
    delete pipe_client;
}

DrovrpcClient *drovrpc_client_with_named_pipe_transport(DrovrpcNamedPipeClient *pipe_client,
                                                        const char *service)
{
    return new DrovrpcClient{pipe_client, service ? service : ""};
}

void drovrpc_free_client_with_pipe_transport(DrovrpcClient *client)
{
    if (!client)
        return;
    drovrpc_free_named_pipe_client(client->pipe);
    delete client;
}

// The request object, or NULL with an error for an argument we cannot send.
static json_t *build_request(const std::string &service, const char *fname, int n_args,
                             va_list ap, GError **error)
{
    json_t *request = json_array();
    json_array_append_new(request, drovrpc_json_string(fname));
    for (int i = 0; i < n_args; i++) {
        const char *kind = va_arg(ap, const char *);
        json_t *arg = NULL;
        if (g_strcmp0(kind, "int") == 0) {
            arg = json_integer(va_arg(ap, int));
        } else if (g_strcmp0(kind, "int64") == 0) {
            arg = json_integer(va_arg(ap, gint64));
        } else if (g_strcmp0(kind, "string") == 0) {
            const char *text = va_arg(ap, const char *);
            // Refused rather than altered: a mangled path must not reach the server.
            arg = text ? json_string(text) : json_null();
            if (!arg) {
                g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_BAD_ARGUMENT,
                            "Argument %d of %s is not valid UTF-8", i + 1, fname);
                json_decref(request);
                return NULL;
            }
        } else {
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_BAD_ARGUMENT,
                        "Unknown argument kind '%s' for %s", kind ? kind : "(null)", fname);
            json_decref(request);
            return NULL;
        }
        json_array_append_new(request, arg);
    }
    json_t *root = json_object();
    json_object_set_new(root, "service", json_string(service.c_str()));
    json_object_set_new(root, "request", request);
    return root;
}

// Sends the request and reads the reply text; a failure closes the
// connection so that later calls fail at once instead of reading a stale reply.
static char *transact(DrovrpcNamedPipeClient *pipe, const char *data, size_t len,
                      size_t *reply_len, GError **error)
{
    std::lock_guard<std::mutex> guard(pipe->lock);
    if (pipe->fd < 0) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Not connected to %s",
                    pipe->path.c_str());
        return NULL;
    }
    char *reply = NULL;
    if (drovrpc_frame_write(pipe->fd, data, len, error) == 0)
        reply = drovrpc_frame_read(pipe->fd, DROVRPC_MAX_REPLY, reply_len, error);
    if (!reply) {
        close(pipe->fd);
        pipe->fd = -1;
    }
    return reply;
}

// The "ret" member of the reply (a new reference; JSON null for no result),
// or NULL with an error.
static json_t *call(DrovrpcClient *client, const char *fname, GError **error, int n_args,
                    va_list ap)
{
    if (!client || !client->pipe || !fname) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "No RPC client");
        return NULL;
    }
    json_t *request = build_request(client->service, fname, n_args, ap, error);
    if (!request)
        return NULL;
    char *data = json_dumps(request, JSON_COMPACT);
    json_decref(request);
    if (strlen(data) > DROVRPC_MAX_REQUEST) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TOO_LARGE, "Request for %s too large",
                    fname);
        free(data);
        return NULL;
    }
    size_t reply_len = 0;
    char *reply = transact(client->pipe, data, strlen(data), &reply_len, error);
    free(data);
    if (!reply)
        return NULL;

    json_t *root = json_loadb(reply, reply_len, 0, NULL);
    g_free(reply);
    json_t *ret = json_object_get(root, "ret");
    json_t *code = json_object_get(root, "err_code");
    if (json_is_integer(code)) {
        const char *msg = json_string_value(json_object_get(root, "err_msg"));
        g_set_error_literal(error, DROVRPC_SERVER_ERROR, (gint)json_integer_value(code),
                            msg ? msg : "");
        ret = NULL;
    } else if (!ret) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_BAD_REPLY, "Malformed reply to %s", fname);
    } else {
        json_incref(ret);
    }
    json_decref(root);
    return ret;
}

static void bad_reply(GError **error, const char *fname, const char *expected)
{
    g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_BAD_REPLY, "Reply to %s is not %s", fname,
                expected);
}

int drovrpc_client_call__int(DrovrpcClient *client, const char *fname, GError **error,
                             int n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    json_t *ret = call(client, fname, error, n_args, ap);
    va_end(ap);
    if (!ret)
        return -1;
    int value = -1;
    if (json_is_integer(ret))
        value = (int)json_integer_value(ret);
    else
        bad_reply(error, fname, "an integer");
    json_decref(ret);
    return value;
}

char *drovrpc_client_call__string(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    json_t *ret = call(client, fname, error, n_args, ap);
    va_end(ap);
    if (!ret)
        return NULL;
    char *value = NULL;
    if (json_is_string(ret))
        value = g_strdup(json_string_value(ret));
    else if (!json_is_null(ret))
        bad_reply(error, fname, "a string");
    json_decref(ret);
    return value;
}

GObject *drovrpc_client_call__object(DrovrpcClient *client, const char *fname, GType type,
                                     GError **error, int n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    json_t *ret = call(client, fname, error, n_args, ap);
    va_end(ap);
    if (!ret)
        return NULL;
    GObject *value = NULL;
    if (json_is_object(ret))
        value = drovrpc_object_from_json(type, ret);
    if (!value && !json_is_null(ret))
        bad_reply(error, fname, "a record");
    json_decref(ret);
    return value;
}

static GList *list_from_json(json_t *array, GType type, const char *fname, GError **error)
{
    GList *list = NULL;
    size_t i;
    json_t *element;
    json_array_foreach(array, i, element) {
        GObject *object = drovrpc_object_from_json(type, element);
        if (!object) {
            g_list_free_full(list, g_object_unref);
            bad_reply(error, fname, "a list of records");
            return NULL;
        }
        list = g_list_prepend(list, object);
    }
    return g_list_reverse(list);
}

GList *drovrpc_client_call__objlist(DrovrpcClient *client, const char *fname, GType type,
                                    GError **error, int n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    json_t *ret = call(client, fname, error, n_args, ap);
    va_end(ap);
    if (!ret)
        return NULL;
    GList *list = NULL;
    if (json_is_array(ret))
        list = list_from_json(ret, type, fname, error);
    else if (!json_is_null(ret))
        bad_reply(error, fname, "a list");
    json_decref(ret);
    return list;
}

json_t *drovrpc_client_call__json(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    json_t *ret = call(client, fname, error, n_args, ap);
    va_end(ap);
    if (ret && json_is_null(ret)) {
        json_decref(ret);
        return NULL;
    }
    return ret;
}
