/*
 * Decides which server certificates a TLS connection accepts. For each request http_tls_setup
 * leaves plain HTTP alone, turns the checks off when the session says so, or gives libcurl the CA
 * bundle and a hook. When libcurl creates its TLS context, the hook looks up the certificates
 * accepted for that server in certs.db and attaches them as pins. In the handshake OpenSSL's own
 * verdict comes first, and the pins are compared only if it fails. The bundle file is shared by
 * the manager's requests and written under ca_bundle_lock.
 */
#include "http-tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sqlite3.h>
#include <stdlib.h>

#include "common/db/db.h"
#include "common/utils/file-access.h"
#include "http-tx-mgr.h"
#include "session.h"

namespace {

// ---- CA bundle -------------------------------------------------------------

const char *system_ca_file(void)
{
    // OpenSSL names the environment variable that overrides its built-in path; a variable set to
    // an empty text counts as unset.
    const char *env = getenv(X509_get_default_cert_file_env());
    return env && *env ? env : X509_get_default_cert_file();
}

// Copies the unexpired certificates of the system bundle to path, through a
// temporary file so that no request ever reads half a bundle.
int write_ca_bundle(const char *path)
{
    BIO *in = BIO_new_file(system_ca_file(), "r");
    if (!in) {
        g_warning("Failed to open system cert store: %s\n", system_ca_file());
        ERR_clear_error();
        return -1;
    }
    // The temporary file lies beside path, so the final rename stays within one file system.
    char *tmp = g_strconcat(path, ".XXXXXX", NULL);
    int fd = g_mkstemp(tmp);
    if (fd < 0) {
        g_warning("Failed to open cabundle file %s: %s\n", path, g_strerror(errno));
        BIO_free(in);
        g_free(tmp);
        return -1;
    }
    // Buffered: PEM output comes in pieces of a few bytes, a system call
    // each on a bare descriptor (thousands before the first request).
    BIO *out = BIO_push(BIO_new(BIO_f_buffer()), BIO_new_fd(fd, BIO_CLOSE));
    BIO_set_write_buffer_size(out, 65536);
    int written = 0;
    X509 *cert;
    while ((cert = PEM_read_bio_X509(in, NULL, NULL, NULL)) != NULL) {
        // The comparison gives 0 for a date it cannot read, so such a certificate is left out like
        // an expired one.
        if (X509_cmp_current_time(X509_get0_notAfter(cert)) > 0) {
            if (PEM_write_bio_X509(out, cert))
                written++;
            else
                g_warning("Failed to write certificate.\n");
        }
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the file reads as an error
    // The flush pushes out what the buffer still holds, so a full disk shows up here and not after
    // the rename. A bundle without a single certificate also fails, since it would replace nothing
    // with a file that matches no server.
    int ret = BIO_flush(out) == 1 && written > 0 ? 0 : -1;
    // Frees both BIOs of the chain and, through BIO_CLOSE, closes fd before the file is renamed or
    // removed.
    BIO_free_all(out);
    BIO_free(in);
    if (ret == 0 && drov_rename(tmp, path) < 0) {
        g_warning("Failed to open cabundle file %s: %s\n", path, g_strerror(errno));
        ret = -1;
    }
    if (ret < 0)
        drov_unlink(tmp);
    g_free(tmp);
    return ret;
}

// ---- accepted certificates -------------------------------------------------

char *url_part(CURLU *u, CURLUPart part)
{
    char *value = NULL;
    if (curl_url_get(u, part, &value, 0) != CURLUE_OK)
        return NULL;
    char *copy = g_strdup(value);
    curl_free(value);
    return copy;
}

// The decoded bytes carry no terminating NUL, so they are copied into a terminated string:
// cert_from_pem passes length -1, which makes OpenSSL measure the text itself. NULL for a NULL
// column or an empty result; the caller frees the text.
char *decode_cert_text(const unsigned char *b64)
{
    if (!b64)
        return NULL;
    gsize len = 0;
    guchar *pem = g_base64_decode((const char *)b64, &len);
    if (!pem || len == 0) {
        g_warning("Failed to decode base64.\n");
        g_free(pem);
        return NULL;
    }
    char *text = g_strndup((const char *)pem, len);
    g_free(pem);
    return text;
}

// Reads the first certificate of the text; the caller owns it. On failure the error queue is
// emptied, because this runs while a connection is being set up and a leftover entry could be
// taken for an error of that connection.
X509 *cert_from_pem(const char *pem)
{
    BIO *bio = BIO_new_mem_buf(pem, -1);
    if (!bio) {
        g_warning("Failed to alloc BIO\n");
        return NULL;
    }
    X509 *cert = PEM_read_bio_X509(bio, NULL, NULL, NULL);
    if (!cert) {
        g_warning("Failed to read PEM from BIO\n");
        ERR_clear_error();
    }
    BIO_free(bio);
    return cert;
}

// ---- the TLS context hook ----------------------------------------------------

int pins_index = -1;

// OpenSSL calls this when a context is freed, also for contexts that got no pins; ptr is then
// NULL, which the pop-free accepts.
void free_pins(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *)
{
    sk_X509_pop_free((STACK_OF(X509) *)ptr, X509_free);
}

// One index serves the whole process. The once guard needs a nonzero value to mark completion, so
// it stores 1 and the index itself, which might be 0, goes into pins_index.
int get_pins_index(void)
{
    static gsize once = 0;
    if (g_once_init_enter(&once)) {
        pins_index = SSL_CTX_get_ex_new_index(0, NULL, NULL, NULL, free_pins);
        g_once_init_leave(&once, 1);
    }
    return pins_index;
}

// The system's verdict, overruled only by an exact match of the server's own
// certificate with one accepted for this server.
int verify_with_pins(X509_STORE_CTX *xs, void *arg)
{
    if (X509_verify_cert(xs) == 1)
        return 1;
    STACK_OF(X509) *pins = (STACK_OF(X509) *)arg;
    X509 *leaf = X509_STORE_CTX_get0_cert(xs);
    for (int i = 0; leaf && i < sk_X509_num(pins); i++) {
        // Compares whole certificates, so a renewed certificate of the same server does not match
        // its old pin.
        if (X509_cmp(leaf, sk_X509_value(pins, i)) == 0) {
            // Clears the failure left by X509_verify_cert; otherwise a later look at the verify
            // result would still report it.
            X509_STORE_CTX_set_error(xs, X509_V_OK);
            return 1;
        }
    }
    return 0;
}

// Reports success even when no pin was found: the context then keeps OpenSSL's normal
// verification.
CURLcode ssl_ctx_hook(CURL *, void *sslctx, void *parm)
{
    auto *target = (const HttpTlsTarget *)parm;
    http_tls_pin_ssl_ctx(target->mgr, sslctx, target->url);
    return CURLE_OK;
}

}  // namespace

// The existence test is made under the lock, so threads that arrive together wait for one writer
// and then find its file. The returned path belongs to mgr.
const char *http_tls_ensure_ca_bundle(HttpTxManager *mgr)
{
    g_mutex_lock(&mgr->ca_bundle_lock);
    int ret = 0;
    if (!drov_file_test(mgr->ca_bundle_path, G_FILE_TEST_EXISTS))
        ret = write_ca_bundle(mgr->ca_bundle_path);
    g_mutex_unlock(&mgr->ca_bundle_lock);
    return ret == 0 ? mgr->ca_bundle_path : NULL;
}

char *http_tls_server_key(const char *url)
{
    CURLU *u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        curl_url_cleanup(u);
        return NULL;
    }
    char *scheme = url_part(u, CURLUPART_SCHEME);
    char *host = url_part(u, CURLUPART_HOST);
    char *port = url_part(u, CURLUPART_PORT);  // only when written out
    curl_url_cleanup(u);
    char *key = NULL;
    if (scheme && host) {
        char *text = port ? g_strdup_printf("%s://%s:%s", scheme, host, port)
                          : g_strdup_printf("%s://%s", scheme, host);
        key = g_ascii_strdown(text, -1);
        g_free(text);
    }
    g_free(scheme);
    g_free(host);
    g_free(port);
    return key;
}

// Each row's URL goes through http_tls_server_key as well, so case and path differences do not
// matter; SQL could not compare that way. A missing database gives an empty list without a
// warning. The caller frees the list and its texts.
GList *http_tls_accepted_certs_for(const char *certs_db, const char *url)
{
    if (!drov_file_test(certs_db, G_FILE_TEST_IS_REGULAR))
        return NULL;
    char *key = http_tls_server_key(url);
    sqlite3 *db = NULL;
    if (!key || sqlite_open_db_with_flags(certs_db, SQLITE_OPEN_READONLY, &db) < 0) {
        g_warning("Failed to open certs.db\n");
        g_free(key);
        return NULL;
    }
    sqlite3_busy_timeout(db, 1000);  // checked during a handshake: no long wait
    GList *texts = NULL;
    sqlite3_stmt *stmt = NULL;
    if (sqlite3_prepare_v2(db, "SELECT url, cert FROM Certs;", -1, &stmt, NULL) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const char *row_url = (const char *)sqlite3_column_text(stmt, 0);
            char *row_key = row_url ? http_tls_server_key(row_url) : NULL;
            if (row_key && strcmp(row_key, key) == 0) {
                char *pem = decode_cert_text(sqlite3_column_text(stmt, 1));
                if (pem)
                    texts = g_list_prepend(texts, pem);
            }
            g_free(row_key);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    g_free(key);
    return g_list_reverse(texts);
}

void http_tls_pin_ssl_ctx(HttpTxManager *mgr, void *ssl_ctx, const char *url)
{
    SSL_CTX *ctx = (SSL_CTX *)ssl_ctx;
    char *db_path = g_build_filename(mgr->session->drov_dir, "certs.db", NULL);
    GList *texts = http_tls_accepted_certs_for(db_path, url);
    g_free(db_path);
    STACK_OF(X509) *pins = sk_X509_new_null();
    for (GList *l = texts; l; l = l->next) {
        X509 *cert = cert_from_pem((const char *)l->data);
        // A failed push leaves the certificate with this function, which must free it.
        if (cert && !sk_X509_push(pins, cert))
            X509_free(cert);
    }
    g_list_free_full(texts, g_free);
    // Without pins the context stays untouched.
    if (sk_X509_num(pins) == 0) {
        sk_X509_free(pins);
        return;
    }
    // The context owns the list from here and frees it with itself.
    SSL_CTX_set_ex_data(ctx, get_pins_index(), pins);
    // The callback gets the pins as its argument; the ex data above serves just to tie their
    // lifetime to the context.
    SSL_CTX_set_cert_verify_callback(ctx, verify_with_pins, pins);
}

void http_tls_setup(CURL *curl, const HttpTlsTarget *target)
{
    // Plain HTTP needs no certificates: no bundle check on every request.
    // Each hop of a redirect is set up on its own.
    if (g_ascii_strncasecmp(target->url, "http://", 7) == 0)
        return;
    if (target->mgr->session->disable_verify_certificate) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    const char *bundle = http_tls_ensure_ca_bundle(target->mgr);
    // Without a bundle CAINFO is not set, and libcurl stays with its own default; the pins still
    // apply.
    if (bundle)
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, ssl_ctx_hook);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, (void *)target);
}
