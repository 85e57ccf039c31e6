/*
 * Calls functions of a server over a Unix domain socket, with JSON requests and replies. Each
 * typed form goes through call, which builds the request, has transact exchange it for a reply and
 * takes out the result; the typed form then checks that the result is of the kind asked for. A
 * call does not connect by itself: drovrpc_named_pipe_client_try_connect must have succeeded
 * first, and must be repeated after an exchange failed, since that closes the socket. Threads can
 * share one connection because its lock admits a single exchange at a time.
 */
#include "drovrpc/client.h"

#include "drovrpc/codec.h"
#include "drovrpc/error.h"
#include "drovrpc/frame.h"

#include <errno.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdarg.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

struct DrovrpcNamedPipeClient {
    std::string path;
    // -1 while there is no connection: before the first connect, and after a failed exchange.
    int fd = -1;
    int connect_timeout_ms = DROVRPC_DEFAULT_CONNECT_TIMEOUT_MS;
    int reply_timeout_ms = DROVRPC_DEFAULT_REPLY_TIMEOUT_MS;
    std::mutex lock; // one request and its reply at a time
};

struct DrovrpcClient {
    // Freed together with the client by drovrpc_free_client_with_pipe_transport, so of several
    // clients made on one pipe only one may be freed that way, and only once the others are done
    // with it.
    DrovrpcNamedPipeClient *pipe;
    std::string service;
};

DrovrpcNamedPipeClient *drovrpc_create_named_pipe_client(const char *path)
{
    DrovrpcNamedPipeClient *pipe_client = new DrovrpcNamedPipeClient;
    pipe_client->path = path ? path : "";
    return pipe_client;
}

// Zero or a negative number brings back the default. Taking the lock makes this wait for an
// exchange under way, which keeps the time-out it began with.
void drovrpc_named_pipe_client_set_timeouts(DrovrpcNamedPipeClient *pipe_client,
                                            int connect_timeout_ms, int reply_timeout_ms)
{
    if (!pipe_client)
        return;
    std::lock_guard<std::mutex> guard(pipe_client->lock);
    pipe_client->connect_timeout_ms =
        connect_timeout_ms > 0 ? connect_timeout_ms : DROVRPC_DEFAULT_CONNECT_TIMEOUT_MS;
    pipe_client->reply_timeout_ms =
        reply_timeout_ms > 0 ? reply_timeout_ms : DROVRPC_DEFAULT_REPLY_TIMEOUT_MS;
}

static gint64 deadline_after(int timeout_ms)
{
    // Microseconds on the monotonic clock, so a change of the system time does not move a
    // deadline; 250 ms adds 250000. The cast comes before the multiplication because an int
    // product would overflow from about 36 minutes on.
    return g_get_monotonic_time() + (gint64)timeout_ms * 1000;
}

// Waits for a connection in progress: 0 once made, else an errno value
// (ETIMEDOUT past the deadline).
static int finish_connect(int fd, gint64 deadline)
{
    for (;;) {
        gint64 left_us = deadline - g_get_monotonic_time();
        if (left_us <= 0)
            return ETIMEDOUT;
        struct pollfd pfd = {fd, POLLOUT, 0};
        // Rounded up to whole milliseconds: 400 us left waits 1 ms and 1500 us waits 2 ms.
        // Rounding down would turn the last fraction into a wait of 0 and spin until the deadline.
        int n = poll(&pfd, 1, (int)((left_us + 999) / 1000));
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // The socket also becomes writable when the connection attempt failed, so the outcome
            // has to be fetched from SO_ERROR; 0 means connected.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            return err;
        }
    }
}

// A connected socket within the deadline, or -1 with the error. A local
// server whose queue of waiting connections is full (it stopped accepting)
// refuses with EAGAIN: tried again until the deadline.
static int connect_until(const struct sockaddr_un *addr, gint64 deadline, GError **error)
{
    // Non-blocking while connecting, so that connect itself cannot wait past the deadline.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int err = fd < 0 ? errno : 0;
    while (fd >= 0 && connect(fd, (const struct sockaddr *)addr, sizeof *addr) < 0) {
        err = errno;
        if (err == EINTR || (err == EAGAIN && g_get_monotonic_time() < deadline)) {
            if (err == EAGAIN)
                g_usleep(5000);
            continue;
        }
        if (err == EINPROGRESS)
            err = finish_connect(fd, deadline);
        break;
    }
    if (err == EAGAIN || err == ETIMEDOUT)
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TIMED_OUT,
                    "No connection to %s within the time-out", addr->sun_path);
    else if (err != 0)
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Cannot connect to %s: %s",
                    addr->sun_path, g_strerror(err));
    if (err != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // Blocking from here on: calls wait with poll against their own deadline.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Can be called again to replace a connection. The old one stays in place if the new attempt
// fails, because the descriptor is exchanged only after success.
int drovrpc_named_pipe_client_try_connect(DrovrpcNamedPipeClient *pipe_client, GError **error)
{
    if (!pipe_client) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "No pipe client");
        return -1;
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the closing zero byte must fit. The copy
    // below leaves that byte out and relies on the memset above for it.
    if (pipe_client->path.empty() || pipe_client->path.size() >= sizeof addr.sun_path) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Bad socket path '%s'",
                    pipe_client->path.c_str());
        return -1;
    }
    memcpy(addr.sun_path, pipe_client->path.c_str(), pipe_client->path.size());
    int fd = connect_until(&addr, deadline_after(pipe_client->connect_timeout_ms), error);
    if (fd < 0)
        return -1;
    // Taken only for the exchange of descriptors, not during the wait for the server. An exchange
    // running on the old socket finishes before that socket is closed.
    std::lock_guard<std::mutex> guard(pipe_client->lock);
    if (pipe_client->fd >= 0)
        close(pipe_client->fd);
    pipe_client->fd = fd;
    return 0;
}

// For callers that need no reason for a failure: the message goes to the debug log and only -1 is
// returned.
int drovrpc_named_pipe_client_connect(DrovrpcNamedPipeClient *pipe_client)
{
    GError *error = NULL;
    int ret = drovrpc_named_pipe_client_try_connect(pipe_client, &error);
    if (ret < 0) {
        g_debug("drovrpc: %s", error->message);
        g_error_free(error);
    }
    return ret;
}

// Does not take the lock, so no other thread may still be using the pipe client when it is freed.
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
                             const DrovrpcArg *args, GError **error)
{
    json_t *request = json_array();
    json_array_append_new(request, drovrpc_json_string(fname));
    for (int i = 0; i < n_args; i++) {
        const char *kind = args[i].kind;
        json_t *arg = NULL;
        if (g_strcmp0(kind, "int") == 0 || g_strcmp0(kind, "int64") == 0) {
            arg = json_integer(args[i].number);
        } else if (g_strcmp0(kind, "string") == 0) {
            // Refused rather than altered: a mangled path must not reach the server.
            arg = args[i].text ? json_string(args[i].text) : json_null();
            // Only text that is not valid UTF-8 gets here, as json_string returns NULL for it; a
            // NULL text has already become a JSON null. Dropping the array also releases the
            // arguments added so far.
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

// The (kind, value) pairs of a varargs call. An unknown kind ends the list
// (its value's size is unknown) and is refused when the request is built.
static std::vector<DrovrpcArg> read_va_args(int n_args, va_list ap)
{
    std::vector<DrovrpcArg> args;
    for (int i = 0; i < n_args; i++) {
        DrovrpcArg arg = {va_arg(ap, const char *), 0, NULL};
        const bool known = g_strcmp0(arg.kind, "int") == 0 || g_strcmp0(arg.kind, "int64") == 0 ||
                           g_strcmp0(arg.kind, "string") == 0;
        if (g_strcmp0(arg.kind, "int") == 0)
            arg.number = va_arg(ap, int);
        else if (g_strcmp0(arg.kind, "int64") == 0)
            arg.number = va_arg(ap, gint64);
        else if (known)
            arg.text = va_arg(ap, const char *);
        args.push_back(arg);
        if (!known)
            break;
    }
    return args;
}

// Sends the request and reads the reply text within the reply time-out. A
// failure closes the connection, so that later calls fail at once instead
// of reading a reply meant for this one.
static char *transact(DrovrpcNamedPipeClient *pipe, const char *fname, const char *data,
                      size_t len, size_t *reply_len, GError **error)
{
    // Held from the first byte written to the last byte read, so replies cannot be mixed up
    // between threads. Time spent waiting for the lock does not count against the reply time-out,
    // as the deadline is set afterwards.
    std::lock_guard<std::mutex> guard(pipe->lock);
    if (pipe->fd < 0) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Not connected to %s",
                    pipe->path.c_str());
        return NULL;
    }
    // One deadline for both directions: if writing takes 3 s of a 10 s time-out, 7 s remain for
    // the reply.
    const gint64 deadline = deadline_after(pipe->reply_timeout_ms);
    char *reply = NULL;
    if (drovrpc_frame_write_until(pipe->fd, data, len, deadline, error) == 0)
        reply = drovrpc_frame_read_until(pipe->fd, DROVRPC_MAX_REPLY, reply_len, deadline, error);
    if (!reply) {
        // Replaces the framing code's message by one that names the function and the time-out. The
        // number is read while the lock is still held.
        if (error && *error && (*error)->code == DROVRPC_ERROR_TIMED_OUT) {
            g_clear_error(error);
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TIMED_OUT,
                        "No reply to %s within %d ms", fname, pipe->reply_timeout_ms);
        }
        close(pipe->fd);
        pipe->fd = -1;
    }
    return reply;
}

// The "ret" member of the reply (a new reference; JSON null for no result),
// or NULL with an error.
static json_t *call(DrovrpcClient *client, const char *fname, GError **error, int n_args,
                    const DrovrpcArg *args)
{
    if (!client || !client->pipe || !fname) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "No RPC client");
        return NULL;
    }
    json_t *request = build_request(client->service, fname, MAX(n_args, 0), args, error);
    if (!request)
        return NULL;
    char *data = json_dumps(request, JSON_COMPACT);
    json_decref(request);
    // Checked before the socket is touched, so an oversized request leaves the connection usable.
    if (strlen(data) > DROVRPC_MAX_REQUEST) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TOO_LARGE, "Request for %s too large",
                    fname);
        free(data);
        return NULL;
    }
    size_t reply_len = 0;
    char *reply = transact(client->pipe, fname, data, strlen(data), &reply_len, error);
    free(data);
    if (!reply)
        return NULL;

    // Text that does not parse gives a NULL root. Jansson's lookups and json_decref accept that,
    // so such a reply ends up in the malformed branch below without a check of its own.
    json_t *root = json_loadb(reply, reply_len, 0, NULL);
    g_free(reply);
    json_t *ret = json_object_get(root, "ret");
    json_t *code = json_object_get(root, "err_code");
    // An integer err_code decides the outcome even if a ret member is present. It is reported
    // under DROVRPC_SERVER_ERROR with the server's own code, which keeps it apart from failures on
    // this side, and the connection stays open.
    if (json_is_integer(code)) {
        const char *msg = json_string_value(json_object_get(root, "err_msg"));
        g_set_error_literal(error, DROVRPC_SERVER_ERROR, (gint)json_integer_value(code),
                            msg ? msg : "");
        ret = NULL;
    } else if (!ret) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_BAD_REPLY, "Malformed reply to %s", fname);
    } else {
        // json_object_get only lends its result, and releasing the root below would free ret along
        // with it.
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

// Returns -1 on failure, which a server may also return as a proper value, so only error tells the
// two apart. A JSON null counts as a bad reply here, unlike in the other forms.
int drovrpc_client_callv__int(DrovrpcClient *client, const char *fname, GError **error,
                              int n_args, const DrovrpcArg *args)
{
    json_t *ret = call(client, fname, error, n_args, args);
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

// NULL without an error means that the server answered with JSON null; with an error set, the call
// failed or the reply was of another kind.
char *drovrpc_client_callv__string(DrovrpcClient *client, const char *fname, GError **error,
                                   int n_args, const DrovrpcArg *args)
{
    json_t *ret = call(client, fname, error, n_args, args);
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

GObject *drovrpc_client_callv__object(DrovrpcClient *client, const char *fname, GType type,
                                      GError **error, int n_args, const DrovrpcArg *args)
{
    json_t *ret = call(client, fname, error, n_args, args);
    if (!ret)
        return NULL;
    GObject *value = NULL;
    if (json_is_object(ret))
        value = drovrpc_object_from_json(type, ret);
    // Catches both a reply that is no object and an object that could not be turned into the given
    // type; JSON null passes as no result.
    if (!value && !json_is_null(ret))
        bad_reply(error, fname, "a record");
    json_decref(ret);
    return value;
}

// All or nothing: one element that cannot be converted discards the records already made. Elements
// are put in front and the list is reversed once at the end, since appending to a GList walks it
// each time.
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

// An empty array and JSON null both come out as NULL with no error, because an empty GList is
// NULL.
GList *drovrpc_client_callv__objlist(DrovrpcClient *client, const char *fname, GType type,
                                     GError **error, int n_args, const DrovrpcArg *args)
{
    json_t *ret = call(client, fname, error, n_args, args);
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

// Hands the reference from call on to the caller and turns JSON null into NULL, so a result that
// is not NULL holds an actual value.
json_t *drovrpc_client_callv__json(DrovrpcClient *client, const char *fname, GError **error,
                                   int n_args, const DrovrpcArg *args)
{
    json_t *ret = call(client, fname, error, n_args, args);
    if (ret && json_is_null(ret)) {
        json_decref(ret);
        return NULL;
    }
    return ret;
}

// The varargs forms: their (kind, value) pairs become the array of the forms above.
#define READ_VA_ARGS(args, n_args)                                                                 \
    va_list ap;                                                                                    \
    va_start(ap, n_args);                                                                          \
    const std::vector<DrovrpcArg> args = read_va_args(n_args, ap);                                 \
    va_end(ap)

int drovrpc_client_call__int(DrovrpcClient *client, const char *fname, GError **error,
                             int n_args, ...)
{
    READ_VA_ARGS(args, n_args);
    // Passes the number of pairs actually read, not n_args: after an unknown kind the list is
    // shorter, and that last entry makes build_request refuse the call.
    return drovrpc_client_callv__int(client, fname, error, (int)args.size(), args.data());
}

// The string is a copy that the caller releases with g_free.
char *drovrpc_client_call__string(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...)
{
    READ_VA_ARGS(args, n_args);
    return drovrpc_client_callv__string(client, fname, error, (int)args.size(), args.data());
}

GObject *drovrpc_client_call__object(DrovrpcClient *client, const char *fname, GType type,
                                     GError **error, int n_args, ...)
{
    READ_VA_ARGS(args, n_args);
    return drovrpc_client_callv__object(client, fname, type, error, (int)args.size(),
                                        args.data());
}

// The caller owns the list and the records in it, to be released with g_list_free_full and
// g_object_unref.
GList *drovrpc_client_call__objlist(DrovrpcClient *client, const char *fname, GType type,
                                    GError **error, int n_args, ...)
{
    READ_VA_ARGS(args, n_args);
    return drovrpc_client_callv__objlist(client, fname, type, error, (int)args.size(),
                                         args.data());
}

// The caller owns one reference to the result and gives it up with json_decref.
json_t *drovrpc_client_call__json(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...)
{
    READ_VA_ARGS(args, n_args);
    return drovrpc_client_callv__json(client, fname, error, (int)args.size(), args.data());
}
