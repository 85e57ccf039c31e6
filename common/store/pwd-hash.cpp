// Password hashes of encrypted libraries: argon2id or PBKDF2-HMAC-SHA256.
#include "common/store/crypt.h"

#include "common/utils/ids.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdint.h>
#include <string.h>

namespace {

// The fields are 64 bits wide so that a parsed value keeps its size until argon2_params_usable has
// checked it; they are narrowed to 32 bits only for the argon2 call.
struct Argon2Params {
    int64_t t_cost = 2;
    int64_t m_cost = 102400;
    int64_t parallelism = 8;
};

// The leading decimal integer of text, 0 when there is none (as atoi
// reads it, without atoi's undefined overflow).
int64_t leading_int(const char *text)
{
    return g_ascii_strtoll(text, NULL, 10);
}

// Reads "passes,KiB,lanes". Absent text, or a number of fields other than three, gives all the
// defaults; among three fields, one below 1 or without a number falls back alone. So "4,x,2" gives
// 4 passes, 102400 KiB and 2 lanes, while "4,65536" gives 2, 102400 and 8.
Argon2Params parse_argon2_params(const char *params)
{
    Argon2Params p;
    if (!params)
        return p;
    g_auto(GStrv) parts = g_strsplit(params, ",", -1);
    if (g_strv_length(parts) != 3)
        return p;
    int64_t values[3];
    for (int i = 0; i < 3; i++)
        values[i] = leading_int(g_strstrip(parts[i]));
    if (values[0] >= 1)
        p.t_cost = values[0];
    if (values[1] >= 1)
        p.m_cost = values[1];
    if (values[2] >= 1)
        p.parallelism = values[2];
    return p;
}

// The parameters come from the server. A desktop computer checks a
// password within seconds and without giving up most of its memory: more
// than these is refused (the defaults are 2 passes over 100 MiB with 8
// lanes, and 1000 PBKDF2 iterations).
#define ARGON2_MAX_AFFORDED_PASSES 16
// Counted in KiB, so this is 1 GiB.
#define ARGON2_MAX_AFFORDED_KIB (1024 * 1024)
#define ARGON2_MAX_AFFORDED_LANES 64
#define PBKDF2_MAX_AFFORDED_ITERATIONS 5000000

// What argon2 accepts and this client affords.
gboolean argon2_params_usable(const Argon2Params &p)
{
    // Upper bounds only, as parsing leaves no value below 1. The last test is argon2's own minimum
    // of 8 KiB per lane (2 * 4 sync points): 8 lanes need 64 KiB, 64 lanes need 512. Lanes are
    // bounded before that product is formed, so it cannot overflow.
    return p.t_cost <= ARGON2_MAX_AFFORDED_PASSES && p.parallelism <= ARGON2_MAX_AFFORDED_LANES &&
           p.m_cost <= ARGON2_MAX_AFFORDED_KIB &&
           p.m_cost >= 2 * (int64_t)ARGON2_SYNC_POINTS * p.parallelism;
}

// 1000 when absent or below 1; -1 past what this client affords.
int pbkdf2_iterations(const char *params)
{
    // A number too long for 64 bits comes back as the largest int64_t, so it ends above the limit
    // and gives -1 instead of wrapping to a small count.
    int64_t n = params ? leading_int(params) : 0;
    if (n < 1)
        return 1000;
    return n <= PBKDF2_MAX_AFFORDED_ITERATIONS ? (int)n : -1;
}

// Decodes hex pairs until the first pair that is not hex.
void salt_from_text(const char *text, unsigned char *salt)
{
    // Bytes the text does not supply stay zero: 16 hex digits fill 8 bytes and leave 24 zeros. The
    // hash always takes all 32, so this padding is part of the result.
    memset(salt, 0, 32);
    // The first digit of a pair is tested before the second, so reading stops at the terminator,
    // and an odd last digit is ignored.
    for (int i = 0; i < 32 && text && text[2 * i] && text[2 * i + 1]; i++)
        if (drov_hex_to_bytes(text + 2 * i, salt + i, 1) < 0)
            break;
}

}  // namespace

// Fills out with copies that it owns until pwd_hash_params_clear. An algorithm other than the two
// known ones, or NULL, leaves both fields NULL. The parameters are copied as given; their range is
// checked when a hash is computed.
void password_hash_params_defaults(const char *algo, const char *params,
                                   PwdHashParams *out)
{
    // Old pointers are overwritten, not freed: a record in use has to be cleared before it is
    // filled again.
    out->algo = NULL;
    out->params_str = NULL;
    if (g_strcmp0(algo, "pbkdf2_sha256") == 0) {
        out->algo = g_strdup(algo);
        out->params_str = g_strdup(params ? params : "1000");
    } else if (g_strcmp0(algo, "argon2id") == 0) {
        out->algo = g_strdup(algo);
        out->params_str = g_strdup(params ? params : "2,102400,8");
    }
    g_message("password hash algorithms: %s, params: %s\n ",
              out->algo ? out->algo : "(none)",
              out->params_str ? out->params_str : "(none)");
}

void pwd_hash_params_clear(PwdHashParams *params)
{
    g_clear_pointer(&params->algo, g_free);
    g_clear_pointer(&params->params_str, g_free);
}

// Whatever is not "argon2id", NULL included, is judged by the PBKDF2 rule.
// drovik_password_hash_compute branches the same way, and the two have to stay in step.
gboolean drovik_pwd_hash_params_valid(const char *algo, const char *params)
{
    if (g_strcmp0(algo, "argon2id") == 0)
        return argon2_params_usable(parse_argon2_params(params));
    return pbkdf2_iterations(params) > 0;
}

// Writes 32 raw bytes to out and returns 0, or returns -1 after logging the reason.
int drovik_password_hash_compute(const char *data_in, int in_len,
                                 const char *salt_text, const char *algo,
                                 const char *params, unsigned char *out)
{
    unsigned char salt[32];
    salt_from_text(salt_text, salt);
    // Has to come before either algorithm runs: it makes the casts to uint32_t below lossless and
    // keeps the -1 of pbkdf2_iterations from being passed on as a count.
    if (!drovik_pwd_hash_params_valid(algo, params)) {
        g_warning("Invalid password hash parameters for %s: %s.\n", algo,
                  params ? params : "(none)");
        return -1;
    }
    if (g_strcmp0(algo, "argon2id") == 0) {
        Argon2Params p = parse_argon2_params(params);
        int rc = argon2id_hash_raw((uint32_t)p.t_cost, (uint32_t)p.m_cost,
                                   (uint32_t)p.parallelism, data_in, in_len,
                                   salt, sizeof(salt), out, 32);
        if (rc != ARGON2_OK) {
            g_warning("Failed to compute the argon2id password hash: %s.\n",
                      argon2_error_message(rc));
            return -1;
        }
        return 0;
    }
    if (PKCS5_PBKDF2_HMAC(data_in, in_len, salt, sizeof(salt),
                          pbkdf2_iterations(params), EVP_sha256(), 32,
                          out) != 1) {
        g_warning("Failed to compute the PBKDF2 password hash.\n");
        return -1;
    }
    return 0;
}

// Writes the hash as 64 hex digits, so pwd_hash needs room for 65 characters; on failure it
// becomes an empty string.
int drovik_generate_pwd_hash(int version, const char *repo_id,
                             const char *passwd, const char *repo_salt,
                             const char *algo, const char *params,
                             char *pwd_hash)
{
    char fixed_hex[17];
    const char *salt = repo_salt;
    // Up to version 2 repo_salt is ignored and the built-in 8 bytes are used, turned into 16 hex
    // digits because the hash function takes its salt as text.
    if (version <= 2) {
        drov_bytes_to_hex(drovik_fixed_salt, 8, fixed_hex);
        salt = fixed_hex;
    }
    // The library's identifier goes in front of the password, so one password gives different
    // hashes in two libraries even under the fixed salt.
    g_autofree char *input = g_strconcat(repo_id, passwd, NULL);
    unsigned char hash[32] = {0};
    int ret = drovik_password_hash_compute(input, (int)strlen(input), salt,
                                           algo, params, hash);
    // Unlike a plain memset before a free, this wipe is not optimised away.
    OPENSSL_cleanse(input, strlen(input));
    if (ret == 0)
        drov_bytes_to_hex(hash, 32, pwd_hash);
    else
        pwd_hash[0] = '\0';
    OPENSSL_cleanse(hash, sizeof(hash));
    return ret;
}

int drovik_pwd_hash_verify_repo_passwd(int version, const char *repo_id,
                                       const char *passwd,
                                       const char *repo_salt,
                                       const char *pwd_hash, const char *algo,
                                       const char *params)
{
    char computed[65] = {0};
    // A hash that could not be computed proves nothing about the password.
    if (drovik_generate_pwd_hash(version, repo_id, passwd, repo_salt, algo,
                                 params, computed) < 0)
        return -1;
    // The length test keeps the comparison within the stored string. CRYPTO_memcmp takes the same
    // time wherever the first difference lies.
    int ret = (pwd_hash && strlen(pwd_hash) == 64 &&
               CRYPTO_memcmp(computed, pwd_hash, 64) == 0) ? 0 : -1;
    OPENSSL_cleanse(computed, sizeof(computed));
    return ret;
}
