// Identifiers, hexadecimal and SHA-1.
#include "common/utils/ids.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string.h>

// Makes and checks identifiers, converts between hex text and bytes, and computes SHA-1 in one
// call or in pieces. A piecewise digest goes from drov_sha1_new through any number of updates to
// one drov_sha1_is, then drov_sha1_free. These steps accept the NULL of a failed drov_sha1_new, so
// that failure shows up as a digest that does not match.
char *drov_gen_uuid(void)
{
    // g_uuid_string_random gives 36 lower-case characters (version 4).
    return g_uuid_string_random();
}

void drov_gen_uuid_in_buffer(char *buf)
{
    g_autofree char *uuid = g_uuid_string_random();
    // The extra byte is the terminating NUL.
    memcpy(buf, uuid, DROV_UUID_LEN + 1);
}

gboolean is_uuid_valid(const char *text)
{
    return text && g_uuid_string_is_valid(text);
}

gboolean is_object_id_valid(const char *text)
{
    if (!text)
        return FALSE;
    // A shorter text fails at its NUL, so nothing beyond it is read. Upper-case digits are
    // refused.
    for (int i = 0; i < DROV_OBJECT_ID_LEN; ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return FALSE;
    }
    return text[DROV_OBJECT_ID_LEN] == '\0';
}

// "a3" gives 10 << 4 | 3 = 163. On failure, out keeps the bytes converted before the bad pair.
int drov_hex_to_bytes(const char *hex, unsigned char *out, int n)
{
    for (int i = 0; i < n; ++i) {
        int hi = g_ascii_xdigit_value(hex[2 * i]);
        if (hi < 0)
            return -1;
        int lo = g_ascii_xdigit_value(hex[2 * i + 1]);
        if (lo < 0)
            return -1;
        out[i] = (unsigned char)(hi << 4 | lo);
    }
    return 0;
}

// out needs 2n + 1 bytes; 0x3f is written as "3f".
void drov_bytes_to_hex(const unsigned char *bytes, int n, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xf];
    }
    out[2 * n] = '\0';
}

void drov_calculate_sha1(unsigned char *out, const char *data, int len)
{
    size_t n = len < 0 ? strlen(data) : (size_t)len;
    SHA1((const unsigned char *)data, n, out);
}

const EVP_MD *drov_sha1_md(void)
{
    // Initialised once even when threads race here, and kept for the life of the process.
    static EVP_MD *md = EVP_MD_fetch(NULL, "SHA1", NULL);
    return md;
}

DrovSha1 *drov_sha1_new(void)
{
    const EVP_MD *md = drov_sha1_md();
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (ctx && (!md || EVP_DigestInit_ex(ctx, md, NULL) != 1)) {
        EVP_MD_CTX_free(ctx);
        ctx = NULL;
    }
    return ctx;
}

void drov_sha1_update(DrovSha1 *sha, const void *data, size_t len)
{
    if (sha)
        EVP_DigestUpdate(sha, data, len);
}

gboolean drov_sha1_is(DrovSha1 *sha, const char *hex_id)
{
    unsigned char digest[DROV_SHA1_LEN];
    char hex[DROV_OBJECT_ID_LEN + 1];
    if (!sha || EVP_DigestFinal_ex(sha, digest, NULL) != 1)
        return FALSE;
    drov_bytes_to_hex(digest, DROV_SHA1_LEN, hex);
    // The computed hex is lower case, so an upper-case id does not match.
    return strcmp(hex, hex_id) == 0;
}

void drov_sha1_free(DrovSha1 *sha)
{
    EVP_MD_CTX_free(sha);
}

// Keys are 20 raw bytes, not hex text. The hash wraps at 32 bits; after leading bytes 1 and 2, h
// is 1 * 31 + 2 = 33.
guint object_id_hash(gconstpointer key)
{
    const unsigned char *p = (const unsigned char *)key;
    guint32 h = 0;
    for (int i = 0; i < DROV_SHA1_LEN; ++i)
        h = h * 31 + p[i];
    return h;
}

gboolean object_id_equal(gconstpointer a, gconstpointer b)
{
    // Raw ids may contain zero bytes, so a string comparison would stop too early.
    return memcmp(a, b, DROV_SHA1_LEN) == 0;
}
