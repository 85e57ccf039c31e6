#pragma once
// Library encryption: key derivation from the library password, the random
// file key kept encrypted in commits, password check values and block
// encryption. Versions 0-4 are all readable. Keys are wiped after use and
// never logged.
#include <glib.h>

struct DrovikCrypt {
    int version;
    unsigned char key[32];
    unsigned char iv[16];
};

// Copies key (16 bytes for version 1, 32 otherwise) and the 16-byte iv.
DrovikCrypt *drovik_crypt_new(int version, const unsigned char *key,
                              const unsigned char *iv);
// Wipes and frees.
void drovik_crypt_free(DrovikCrypt *crypt);

// key gets 32 bytes (16 used for versions below 2), iv 16. 0 or -1.
int drovik_derive_key_and_iv(const char *data_in, int in_len, int version,
                             const char *repo_salt, unsigned char *key,
                             unsigned char *iv);

// The ciphertext length of in_len bytes of plaintext (PKCS#7 padding
// adds one to sixteen bytes).
gint64 drovik_encrypted_size(gint64 in_len);
// PKCS#7 padded; the output is g_malloc'd.
int drovik_encrypt(char **data_out, int *out_len, const char *data_in,
                   int in_len, DrovikCrypt *crypt);
// Encrypts like drovik_encrypt into out, which has room for
// in_len / 16 * 16 + 16 bytes, handing each piece of ciphertext to
// on_piece while it is still in cache (hashing it there saves a second
// pass over the block). The ciphertext length, or -1.
typedef void (*DrovikPieceFunc)(const char *piece, int len, void *data);
int drovik_encrypt_pieces(const char *data_in, int in_len, DrovikCrypt *crypt,
                          char *out, DrovikPieceFunc on_piece, void *data);
int drovik_decrypt(char **data_out, int *out_len, const char *data_in,
                   int in_len, DrovikCrypt *crypt);

// 64 hex characters into a 65-byte buffer.
int drovik_generate_repo_salt(char *repo_salt);
// 96 hex characters into a 97-byte buffer.
int drovik_generate_random_key(const char *passwd, int version,
                               const char *repo_salt, char *random_key);
// 32 (version < 2) or 64 hex characters into a 65-byte buffer; -1 (and
// an empty text) when the key cannot be derived.
int drovik_generate_magic(int version, const char *repo_id,
                           const char *passwd, const char *repo_salt,
                           char *magic);
// 0 when the password gives the stored magic (compared in constant time);
// -1 otherwise, also when the magic cannot be computed.
int drovik_verify_repo_passwd(const char *repo_id, const char *passwd,
                              const char *magic, int version,
                              const char *repo_salt);
// The library's file key (32 bytes) and iv (16 bytes).
int drovik_decrypt_repo_enc_key(int version, const char *passwd,
                                const char *random_key, const char *repo_salt,
                                unsigned char *key_out, unsigned char *iv_out);
// The random key re-encrypted under a new password (96 hex characters).
int drovik_reencrypt_random_key(const char *old_passwd,
                                const char *old_random_key,
                                const char *new_passwd, char *new_random_key,
                                int version, const char *repo_salt);

/* Password hashes (pwd-hash.cpp). */
struct PwdHashParams {
    char *algo;
    char *params_str;
};
// Fills defaults: "pbkdf2_sha256" -> "1000", "argon2id" -> "2,102400,8";
// other names leave algo NULL. Free with pwd_hash_params_clear.
void password_hash_params_defaults(const char *algo, const char *params,
                                   PwdHashParams *out);
void pwd_hash_params_clear(PwdHashParams *params);
// FALSE for parameters the algorithm cannot compute with (argon2id:
// memory below 8 KiB per lane) or that cost more than a desktop affords
// (argon2id: over 16 passes, 1 GiB or 64 lanes; PBKDF2: over 5 million
// iterations).
gboolean drovik_pwd_hash_params_valid(const char *algo, const char *params);
// 0, or -1 (logged) when the hash cannot be computed.
int drovik_password_hash_compute(const char *data_in, int in_len,
                                 const char *salt, const char *algo,
                                 const char *params, unsigned char *out);
// 64 hex characters into a 65-byte buffer; -1 (and an empty text) when
// the hash cannot be computed.
int drovik_generate_pwd_hash(int version, const char *repo_id,
                              const char *passwd, const char *repo_salt,
                              const char *algo, const char *params,
                              char *pwd_hash);
// 0 when the computed hash equals the stored one (constant time); -1 for
// a wrong password and whenever the hash cannot be computed.
int drovik_pwd_hash_verify_repo_passwd(int version, const char *repo_id,
                                       const char *passwd,
                                       const char *repo_salt,
                                       const char *pwd_hash, const char *algo,
                                       const char *params);

// The salt every version-1/2 library shares (part of the format).
extern const unsigned char drovik_fixed_salt[8];
