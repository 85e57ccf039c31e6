/*
 * Builds commits, computes their ids and converts them to and from JSON. drov_commit_new is the
 * one constructor: callers use it directly, and drov_commit_from_data reaches it through
 * commit_from_json once the ids in the JSON have been checked. drov_commit_to_data goes the other
 * way and omits unset fields, which the readers then see as NULL or 0. A commit starts with one
 * reference and is released by the drov_commit_unref that drops the last.
 */
#include "common/store/commit.h"

#include "common/utils/ids.h"
#include "common/utils/text.h"

#include <initializer_list>
#include <jansson.h>
#include <openssl/evp.h>
#include <string.h>

static void free_commit(DrovCommit *c)
{
    // A heap string added to DrovCommit must join this list or it leaks. Unset ones are NULL,
    // which g_free ignores.
    for (char *s : {c->description, c->creator_name, c->parent_id,
                    c->second_parent_id, c->repo_name, c->repo_desc,
                    c->repo_category, c->device_name, c->client_version,
                    c->magic, c->random_key, c->salt, c->pwd_hash,
                    c->pwd_hash_algo, c->pwd_hash_params})
        g_free(s);
    g_free(c);
}

// SHA-1 over the fields in a fixed order, so changing the order or the bytes fed in changes the id
// of the same commit.
void drov_commit_compute_id(const char *root_id, const char *creator_id,
                            const char *creator_name, const char *description,
                            gint64 ctime, char *out)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), NULL);
    // Reads 41 bytes whatever the text length: 40 digits and the NUL. Both id arguments must
    // therefore point to buffers of at least that size.
    EVP_DigestUpdate(ctx, root_id, 41);
    EVP_DigestUpdate(ctx, creator_id, 41);
    // A NULL name adds nothing, while an empty one still adds its NUL byte, so the two give
    // different ids.
    if (creator_name)
        EVP_DigestUpdate(ctx, creator_name, strlen(creator_name) + 1);
    EVP_DigestUpdate(ctx, description, strlen(description) + 1);
    // Big-endian on every host, so the same time hashes alike everywhere.
    guint64 be = GUINT64_TO_BE((guint64)ctime);
    EVP_DigestUpdate(ctx, &be, sizeof(be));
    unsigned char sha1[DROV_SHA1_LEN];
    EVP_DigestFinal_ex(ctx, sha1, NULL);
    EVP_MD_CTX_free(ctx);
    drov_bytes_to_hex(sha1, DROV_SHA1_LEN, out);
}

DrovCommit *drov_commit_new(const char *commit_id, const char *repo_id,
                            const char *root_id, const char *creator_name,
                            const char *creator_id, const char *description,
                            gint64 ctime)
{
    g_return_val_if_fail(repo_id != NULL, NULL);
    g_return_val_if_fail(root_id != NULL && creator_id != NULL, NULL);
    g_return_val_if_fail(description != NULL, NULL);

    // Zeroed memory leaves the optional strings NULL and the flags and version 0 until the caller
    // sets them.
    DrovCommit *c = g_new0(DrovCommit, 1);
    c->ref_count = 1;
    g_strlcpy(c->repo_id, repo_id, sizeof(c->repo_id));
    // The id covers 41 bytes of each, so pad short values with NULs.
    g_strlcpy(c->root_id, root_id, sizeof(c->root_id));
    g_strlcpy(c->creator_id, creator_id, sizeof(c->creator_id));
    c->creator_name = g_strdup(creator_name);
    c->description = g_strdup(description);
    // The time is settled before the id is computed below, so the hash covers the value that is
    // stored.
    c->ctime = ctime != 0 ? ctime : (gint64)time(NULL);
    // A given id is taken as it stands and not compared with the hash of the fields.
    if (commit_id)
        g_strlcpy(c->commit_id, commit_id, sizeof(c->commit_id));
    else
        drov_commit_compute_id(c->root_id, c->creator_id, c->creator_name,
                               c->description, c->ctime, c->commit_id);
    return c;
}

void drov_commit_ref(DrovCommit *commit)
{
    // The caller must already hold a reference; otherwise another thread could free the commit
    // first.
    g_atomic_int_inc(&commit->ref_count);
}

void drov_commit_unref(DrovCommit *commit)
{
    // Only the thread that brings the count to zero sees TRUE, so the commit is freed once. NULL
    // is accepted.
    if (commit && g_atomic_int_dec_and_test(&commit->ref_count))
        free_commit(commit);
}

/* ---- writing ---- */

static void set_str(json_t *o, const char *key, const char *value)
{
    json_object_set_new(o, key, json_string(value));
}

static void set_str_if(json_t *o, const char *key, const char *value)
{
    if (value)
        set_str(o, key, value);
}

static void set_str_or_null(json_t *o, const char *key, const char *value)
{
    // Writes the key even without a value, as JSON null; get_str reads null and a missing key
    // alike, as NULL.
    json_object_set_new(o, key, value ? json_string(value) : json_null());
}

static void set_flag(json_t *o, const char *key, int flag)
{
    // Zero is left out, since get_int gives 0 for a missing key. Nonzero values are all written as
    // 1.
    if (flag)
        json_object_set_new(o, key, json_integer(1));
}

static void set_encryption(json_t *o, DrovCommit *c)
{
    // The value is the text "true": that is what peers compare against.
    set_str(o, "encrypted", "true");
    json_object_set_new(o, "enc_version", json_integer(c->enc_version));
    // The fields build up by version: 1 has the magic, 2 adds the key, 3 adds the salt. A password
    // hash takes the place of the magic, as in read_encryption.
    if (c->enc_version >= 1 && !c->pwd_hash)
        set_str_if(o, "magic", c->magic);
    if (c->enc_version >= 2)
        set_str_if(o, "key", c->random_key);
    if (c->enc_version >= 3)
        set_str_if(o, "salt", c->salt);
    if (c->pwd_hash) {
        set_str(o, "pwd_hash", c->pwd_hash);
        set_str_if(o, "pwd_hash_algo", c->pwd_hash_algo);
        set_str_if(o, "pwd_hash_params", c->pwd_hash_params);
    }
}

char *drov_commit_to_data(DrovCommit *c, gsize *len)
{
    json_t *o = json_object();
    set_str(o, "commit_id", c->commit_id);
    set_str(o, "root_id", c->root_id);
    set_str(o, "repo_id", c->repo_id);
    set_str_if(o, "creator_name", c->creator_name);
    set_str(o, "creator", c->creator_id);
    set_str(o, "description", c->description);
    json_object_set_new(o, "ctime", json_integer(c->ctime));
    set_str_or_null(o, "parent_id", c->parent_id);
    set_str_or_null(o, "second_parent_id", c->second_parent_id);
    set_str_if(o, "repo_name", c->repo_name);
    set_str_if(o, "repo_desc", c->repo_desc);
    set_str_or_null(o, "repo_category", c->repo_category);
    set_str_if(o, "device_name", c->device_name);
    set_str_if(o, "client_version", c->client_version);
    if (c->encrypted)
        set_encryption(o, c);
    set_flag(o, "no_local_history", c->no_local_history);
    if (c->version != 0)
        json_object_set_new(o, "version", json_integer(c->version));
    set_flag(o, "conflict", c->conflict);
    set_flag(o, "new_merge", c->new_merge);
    set_flag(o, "repaired", c->repaired);

    char *text = json_dumps(o, 0);
    json_decref(o);
    // Jansson allocates with malloc, but callers release the result with g_free, hence the copy.
    char *copy = g_strdup(text);
    free(text);
    *len = strlen(copy);
    return copy;
}

/* ---- reading ---- */

static const char *get_str(json_t *o, const char *key)
{
    // NULL for a missing key or a value that is not a string. The pointer belongs to o, so what
    // outlives o must be duplicated.
    return json_string_value(json_object_get(o, key));
}

static gint64 get_int(json_t *o, const char *key)
{
    return json_integer_value(json_object_get(o, key));
}

static gboolean valid_parent(json_t *o, const char *key)
{
    json_t *v = json_object_get(o, key);
    // A missing or null parent passes; only a string has to be a valid id.
    return !json_is_string(v) || is_object_id_valid(json_string_value(v));
}

static gboolean has_len(const char *s, size_t len)
{
    return s && strlen(s) == len;
}

// Checks the key material each encryption version needs.
static gboolean encryption_fields_valid(int enc_version, const char *check,
                                        const char *key, const char *salt)
{
    // Lengths are in hex digits: 32 for a 16-byte check value, 64 for 32 bytes, and 96 for the 48
    // bytes a 32-byte secret takes once encrypted with padding.
    switch (enc_version) {
    case 0:
        return TRUE;
    case 1:
        return has_len(check, 32);
    case 2:
        return has_len(check, 64) && has_len(key, 96);
    case 3:
    case 4:
        return has_len(check, 64) && has_len(key, 96) && has_len(salt, 64);
    default:
        g_warning("Unknown encryption version %d.\n", enc_version);
        return FALSE;
    }
}

static gboolean read_encryption(json_t *o, DrovCommit *c)
{
    const char *enc = get_str(o, "encrypted");
    // Only the text "true" counts; a JSON boolean gives NULL from get_str and the commit is read
    // as unencrypted.
    if (g_strcmp0(enc, "true") != 0 || !json_object_get(o, "enc_version"))
        return TRUE;
    int v = (int)get_int(o, "enc_version");
    const char *magic = get_str(o, "magic");
    const char *pwd_hash = get_str(o, "pwd_hash");
    const char *key = v >= 2 ? get_str(o, "key") : NULL;
    const char *salt = v >= 3 ? get_str(o, "salt") : NULL;
    // The value checked is the one kept (and written back): with a password
    // hash the magic is dropped, so a magic of the right length must not
    // let a password hash of the wrong one through.
    if (!encryption_fields_valid(v, pwd_hash ? pwd_hash : magic, key, salt))
        return FALSE;
    c->encrypted = TRUE;
    c->enc_version = v;
    if (!pwd_hash)
        c->magic = g_strdup(magic);
    c->random_key = g_strdup(key);
    c->salt = g_strdup(salt);
    if (pwd_hash) {
        c->pwd_hash = g_strdup(pwd_hash);
        c->pwd_hash_algo = g_strdup(get_str(o, "pwd_hash_algo"));
        c->pwd_hash_params = g_strdup(get_str(o, "pwd_hash_params"));
    }
    return TRUE;
}

static const char *or_empty(const char *s)
{
    return s ? s : "";
}

static DrovCommit *commit_from_json(const char *commit_id, json_t *o)
{
    const char *repo_id = get_str(o, "repo_id");
    const char *root_id = get_str(o, "root_id");
    const char *creator = get_str(o, "creator");
    // Checked before anything is allocated, so this return has nothing to release.
    if (!is_uuid_valid(repo_id) || !is_object_id_valid(root_id) ||
        !has_len(creator, 40) || !valid_parent(o, "parent_id") ||
        !valid_parent(o, "second_parent_id"))
        return NULL;

    g_autofree char *creator_name = NULL;
    if (get_str(o, "creator_name"))
        creator_name = g_ascii_strdown(get_str(o, "creator_name"), -1);
    // drov_commit_new refuses a NULL description, so a missing one becomes empty. A missing ctime
    // arrives as 0 and turns into the current time.
    DrovCommit *c = drov_commit_new(commit_id, repo_id, root_id, creator_name,
                                    creator, or_empty(get_str(o, "description")),
                                    get_int(o, "ctime"));
    c->parent_id = g_strdup(get_str(o, "parent_id"));
    c->second_parent_id = g_strdup(get_str(o, "second_parent_id"));
    c->repo_name = g_strdup(or_empty(get_str(o, "repo_name")));
    c->repo_desc = g_strdup(or_empty(get_str(o, "repo_desc")));
    c->repo_category = g_strdup(get_str(o, "repo_category"));
    c->device_name = g_strdup(get_str(o, "device_name"));
    c->client_version = g_strdup(get_str(o, "client_version"));
    if (!read_encryption(o, c)) {
        drov_commit_unref(c);
        return NULL;
    }
    c->no_local_history = get_int(o, "no_local_history") != 0;
    c->new_merge = get_int(o, "new_merge") != 0;
    c->conflict = get_int(o, "conflict") != 0;
    c->repaired = get_int(o, "repaired") != 0;
    c->version = (int)get_int(o, "version");
    return c;
}

DrovCommit *drov_commit_from_data(const char *commit_id, const char *data,
                                  gsize len)
{
    json_error_t jerr;
    json_t *o = json_loadb(data, len, 0, &jerr);
    if (!o) {
        // Older clients stored texts that are not valid UTF-8.
        g_autofree char *fixed = (char *)g_memdup2(data, len);
        // A NUL counted in len would make the parser fail, so it is dropped: 10 bytes ending in
        // NUL are parsed as 9.
        gsize fix_len = (len > 0 && fixed[len - 1] == '\0') ? len - 1 : len;
        utf8_replace_invalid(fixed, fix_len);
        o = json_loadb(fixed, fix_len, 0, &jerr);
    }
    if (!o) {
        g_warning("Failed to load commit json object: %s.\n", jerr.text);
        return NULL;
    }
    DrovCommit *c = json_is_object(o) ? commit_from_json(commit_id, o) : NULL;
    // Safe only after commit_from_json has copied its strings, because they pointed into o.
    json_decref(o);
    return c;
}
