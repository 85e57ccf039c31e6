// Password hashes of encrypted libraries: argon2id or PBKDF2-HMAC-SHA256.
#include "common/store/crypt.h"

#include "common/utils/utils.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Argon2Params {
    int t_cost = 2;
    int m_cost = 102400;
    int parallelism = 8;
};

Argon2Params parse_argon2_params(const char *params)
{
    Argon2Params p;
    if (!params)
        return p;
    g_auto(GStrv) parts = g_strsplit(params, ",", -1);
    if (g_strv_length(parts) != 3)
        return p;
    int values[3];
    for (int i = 0; i < 3; i++)
        values[i] = atoi(g_strstrip(parts[i]));
    if (values[0] >= 1)
        p.t_cost = values[0];
    if (values[1] >= 1)
        p.m_cost = values[1];
    if (values[2] >= 1)
        p.parallelism = values[2];
    return p;
}

// Decodes hex pairs until the first pair that is not hex.
void salt_from_text(const char *text, unsigned char *salt)
{
    memset(salt, 0, 32);
    for (int i = 0; i < 32 && text && text[2 * i] && text[2 * i + 1]; i++)
        if (drov_hex_to_bytes(text + 2 * i, salt + i, 1) < 0)
            break;
}

}  // namespace

void password_hash_params_defaults(const char *algo, const char *params,
                                   PwdHashParams *out)
{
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

int drovik_password_hash_compute(const char *data_in, int in_len,
                                 const char *salt_text, const char *algo,
                                 const char *params, unsigned char *out)
{
    unsigned char salt[32];
    salt_from_text(salt_text, salt);
    if (g_strcmp0(algo, "argon2id") == 0) {
        Argon2Params p = parse_argon2_params(params);
        return argon2id_hash_raw(p.t_cost, p.m_cost, p.parallelism, data_in,
                                 in_len, salt, sizeof(salt), out, 32) ==
                       ARGON2_OK ? 0 : -1;
    }
    int iterations = params ? atoi(params) : 0;
    if (iterations < 1)
        iterations = 1000;
    return PKCS5_PBKDF2_HMAC(data_in, in_len, salt, sizeof(salt), iterations,
                             EVP_sha256(), 32, out) == 1 ? 0 : -1;
}

void drovik_generate_pwd_hash(int version, const char *repo_id,
                              const char *passwd, const char *repo_salt,
                              const char *algo, const char *params,
                              char *pwd_hash)
{
    char fixed_hex[17];
    const char *salt = repo_salt;
    if (version <= 2) {
        drov_bytes_to_hex(drovik_fixed_salt, 8, fixed_hex);
        salt = fixed_hex;
    }
    g_autofree char *input = g_strconcat(repo_id, passwd, NULL);
    unsigned char hash[32] = {0};
    drovik_password_hash_compute(input, (int)strlen(input), salt, algo, params,
                                 hash);
    OPENSSL_cleanse(input, strlen(input));
    drov_bytes_to_hex(hash, 32, pwd_hash);
    OPENSSL_cleanse(hash, sizeof(hash));
}

int drovik_pwd_hash_verify_repo_passwd(int version, const char *repo_id,
                                       const char *passwd,
                                       const char *repo_salt,
                                       const char *pwd_hash, const char *algo,
                                       const char *params)
{
    char computed[65] = {0};
    drovik_generate_pwd_hash(version, repo_id, passwd, repo_salt, algo, params,
                             computed);
    int ret = (pwd_hash && strlen(pwd_hash) == 64 &&
               CRYPTO_memcmp(computed, pwd_hash, 64) == 0) ? 0 : -1;
    OPENSSL_cleanse(computed, sizeof(computed));
    return ret;
}
