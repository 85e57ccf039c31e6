/*
 * Carries out single HTTP requests over a pooled connection and turns their failures into sync
 * error ids. The public get, post and put calls each fill a Request on the stack and pass it to
 * one loop, which sets up the libcurl handle afresh for each hop, runs the transfer and follows
 * redirects itself. Reply bytes go through a Sink that bounds them and hands them to a buffer or
 * to the caller's callback. libcurl is given pointers into the Request and the Sink, so both must
 * stay in place until the transfer ends. The calls block their thread until the final reply or a
 * failure.
 */
#include "http-request.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdarg.h>
#include <string.h>
#include <sys/socket.h>

#include "http-conn-pool.h"
#include "http-tls.h"
#include "http-tx-mgr.h"
#include "log.h"
#include "session.h"
#include "zelvora-version.h"

namespace {

const char *const kUserAgent = "User-Agent: Drovik/" ZELVORA_PROTOCOL_CLIENT_VERSION " (Windows NT)";
// Redirects followed, not requests sent: hops 0 to 9 may go on, so one call makes at most 11
// requests.
const int kMaxRedirects = 10;

// A request body in memory and how much of it has been read. The bytes are borrowed and must
// outlive the whole call, since a redirect sends them again.
struct MemBody {
    const char *data;
    gint64 len;
    gint64 pos;
};

// Gives libcurl as much as fits in its buffer and returns 0 at the end. With 10 bytes left and
// room for 16384 it copies 10, and the next call returns 0.
size_t mem_read(char *buf, size_t size, size_t nitems, void *p)
{
    MemBody *b = (MemBody *)p;
    size_t n = MIN((gint64)(size * nitems), b->len - b->pos);
    if (n == 0)
        return 0;
    memcpy(buf, b->data + b->pos, n);
    b->pos += n;
    return n;
}

// libcurl calls this when it has to send a body again, for example after a reused connection
// turned out to be dead. Only a return to the start is supported; anything else is refused.
int mem_seek(void *p, curl_off_t offset, int origin)
{
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_FAIL;
    ((MemBody *)p)->pos = 0;
    return CURL_SEEKFUNC_OK;
}

// Other 3xx codes, such as 304, are final replies and reach the caller as their status.
gboolean is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

// Where the reply body goes. The body of a redirect we follow is dropped,
// so a caller's callback only ever sees the final reply.
struct Sink {
    CURL *curl;
    GByteArray *buf;  // when the caller wants the body
    HttpRecvFunc cb;
    void *cb_data;
    // Decided at the first body bytes of a hop, when the status is known, and kept for the rest of
    // it. perform sets it back to 0 before each hop.
    int decided;  // 0 not yet, 1 deliver, 2 drop
    gint64 max;   // bytes of one reply; 0: any
    gint64 got;   // of the current reply
    // Tells a reply that broke the bound from a write error of the caller's callback, which
    // libcurl reports with the same code.
    gboolean too_large;
};

size_t sink_write(char *ptr, size_t size, size_t nmemb, void *p)
{
    Sink *s = (Sink *)p;
    size_t n = size * nmemb;
    // Counted before the check and before a redirect body is dropped, so the bound holds for
    // dropped bodies too. With max 100 the hundredth byte still passes; the next one stops the
    // transfer.
    s->got += n;
    if (s->max > 0 && s->got > s->max) {
        s->too_large = TRUE;
        // Any return value other than n makes libcurl end the transfer with CURLE_WRITE_ERROR,
        // which perform then renames by means of too_large.
        return 0;
    }
    if (!s->decided) {
        long status = 0;
        curl_easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &status);
        // The choice goes by the status alone. A redirect that is not followed, for lack of a
        // usable target or after the last hop, therefore reaches the caller with its status and an
        // empty body.
        s->decided = is_redirect(status) ? 2 : 1;
    }
    if (s->decided == 2)
        return n;
    // The buffer comes first: a caller that asks for the body and also gives a callback gets only
    // the buffer.
    if (s->buf) {
        g_byte_array_append(s->buf, (const guint8 *)ptr, n);
        return n;
    }
    // The callback's return value goes to libcurl unchanged, so it must return the full size to go
    // on. With neither buffer nor callback the bytes are swallowed.
    return s->cb ? s->cb(ptr, size, nmemb, s->cb_data) : n;
}

// Lets the caller's stop function end a running transfer: a nonzero return makes libcurl abort it.
// set_limits installs this only when stop is set, so there is no check here.
int progress(void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const HttpLimits *l = (const HttpLimits *)p;
    return l->stop(l->stop_data) ? 1 : 0;
}

int trace(CURL *, curl_infotype type, char *data, size_t size, void *)
{
    // Headers and libcurl's own notes only: bodies may carry tokens.
    if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN ||
        type == CURLINFO_HEADER_OUT)
        drovik_log_http_trace(data, size);
    return 0;
}

// Called by libcurl for a new socket before it connects. Failures of the options are ignored,
// because the transfer works without them, only slower.
int sockopt_hook(void *, curl_socket_t fd, curlsocktype purpose)
{
    if (purpose != CURLSOCKTYPE_IPCXN)
        return CURL_SOCKOPT_OK;
    int sndbuf = 0;
    socklen_t len = sizeof(sndbuf);
    const int wanted = 131072;
    // The send buffer is only ever raised: a system default of 131072 or more stays as it is.
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, &len) == 0 && sndbuf < wanted)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof(wanted));
    int one = 1;
    // Switches off the delay that gathers small writes, so a short request does not wait for the
    // acknowledgement of the one before.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return CURL_SOCKOPT_OK;
}

void set_proxy(DrovikSession *session, CURL *curl, const char *url)
{
    DrovikProxyConfig proxy = {};
    drovik_session_get_proxy(session, &proxy);
    if (!session->use_proxy || !proxy.type || !proxy.addr) {
        // Clears a proxy that may still be set on the handle.
        curl_easy_setopt(curl, CURLOPT_PROXY, NULL);
    } else if (strcmp(proxy.type, "http") == 0) {
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, (long)CURLPROXY_HTTP);
        // For an https address the proxy only opens a tunnel, so TLS runs to the server itself.
        if (g_ascii_strncasecmp(url, "https", 5) == 0)
            curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.addr);
        // A port that is missing or not positive becomes 80; the SOCKS branch has no such default
        // and takes the port as configured.
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, proxy.port > 0 ? (long)proxy.port : 80L);
        if (proxy.username && proxy.password) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, 31L);  // basic, digest, negotiate, NTLM, digest-IE
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.username);
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password);
        }
    } else if (strcmp(proxy.type, "socks") == 0 && proxy.port >= 0) {
        // This SOCKS5 form sends the host name to the proxy, which resolves it, so a name unknown
        // on this machine still works.
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, (long)CURLPROXY_SOCKS5_HOSTNAME);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.addr);
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, (long)proxy.port);
        if (proxy.username && *proxy.username)
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.username);
        if (proxy.password && *proxy.password)
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password);
    }
    // Can be cleared at once because libcurl keeps its own copies of the string options.
    drovik_proxy_config_clear(&proxy);
}

// scheme, host and port (default ports filled in), lower case.
char *origin_of(const char *url)
{
    CURLU *u = curl_url();
    char *scheme = NULL, *host = NULL, *port = NULL, *origin = NULL;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        char *text = g_strdup_printf("%s://%s:%s", scheme, host, port);
        origin = g_ascii_strdown(text, -1);
        g_free(text);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return origin;
}

// An address that cannot be parsed matches nothing, not even itself, so in doubt the token is left
// out.
gboolean same_origin(const char *a, const char *b)
{
    char *oa = origin_of(a), *ob = origin_of(b);
    gboolean same = oa && ob && strcmp(oa, ob) == 0;
    g_free(oa);
    g_free(ob);
    return same;
}

// One request as the caller gave it, used again for every hop. Besides the read position of mem,
// only tls changes on the way. Body and callbacks are borrowed.
struct Request {
    const char *method;  // "GET", "POST" or "PUT"
    const char *url;
    const char *token;
    // libcurl holds a pointer to this field as read and seek data, so a Request must not be moved
    // while a transfer runs.
    MemBody mem;
    gboolean has_mem_body;
    curl_read_callback read_cb;
    void *read_data;
    curl_seek_callback seek_cb;
    // Declared size of a body that read_cb delivers.
    gint64 read_len;
    HttpRecvFunc recv_cb;
    void *recv_data;
    gboolean want_body;
    HttpLimits limits;
    HttpTxManager *mgr;  // the connection's: proxy and certificate settings
    // Keeps the pointer to the hop's address, which perform frees only after the hop is over.
    HttpTlsTarget tls;   // of the hop under way
};

// libcurl sends a body with the head only when it is given whole as a POST
// body below 64 KiB; such a PUT is sent as a POST renamed.
gboolean put_in_one_write(const Request *r)
{
    return strcmp(r->method, "PUT") == 0 && r->has_mem_body && r->mem.len < HTTP_ONE_WRITE_PUT;
}

// token is passed separately from r->token because perform drops it after a redirect to another
// origin. The caller frees the list, but not before the transfer is over, as libcurl does not copy
// it.
curl_slist *make_headers(const Request *r, const char *token)
{
    curl_slist *h = curl_slist_append(NULL, kUserAgent);
    if (strcmp(r->method, "GET") != 0)
        h = curl_slist_append(h, "Expect:");
    // The one-write form is a POST to libcurl, which would add a form type.
    if (put_in_one_write(r))
        h = curl_slist_append(h, "Content-Type:");
    if (token) {
        char *repo = g_strdup_printf("Drovik-Repo-Token: %s", token);
        char *auth = g_strdup_printf("Authorization: Token %s", token);
        h = curl_slist_append(h, repo);
        h = curl_slist_append(h, auth);
        // The list made its own copies.
        g_free(repo);
        g_free(auth);
    }
    return h;
}

void set_body(CURL *curl, Request *r)
{
    if (strcmp(r->method, "GET") == 0) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (put_in_one_write(r)) {
        // Only the method name on the wire changes; the POST options below still decide how
        // libcurl sends the body.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        // The explicit size allows zero bytes inside the body; without it libcurl would measure
        // the data with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)r->mem.len);
        // libcurl does not copy these bytes, so the caller's buffer has to stay valid until the
        // transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->mem.len > 0 ? r->mem.data : "");
        return;
    }
    gboolean post = strcmp(r->method, "POST") == 0;
    curl_easy_setopt(curl, post ? CURLOPT_POST : CURLOPT_UPLOAD, 1L);
    // A PUT with neither content nor a read callback also comes here and sends an empty body,
    // since mem then has length 0.
    if (r->has_mem_body || !r->read_cb) {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, mem_read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &r->mem);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, mem_seek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &r->mem);
    } else {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, r->read_cb);
        curl_easy_setopt(curl, CURLOPT_READDATA, r->read_data);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, r->seek_cb);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, r->read_data);
    }
    // Follows the same choice as the branch above: the declared size for a callback body, the
    // buffer's length otherwise.
    gint64 len = r->read_cb && !r->has_mem_body ? r->read_len : r->mem.len;
    curl_easy_setopt(curl, post ? CURLOPT_POSTFIELDSIZE_LARGE : CURLOPT_INFILESIZE_LARGE,
                     (curl_off_t)len);
}

// Makes the body readable from its start again for a redirected request.
gboolean rewind_body(Request *r)
{
    if (strcmp(r->method, "GET") == 0 || r->has_mem_body || !r->read_cb) {
        r->mem.pos = 0;
        return TRUE;
    }
    return r->seek_cb && r->seek_cb(r->read_data, 0, SEEK_SET) == CURL_SEEKFUNC_OK;
}

// l has to outlive the transfer, because the progress callback gets this pointer. Every limit is
// written on each hop, also when it is off, so that no earlier value on the handle stays in force.
void set_limits(CURL *curl, const HttpLimits *l, gint64 max_reply)
{
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, HTTP_LOW_SPEED_BYTES);
    // A transfer slower than HTTP_LOW_SPEED_BYTES per second for this long is ended; 0 in the
    // limits means the common default.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     l->low_speed_sec > 0 ? l->low_speed_sec : http_low_speed_time());
    // 0 switches off the bound on the total time, so a long transfer may go on while it keeps
    // moving.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, l->max_sec > 0 ? l->max_sec : 0L);
    // A reply that declares a larger size is refused before its body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)max_reply);
    // libcurl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, l->stop ? 0L : 1L);
    if (l->stop) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, l);
    }
}

// Turns a failure of the multi interface into an easy code, so that callers deal with one kind of
// error.
CURLcode multi_error(CURLMcode mc)
{
    return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

// Runs conn's transfer as curl_easy_perform would, but lets it go first and
// waits only while it has to: curl_easy_perform polls before the request is
// even sent, one system call wasted on each of the tens of thousands of
// block requests of a tree of small files.
CURLcode run_transfer(Connection *conn)
{
    // Made on first use and kept with the connection: the multi handle holds the open sockets, so
    // a new one each time would mean connecting again for every request.
    if (!conn->multi)
        conn->multi = curl_multi_init();
    // Without a multi handle the plain call still does the work, at the cost of the extra poll.
    if (!conn->multi)
        return curl_easy_perform(conn->curl);
    CURLMcode mc = curl_multi_add_handle(conn->multi, conn->curl);
    if (mc != CURLM_OK)
        return multi_error(mc);
    int running = 1;
    for (;;) {
        // Sends and receives what it can without waiting. running drops to 0 when the transfer has
        // ended, well or badly; the result itself comes as a message.
        mc = curl_multi_perform(conn->multi, &running);
        if (mc != CURLM_OK || running == 0)
            break;
        // Wakes for the socket or curl's next time-out (a second at most),
        // and sleeps even while curl has no socket to watch.
        mc = curl_multi_poll(conn->multi, NULL, 0, 1000, NULL);
        if (mc != CURLM_OK)
            break;
    }
    // A transfer that ends without its result is a failure, never a success.
    CURLcode result = mc != CURLM_OK ? multi_error(mc) : CURLE_GOT_NOTHING;
    int left = 0;
    // The messages must be read before the handle is removed, since removal discards them. After
    // an error of the multi interface they are drained but not believed.
    while (CURLMsg *msg = curl_multi_info_read(conn->multi, &left)) {
        if (mc == CURLM_OK && msg->msg == CURLMSG_DONE && msg->easy_handle == conn->curl)
            result = msg->data.result;
    }
    // The easy handle must leave the multi handle each time, or adding it for the next hop or
    // request would fail.
    curl_multi_remove_handle(conn->multi, conn->curl);
    return result;
}

// One exchange with one URL.
CURLcode perform_once(Connection *conn, Request *r, const char *url, const char *token,
                      Sink *sink, curl_slist **headers)
{
    CURL *curl = conn->curl;
    // Without the debug flag the trace callback is not installed, so normal runs do not pay for
    // it.
    if (drovik_debug_flag_is_set(DROVIK_DEBUG_CURL)) {
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, trace);
    }
    *headers = make_headers(r, token);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, *headers);
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses every other scheme, such as file or ftp, whatever the address says.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    set_limits(curl, &r->limits, sink->max);
    // Has to be filled in before http_tls_setup, which gets a pointer to it, and anew for each hop
    // because the address may have changed.
    r->tls = {r->mgr, url};
    http_tls_setup(curl, &r->tls);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    // Chosen per hop as well: a redirect from http to https needs the tunnel option that the first
    // address did not.
    set_proxy(r->mgr->session, curl, url);
    // Redirects are followed here, not by libcurl, so that the token
    // headers never reach another server or travel in the clear.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, sockopt_hook);
    set_body(curl, r);
    return run_transfer(conn);
}

// The next URL of a redirect reply we follow, or NULL.
char *redirect_target(CURL *curl, long status)
{
    char *location = NULL;
    // libcurl has already made the location absolute, even if the server sent only a path. The
    // string belongs to the handle and is gone with its next transfer, hence the copy.
    if (!is_redirect(status) ||
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return NULL;
    if (g_ascii_strncasecmp(location, "http://", 7) != 0 &&
        g_ascii_strncasecmp(location, "https://", 8) != 0)
        return NULL;
    return g_strdup(location);
}

// Runs the hops of one request. Returns 0 once a final status was read, whatever it is, and -1
// otherwise; the output arguments for the reply are written only on 0. *pcurl_error is set only
// for failures with a libcurl code.
int perform(Connection *conn, Request *r, int *rsp_status, char **rsp_content,
            gint64 *rsp_size, int *pcurl_error)
{
    CURL *curl = conn->curl;
    Sink sink = {curl, r->want_body ? g_byte_array_new() : NULL, r->recv_cb,
                 r->recv_data, 0, r->limits.max_reply, 0, FALSE};
    // A reply held in memory or thrown away always gets a bound. With a callback, 0 stays
    // unlimited, and the callback has to watch the size itself.
    if (sink.max == 0 && !r->recv_cb)
        sink.max = HTTP_MAX_JSON_REPLY;
    char *url = g_strdup(r->url);
    const char *token = r->token;
    long status = 0;
    int ret = 0;
    for (int hop = 0;; hop++) {
        curl_slist *headers = NULL;
        // The byte count and the buffer start afresh for each hop, so the bound applies to one
        // reply and not to the sum of the redirects.
        sink.decided = 0;
        sink.got = 0;
        if (sink.buf)
            g_byte_array_set_size(sink.buf, 0);
        CURLcode rc = perform_once(conn, r, url, token, &sink, &headers);
        curl_slist_free_all(headers);
        // Both ways of being too long end in one code: a declared length that libcurl refuses up
        // front, and a reply that grows past the bound while it arrives.
        if (rc == CURLE_WRITE_ERROR && sink.too_large)
            rc = CURLE_FILESIZE_EXCEEDED;
        if (rc == CURLE_FILESIZE_EXCEEDED) {
            g_warning("The reply to %s %s is longer than %" G_GINT64_FORMAT " bytes.\n",
                      r->method, url, sink.max);
        } else if (rc != CURLE_OK) {
            g_warning("libcurl failed to %s %s: %s.\n", r->method, url, curl_easy_strerror(rc));
        }
        if (rc != CURLE_OK) {
            if (pcurl_error)
                *pcurl_error = rc;
            ret = -1;
            break;
        }
        // Covers a transfer that ended well without an HTTP status; *pcurl_error stays untouched,
        // as there is no libcurl code for it.
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0) {
            g_warning("Failed to get status code for %s %s.\n", r->method, url);
            ret = -1;
            break;
        }
        // At the last hop the redirect counts as the final reply, and the caller gets its 3xx
        // status with a return value of 0.
        char *next = hop < kMaxRedirects ? redirect_target(curl, status) : NULL;
        if (!next)
            break;
        // Checked before moving on, because the body was at least partly read for the hop that
        // just ended.
        if (!rewind_body(r)) {
            g_warning("libcurl failed to %s %s: %s.\n", r->method, next,
                      curl_easy_strerror(CURLE_SEND_FAIL_REWIND));
            if (pcurl_error)
                *pcurl_error = CURLE_SEND_FAIL_REWIND;
            g_free(next);
            ret = -1;
            break;
        }
        // The origin includes the scheme: a move to plain http, another
        // host or another port goes on without the token headers.
        if (token && !same_origin(r->url, next))
            token = NULL;
        // Only now is the old address free to go: the comparison above uses r->url, the first
        // address, and the hop's TLS data pointed at this one.
        g_free(url);
        url = next;
    }
    g_free(url);
    if (ret == 0) {
        *rsp_status = (int)status;
        // The buffer passes to the caller, who frees it with g_free. It has no terminating zero,
        // and it may be NULL when the size is 0, so it must be read by its size.
        if (rsp_content && sink.buf) {
            *rsp_size = sink.buf->len;
            *rsp_content = (char *)g_byte_array_free(sink.buf, FALSE);
            sink.buf = NULL;
        }
    }
    // Still set after a failure; a partial body is never handed out.
    if (sink.buf)
        g_byte_array_free(sink.buf, TRUE);
    return ret;
}

}  // namespace

// With rsp_content the body is collected and callback gets nothing; to stream, pass NULL there.
// rsp_size must be given whenever rsp_content is. Without limits the zeroed defaults apply: the
// usual low-speed time and no total time.
int http_get(Connection *conn, const char *url, const char *token, int *rsp_status,
             char **rsp_content, gint64 *rsp_size, HttpRecvFunc callback,
             void *cb_data, const HttpLimits *limits, int *curl_error)
{
    Request r = {};
    r.method = "GET";
    r.url = url;
    r.token = token;
    r.want_body = rsp_content != NULL;
    r.recv_cb = callback;
    r.recv_data = cb_data;
    if (limits)
        r.limits = *limits;
    r.mgr = conn->manager;
    return perform(conn, &r, rsp_status, rsp_content, rsp_size, curl_error);
}

int http_post(Connection *conn, const char *url, const char *token,
              const char *req_content, gint64 req_size, int *rsp_status,
              char **rsp_content, gint64 *rsp_size, const HttpLimits *limits,
              int *curl_error)
{
    // A missing body is a programming error and returns -1 before anything is sent; an empty one
    // is allowed with size 0.
    g_return_val_if_fail(req_content != NULL, -1);
    Request r = {};
    r.method = "POST";
    r.url = url;
    r.token = token;
    r.mem = {req_content, req_size, 0};
    // A POST body is read through mem_read at any size; the one-write form is for PUT alone.
    r.has_mem_body = TRUE;
    r.want_body = rsp_content != NULL;
    if (limits)
        r.limits = *limits;
    r.mgr = conn->manager;
    return perform(conn, &r, rsp_status, rsp_content, rsp_size, curl_error);
}

// The body comes from req_content if that is given, else from read_cb with req_size as its
// declared length. Without seek_cb a callback body can be sent only once, so a redirect then fails
// with CURLE_SEND_FAIL_REWIND.
int http_put(Connection *conn, const char *url, const char *token,
             const char *req_content, gint64 req_size,
             curl_read_callback read_cb, void *read_data,
             curl_seek_callback seek_cb, int *rsp_status, char **rsp_content,
             gint64 *rsp_size, const HttpLimits *limits, int *curl_error)
{
    Request r = {};
    r.method = "PUT";
    r.url = url;
    r.token = token;
    r.has_mem_body = req_content != NULL;
    // The size counts for mem only when there is content; otherwise mem must be empty, as set_body
    // falls back to it when read_cb is missing too.
    r.mem = {req_content, req_content ? req_size : 0, 0};
    r.read_cb = read_cb;
    r.read_data = read_data;
    r.seek_cb = seek_cb;
    r.read_len = req_size;
    r.want_body = rsp_content != NULL;
    if (limits)
        r.limits = *limits;
    r.mgr = conn->manager;
    return perform(conn, &r, rsp_status, rsp_content, rsp_size, curl_error);
}

// Takes the code that perform stored. Codes without a case of their own share 13, among them a
// transfer that the caller's stop function ended.
int http_error_from_curl(int curl_error)
{
    switch (curl_error) {
    case CURLE_COULDNT_RESOLVE_PROXY: return 14;
    case CURLE_COULDNT_RESOLVE_HOST: return 15;
    case CURLE_COULDNT_CONNECT: return 16;
    case CURLE_OPERATION_TIMEDOUT: return 19;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS: return 17;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return 18;
    case CURLE_SEND_FAIL_REWIND: return 20;
    case CURLE_FILESIZE_EXCEEDED: return 21;  // a reply no server of ours sends
    default: return 13;
    }
}

// Only for a status the caller does not accept. Codes without a case go by range: 503 gives 21,
// while a 302 left over after the last hop gives 28.
int http_error_from_status(int status)
{
    switch (status) {
    case 400: return 28;
    case 403: return 10;
    case 404: return 21;
    case 443: return 12;
    case 444: return 24;
    case 445: return 25;
    case 408:
    case 447: return 32;
    default: return status >= 500 ? 21 : 28;
    }
}

char *http_sync_url(const char *host, gboolean use_fileserver_port, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *rest = g_strdup_vprintf(format, args);
    va_end(args);
    char *url = g_strdup_printf("%s/%s%s", host, use_fileserver_port ? "" : "drovhttp/", rest);
    g_free(rest);
    return url;
}

// Escapes everything but letters, digits and "-._~", so a slash is escaped too: "a b/c" becomes
// "a%20b%2Fc". Meant for a single value in an address, not for a whole one; the caller frees the
// result.
char *http_escape(const char *text)
{
    return g_uri_escape_string(text, NULL, FALSE);
}
