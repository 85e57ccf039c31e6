/*
 * Turns passwords into keys, runs the AES variant of each encryption version, and manages the
 * random key. Each password or secret passes through drovik_derive_key_and_iv. From version 2 on,
 * a random secret rather than the password yields the file key, and the password only encrypts
 * that secret, so drovik_reencrypt_random_key can change the password while the file key stays the
 * same. For versions 3 and up the repo salt must exist before any key is derived.
 */
#include "common/store/crypt.h"

#include "common/utils/ids.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

// Goes into keys and check values of versions 1 and 2, so another value would make their existing
// data unreadable.
const unsigned char drovik_fixed_salt[8] = {0x3e, 0x71, 0xb8, 0xf4,
                                            0x0a, 0x5d, 0x92, 0xc6};

namespace {

// Wipes a key buffer when it leaves scope.
template <size_t N>
struct SecretBytes {
    unsigned char b[N] = {0};
    // Runs on every return path. A plain memset could be optimized away here, as the buffer is not
    // read again.
    ~SecretBytes() { OPENSSL_cleanse(b, N); }
};

// Versions 1 and 3 use 16 key bytes, so version 3 ignores the second half of its 32-byte key, and
// ECB takes no iv. Versions 2 and 4 fall to the default and use all 32.
const EVP_CIPHER *cipher_for(int version)
{
    switch (version) {
    case 1:
        return EVP_aes_128_cbc();
    case 3:
        return EVP_aes_128_ecb();
    default:
        return EVP_aes_256_cbc();
    }
}

struct CipherCtx {
    // May be NULL on failure, so users test ctx before the first cipher call.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

int pbkdf2_sha256(const void *in, int in_len, const unsigned char *salt,
                  int salt_len, int iterations, int out_len,
                  unsigned char *out)
{
    return PKCS5_PBKDF2_HMAC((const char *)in, in_len, salt, salt_len,
                             iterations, EVP_sha256(), out_len, out) == 1
               ? 0
               : -1;
}

// Runs the version's cipher over one whole buffer; -1 on any failure.
int run_cipher(int enc, char **out, int *out_len, const char *in, int in_len,
               int max_out, DrovikCrypt *crypt)
{
    CipherCtx c;
    // max_out is the exact ciphertext size when encrypting and the input length when decrypting,
    // as removing the padding only shortens the text.
    auto *buf = (unsigned char *)g_try_malloc(max_out);
    if (!buf) {
        g_warning("failed to allocate the output buffer.\n");
        return -1;
    }
    int len = 0, final_len = 0;
    // Stops at the first step that fails. When decrypting, the final step checks the padding,
    // which is where a wrong key usually shows.
    gboolean ok =
        c.ctx && EVP_CipherInit_ex(c.ctx, cipher_for(crypt->version), NULL,
                                   crypt->key, crypt->iv, enc) == 1 &&
        EVP_CipherUpdate(c.ctx, buf, &len, (const unsigned char *)in,
                         in_len) == 1 &&
        EVP_CipherFinal_ex(c.ctx, buf + len, &final_len) == 1;
    if (!ok || (enc && len + final_len != max_out) ||
        (!enc && len + final_len > in_len)) {
        // The buffer may already hold decrypted text. *out is not touched, so callers keep the
        // NULL they set beforehand.
        OPENSSL_cleanse(buf, max_out);
        g_free(buf);
        *out_len = -1;
        return -1;
    }
    *out = (char *)buf;
    *out_len = len + final_len;
    return 0;
}

}  // namespace

DrovikCrypt *drovik_crypt_new(int version, const unsigned char *key,
                              const unsigned char *iv)
{
    DrovikCrypt *c = g_new0(DrovikCrypt, 1);
    c->version = version;
    // Version 1 callers may pass a 16-byte key; the rest of the field stays zero.
    memcpy(c->key, key, version == 1 ? 16 : 32);
    memcpy(c->iv, iv, 16);
    return c;
}

void drovik_crypt_free(DrovikCrypt *crypt)
{
    if (!crypt)
        return;
    OPENSSL_cleanse(crypt, sizeof(*crypt));
    g_free(crypt);
}

int drovik_derive_key_and_iv(const char *data_in, int in_len, int version,
                             const char *repo_salt, unsigned char *key,
                             unsigned char *iv)
{
    if (version >= 2) {
        unsigned char salt[32];
        const unsigned char *s = drovik_fixed_salt;
        int salt_len = 8;
        if (version >= 3) {
            if (!repo_salt || drov_hex_to_bytes(repo_salt, salt, 32) < 0)
                return -1;
            s = salt;
            salt_len = 32;
        }
        // The key comes first because the iv is derived from it, with the same salt but 10
        // iterations instead of 1000.
        if (pbkdf2_sha256(data_in, in_len, s, salt_len, 1000, 32, key) < 0)
            return -1;
        return pbkdf2_sha256(key, 32, s, salt_len, 10, 16, iv);
    }
    // EVP_BytesToKey returns the key length, or 0 on failure, hence the test for a positive value.
    // This fills 16 bytes of key and 16 of iv.
    if (version == 1)
        return EVP_BytesToKey(EVP_aes_128_cbc(), EVP_sha1(), drovik_fixed_salt,
                              (const unsigned char *)data_in, in_len, 1 << 19,
                              key, iv) > 0 ? 0 : -1;
    // ECB has no iv, so iv keeps whatever the caller had in it.
    return EVP_BytesToKey(EVP_aes_128_ecb(), EVP_sha1(), NULL,
                          (const unsigned char *)data_in, in_len, 3, key, iv) > 0
               ? 0 : -1;
}

gint64 drovik_encrypted_size(gint64 in_len)
{
    // Padding is added even to whole blocks: 15 bytes give 16, 16 give 32 and 20 give 32.
    return in_len / 16 * 16 + 16;
}

int drovik_encrypt(char **data_out, int *out_len, const char *data_in,
                   int in_len, DrovikCrypt *crypt)
{
    *data_out = NULL;
    // Empty input is an error and not an empty ciphertext.
    if (!data_in || in_len <= 0 || !crypt) {
        g_warning("Invalid params.\n");
        return -1;
    }
    int max_out = (int)drovik_encrypted_size(in_len);
    return run_cipher(1, data_out, out_len, data_in, in_len, max_out, crypt);
}

int drovik_encrypt_pieces(const char *data_in, int in_len, DrovikCrypt *crypt,
                          char *out, DrovikPieceFunc on_piece, void *data)
{
    // Small enough to stay in the core's cache between cipher and callback.
    const int kPiece = 64 * 1024;
    CipherCtx c;
    if (!data_in || in_len <= 0 || !crypt || !c.ctx ||
        EVP_EncryptInit_ex(c.ctx, cipher_for(crypt->version), NULL, crypt->key,
                           crypt->iv) != 1)
        return -1;
    auto *dst = (unsigned char *)out;
    auto *src = (const unsigned char *)data_in;
    int total = 0, n = 0;
    // The cipher holds back an incomplete block. For 100001 bytes the pieces give 65536 and 34464,
    // and the final call below adds 16, so total is 100016. total moves on only after on_piece has
    // seen the piece at its old position.
    for (int done = 0; done < in_len; done += kPiece, total += n) {
        if (EVP_EncryptUpdate(c.ctx, dst + total, &n, src + done,
                              MIN(kPiece, in_len - done)) != 1)
            return -1;
        // n can be 0 when the piece is shorter than one block. Pieces are handed over before the
        // outcome is known, so after -1 the callback's result must be dropped.
        on_piece(out + total, n, data);
    }
    if (EVP_EncryptFinal_ex(c.ctx, dst + total, &n) != 1)
        return -1;
    on_piece(out + total, n, data);
    total += n;
    return total == in_len / 16 * 16 + 16 ? total : -1;
}

int drovik_decrypt(char **data_out, int *out_len, const char *data_in,
                   int in_len, DrovikCrypt *crypt)
{
    *data_out = NULL;
    // Padded ciphertext is a whole number of 16-byte blocks, so other lengths cannot be valid.
    if (!data_in || in_len <= 0 || in_len % 16 != 0 || !crypt) {
        g_warning("Invalid param(s).\n");
        return -1;
    }
    return run_cipher(0, data_out, out_len, data_in, in_len, in_len, crypt);
}

int drovik_generate_repo_salt(char *repo_salt)
{
    unsigned char salt[32];
    if (RAND_bytes(salt, sizeof(salt)) != 1) {
        g_warning("Failed to generate salt for repo encryption.\n");
        return -1;
    }
    drov_bytes_to_hex(salt, 32, repo_salt);
    return 0;
}

// Encrypts or decrypts the random key under the key derived from passwd.
static int crypt_random_key(int enc, const char *passwd, int version,
                            const char *repo_salt, const unsigned char *in,
                            int in_len, char **out, int *out_len)
{
    SecretBytes<32> key;
    SecretBytes<16> iv;
    if (drovik_derive_key_and_iv(passwd, (int)strlen(passwd), version,
                                 repo_salt, key.b, iv.b) < 0)
        return -1;
    // The context holds its own copy of key and iv; drovik_crypt_free wipes that copy, and the
    // destructors wipe the local ones.
    DrovikCrypt *crypt = drovik_crypt_new(version, key.b, iv.b);
    int ret = enc ? drovik_encrypt(out, out_len, (const char *)in, in_len, crypt)
                  : drovik_decrypt(out, out_len, (const char *)in, in_len, crypt);
    drovik_crypt_free(crypt);
    return ret;
}

static int encrypt_random_key_hex(const char *passwd, int version,
                                  const char *repo_salt,
                                  const unsigned char *secret, char *out_hex)
{
    char *enc = NULL;
    int enc_len = 0;
    if (crypt_random_key(1, passwd, version, repo_salt, secret, 32, &enc,
                         &enc_len) < 0)
        return -1;
    int ret = -1;
    // 32 secret bytes plus a full block of padding make 48, or 96 hex digits, which is what
    // out_hex has room for.
    if (enc_len == 48) {
        drov_bytes_to_hex((unsigned char *)enc, 48, out_hex);
        ret = 0;
    }
    g_free(enc);
    return ret;
}

int drovik_generate_random_key(const char *passwd, int version,
                               const char *repo_salt, char *random_key)
{
    SecretBytes<32> secret;
    if (RAND_bytes(secret.b, 32) != 1) {
        g_warning("Failed to generate secret key for repo encryption.\n");
        return -1;
    }
    // The secret itself is never returned, only its encrypted form. It can be recovered with the
    // same password, version and salt.
    return encrypt_random_key_hex(passwd, version, repo_salt, secret.b,
                                  random_key);
}

int drovik_generate_magic(int version, const char *repo_id,
                          const char *passwd, const char *repo_salt,
                          char *magic)
{
    // With the repo id in front, the same password gives different check values in different
    // libraries, and the value is not the key derived from the password alone.
    g_autofree char *input = g_strconcat(repo_id, passwd, NULL);
    SecretBytes<32> key;
    SecretBytes<16> iv;
    int ret = drovik_derive_key_and_iv(input, (int)strlen(input), version,
                                       repo_salt, key.b, iv.b);
    // Wiped before the result is tested, so the failure path leaves no password behind in this
    // buffer either.
    OPENSSL_cleanse(input, strlen(input));
    magic[0] = '\0';
    if (ret < 0) {
        g_warning("Failed to derive the password check value.\n");
        return -1;
    }
    // Below version 2 the derivation fills only 16 bytes of key, hence 32 digits.
    drov_bytes_to_hex(key.b, version < 2 ? 16 : 32, magic);
    return 0;
}

int drovik_verify_repo_passwd(const char *repo_id, const char *passwd,
                              const char *magic, int version,
                              const char *repo_salt)
{
    if (version < 1 || version > 4) {
        g_warning("Unsupported enc_version %d.\n", version);
        return -1;
    }
    char computed[65] = {0};
    if (drovik_generate_magic(version, repo_id, passwd, repo_salt, computed) < 0)
        return -1;
    size_t len = strlen(computed);
    // CRYPTO_memcmp needs equal lengths, so those are compared first. A NULL magic counts as a
    // mismatch.
    int ret = (magic && strlen(magic) == len &&
               CRYPTO_memcmp(computed, magic, len) == 0) ? 0 : -1;
    OPENSSL_cleanse(computed, sizeof(computed));
    return ret;
}

// Decrypts the 96-hex random key into its 32 secret bytes.
static int open_random_key(const char *passwd, int version,
                           const char *repo_salt, const char *random_key,
                           unsigned char *secret)
{
    unsigned char enc[48];
    if (!random_key || strlen(random_key) != 96 ||
        drov_hex_to_bytes(random_key, enc, 48) < 0) {
        g_warning("Failed to decrypt random key.\n");
        return -1;
    }
    char *dec = NULL;
    int dec_len = 0;
    // Success does not prove the password right: a wrong key can now and then yield valid padding.
    // Fewer than 32 bytes cannot hold the secret and are refused.
    if (crypt_random_key(0, passwd, version, repo_salt, enc, 48, &dec,
                         &dec_len) < 0 || dec_len < 32) {
        g_warning("Failed to decrypt random key.\n");
        // dec is still NULL if decryption failed; it is set only when the text came out too short.
        if (dec)
            OPENSSL_cleanse(dec, dec_len);
        g_free(dec);
        return -1;
    }
    memcpy(secret, dec, 32);
    OPENSSL_cleanse(dec, dec_len);
    g_free(dec);
    return 0;
}

int drovik_decrypt_repo_enc_key(int version, const char *passwd,
                                const char *random_key, const char *repo_salt,
                                unsigned char *key_out, unsigned char *iv_out)
{
    if (version <= 0)
        return -1;
    // Version 1 has no random key, so the password gives the file key directly.
    if (version == 1)
        return drovik_derive_key_and_iv(passwd, (int)strlen(passwd), 1,
                                        repo_salt, key_out, iv_out);
    if (!random_key || random_key[0] == '\0') {
        g_warning("Empty random key.\n");
        return -1;
    }
    SecretBytes<32> secret;
    if (open_random_key(passwd, version, repo_salt, random_key, secret.b) < 0)
        return -1;
    // The length is passed as 32 because the secret is binary and may contain zero bytes. The
    // derivation is the one used for passwords, with the secret in place of the password.
    return drovik_derive_key_and_iv((const char *)secret.b, 32, version,
                                    repo_salt, key_out, iv_out);
}

int drovik_reencrypt_random_key(const char *old_passwd,
                                const char *old_random_key,
                                const char *new_passwd, char *new_random_key,
                                int version, const char *repo_salt)
{
    SecretBytes<32> secret;
    if (open_random_key(old_passwd, version, repo_salt, old_random_key,
                        secret.b) < 0)
        return -1;
    // The same secret is wrapped again, so data already encrypted stays readable. The magic
    // depends on the password and has to be generated anew by the caller.
    return encrypt_random_key_hex(new_passwd, version, repo_salt, secret.b,
                                  new_random_key);
}
