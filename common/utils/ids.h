#pragma once
// Identifiers, hexadecimal and SHA-1.
#include <glib.h>
#include <stddef.h>

#define DROV_OBJECT_ID_LEN 40   // hex characters
#define DROV_SHA1_LEN 20        // bytes
#define DROV_UUID_LEN 36
#define DROV_EMPTY_OBJECT_ID "0000000000000000000000000000000000000000"

char *drov_gen_uuid(void);                // new 37-byte string, lower case
void drov_gen_uuid_in_buffer(char *buf);  // buf holds at least 37 bytes
gboolean is_uuid_valid(const char *text);
// Exactly 40 characters of 0-9a-f.
gboolean is_object_id_valid(const char *text);

// 2n hex characters (either case) into n bytes; -1 on any non-hex character.
int drov_hex_to_bytes(const char *hex, unsigned char *out, int n);
// 2n lower-case characters and a NUL.
void drov_bytes_to_hex(const unsigned char *bytes, int n, char *out);

// SHA-1 of data; len < 0 means strlen(data).
void drov_calculate_sha1(unsigned char *out, const char *data, int len);

// SHA-1 of bytes that arrive in pieces (every byte of a download passes
// through it), on OpenSSL: several times faster than GChecksum.
typedef struct evp_md_ctx_st DrovSha1;
typedef struct evp_md_st EVP_MD;
// The SHA-1 algorithm, fetched once: EVP_sha1() looks it up on every use.
const EVP_MD *drov_sha1_md(void);
DrovSha1 *drov_sha1_new(void);  // NULL when OpenSSL fails
void drov_sha1_update(DrovSha1 *sha, const void *data, size_t len);
// TRUE when the digest of everything fed so far is the 40-character id;
// nothing can be fed after this.
gboolean drov_sha1_is(DrovSha1 *sha, const char *hex_id);
void drov_sha1_free(DrovSha1 *sha);

// GHashTable functions for 20-byte identifiers.
guint object_id_hash(gconstpointer key);
gboolean object_id_equal(gconstpointer a, gconstpointer b);
