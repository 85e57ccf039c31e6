#pragma once
// RSA key and identifier helpers. Keys are OpenSSL EVP_PKEY objects holding
// RSA keys; the caller frees what it is given (EVP_PKEY_free, g_string_free,
// g_free).
#include <glib.h>
#include <openssl/evp.h>
#include <stddef.h>

// A new key pair of the given size with public exponent 35; NULL on failure.
EVP_PKEY *generateRsaKey(int bits);
// A new key holding only the modulus and public exponent of key.
EVP_PKEY *rsaPublicKeyOf(EVP_PKEY *key);
// Base64 of the modulus, a blank, Base64 of the public exponent (both as
// minimal big-endian bytes).
GString *publicKeyToText(EVP_PKEY *key);
// 40 lower-case hex digits: SHA-1 of publicKeyToText.
char *publicKeyId(EVP_PKEY *key);

// SHA-1 of the text's bytes without the terminating zero.
void sha1OfString(const char *text, unsigned char digest[20]);
// Two lower-case hex digits per byte, then a zero; out holds 2 * len + 1.
void bytesToHex(const unsigned char *bytes, size_t len, char *out);
