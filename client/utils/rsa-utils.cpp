/*
 * Makes RSA keys, reduces them to their public half and turns that half into text and a short
 * identifier. publicKeyId builds on the others: it takes the text of publicKeyToText, hashes it
 * and writes the digest as hex, so a change to the text format changes every identifier. The
 * functions share no state, and key failures show as a null key or an empty text.
 */
#include "client/utils/rsa-utils.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>
#include <cstring>
#include <vector>

namespace {

const unsigned kPublicExponent = 35;

// Fetches a big-number parameter of the key; NULL when it has none.
BIGNUM *keyNumber(EVP_PKEY *key, const char *name)
{
    // Starting from null makes OpenSSL allocate the number, so the caller owns it and must free
    // it.
    BIGNUM *n = nullptr;
    EVP_PKEY_get_bn_param(key, name, &n);
    return n;
}

// The bytes carry no leading zeros. The exponent 35 is the single byte 0x23 and becomes "Iw==".
void appendBase64(GString *text, const BIGNUM *n)
{
    std::vector<unsigned char> bytes(BN_num_bytes(n));
    BN_bn2bin(n, bytes.data());
    gchar *encoded = g_base64_encode(bytes.data(), bytes.size());
    g_string_append(text, encoded);
    g_free(encoded);
}

} // namespace

EVP_PKEY *generateRsaKey(int bits)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM *e = BN_new();
    EVP_PKEY *key = nullptr;
    if (ctx && e && BN_set_word(e, kPublicExponent) && EVP_PKEY_keygen_init(ctx) > 0
        && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) > 0
        && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) > 0) {
        // On failure key stays null, and that null is the error report.
        EVP_PKEY_generate(ctx, &key);
    }
    BN_free(e);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

EVP_PKEY *rsaPublicKeyOf(EVP_PKEY *key)
{
    BIGNUM *n = keyNumber(key, OSSL_PKEY_PARAM_RSA_N);
    BIGNUM *e = keyNumber(key, OSSL_PKEY_PARAM_RSA_E);
    OSSL_PARAM_BLD *builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM *params = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY *pub = nullptr;
    // The builder keeps references to n and e until OSSL_PARAM_BLD_to_param has run, so they are
    // freed only at the end. The free calls below accept null, which lets every failure share one
    // way out.
    if (n && e && builder && ctx && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n)
        && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e)
        && (params = OSSL_PARAM_BLD_to_param(builder)) && EVP_PKEY_fromdata_init(ctx) > 0) {
        EVP_PKEY_fromdata(ctx, &pub, EVP_PKEY_PUBLIC_KEY, params);
    }
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(e);
    BN_free(n);
    return pub;
}

GString *publicKeyToText(EVP_PKEY *key)
{
    GString *text = g_string_new(nullptr);
    BIGNUM *n = keyNumber(key, OSSL_PKEY_PARAM_RSA_N);
    BIGNUM *e = keyNumber(key, OSSL_PKEY_PARAM_RSA_E);
    // Both numbers are needed before anything is appended, so the text is either complete or
    // empty.
    if (n && e) {
        appendBase64(text, n);
        g_string_append_c(text, ' ');
        appendBase64(text, e);
    }
    BN_free(e);
    BN_free(n);
    return text;
}

char *publicKeyId(EVP_PKEY *key)
{
    // 41 is two digits for each of the 20 digest bytes plus the terminating zero.
    char *id = static_cast<char *>(g_malloc(41));
    unsigned char digest[SHA_DIGEST_LENGTH];
    GString *text = publicKeyToText(key);
    sha1OfString(text->str, digest);
    g_string_free(text, TRUE);
    bytesToHex(digest, sizeof digest, id);
    return id;
}

void sha1OfString(const char *text, unsigned char digest[20])
{
    SHA1(reinterpret_cast<const unsigned char *>(text), strlen(text), digest);
}

void bytesToHex(const unsigned char *bytes, size_t len, char *out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        // The high half comes first: 0xa7 gives 'a', then '7'.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    out[2 * len] = '\0';
}
