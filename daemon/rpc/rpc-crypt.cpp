// Key material for a new encrypted library.
#include "rpc-functions.h"

#include "common/store/crypt.h"
#include "rpc-errors.h"
#include "lib/repo.h"

namespace {

// NULL and unknown names both give FALSE, because g_strcmp0 accepts NULL. That is not an error for
// the caller, which then generates a magic and does not look at the hash parameters.
gboolean is_pwd_hash_algo(const char *algo)
{
    return g_strcmp0(algo, "pbkdf2_sha256") == 0 || g_strcmp0(algo, "argon2id") == 0;
}

}  // namespace

DrovikEncryptionInfo *drovik_rpc_generate_magic_and_random_key(int enc_version,
                                                               const char *repo_id,
                                                               const char *passwd,
                                                               const char *pwd_hash_algo,
                                                               const char *pwd_hash_params,
                                                               GError **error)
{
    if (!repo_id || !passwd) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Argument should not be null");
        return NULL;
    }
    if (!drovik_rpc_check_repo_id(repo_id, error))
        return NULL;
    if (enc_version < 1 || enc_version > 4) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Unsupported encryption version");
        return NULL;
    }
    gboolean use_pwd_hash = is_pwd_hash_algo(pwd_hash_algo);
    if (use_pwd_hash && !drovik_pwd_hash_params_valid(pwd_hash_algo, pwd_hash_params)) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid password hash parameters");
        return NULL;
    }

    // Each buffer leaves room for the terminator, so salt holds up to 64 characters and random_key
    // up to 96. They start empty because only one of magic and pwd_hash is generated; the other
    // goes into the record as an empty string.
    char salt[65] = "", magic[65] = "", pwd_hash[65] = "", random_key[97] = "";
    // Versions 1 and 2 pass NULL as the salt and start with ret 0, so version 2 goes straight to
    // the magic or password hash. Version 3 fills the salt first, because both later steps read it
    // through salt_arg.
    const char *salt_arg = enc_version >= 3 ? salt : NULL;
    int ret = enc_version >= 3 ? drovik_generate_repo_salt(salt) : 0;
    if (ret == 0)
        ret = use_pwd_hash ? drovik_generate_pwd_hash(enc_version, repo_id, passwd, salt_arg,
                                                      pwd_hash_algo, pwd_hash_params, pwd_hash)
                           : drovik_generate_magic(enc_version, repo_id, passwd, salt_arg, magic);
    // Each step runs only when the one before returned 0, so no key is made after a failed salt or
    // hash.
    if (ret == 0)
        ret = drovik_generate_random_key(passwd, enc_version, salt_arg, random_key);
    if (ret < 0) {
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Failed to generate the key material");
        return NULL;
    }

    auto *info = (DrovikEncryptionInfo *)g_object_new(
        DROVIK_TYPE_ENCRYPTION_INFO, "repo-id", repo_id, "passwd", passwd, "enc-version",
        enc_version, "magic", magic, "pwd-hash", pwd_hash, "random-key", random_key, NULL);
    // For versions 1 and 2 the property is left at its default instead of being set to the empty
    // buffer.
    if (enc_version >= 3)
        g_object_set(info, "salt", salt, NULL);
    return info;
}
