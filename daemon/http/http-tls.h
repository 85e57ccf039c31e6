#pragma once
// Certificate checks of the daemon's HTTPS connections: the CA bundle
// written from the system's certificates, and the certificates the user
// accepted in the client (certs.db), each trusted only for the server of
// its own row and only as the exact certificate that server presents.
#include <curl/curl.h>
#include <glib.h>

struct HttpTxManager;

// Writes data dir/ca-bundle.pem from the system's CA certificates (expired
// ones left out) when it is missing; safe from any thread. Its path, or
// NULL when it cannot be written.
const char *http_tls_ensure_ca_bundle(HttpTxManager *mgr);

// One request's server and the manager whose session decides how it is
// checked.
struct HttpTlsTarget {
    HttpTxManager *mgr;
    const char *url;
};

// Sets the certificate options of one request (none for plain HTTP). The
// target and its url must stay valid until the transfer has ended.
void http_tls_setup(CURL *curl, const HttpTlsTarget *target);

// Lets a TLS context (an OpenSSL SSL_CTX) also accept the exact
// certificates the user accepted (the certs.db of mgr's session) for the
// server of url. The websocket client uses it too, so both verify alike.
void http_tls_pin_ssl_ctx(HttpTxManager *mgr, void *ssl_ctx, const char *url);

// The accepted certificates (PEM texts) whose row names the server of url:
// the same scheme, host and explicitly written port. For tests.
GList *http_tls_accepted_certs_for(const char *certs_db, const char *url);

// The row key of a URL as the client writes it: scheme "://" host, and
// ":" port only when the URL names one. NULL for an unparsable URL.
char *http_tls_server_key(const char *url);
