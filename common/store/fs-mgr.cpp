/*
 * Keeps directory and file objects in the "fs" object store by id, and checks that stored or
 * received bytes are the object an id names. Loads read the bytes and pass them to the directory
 * or file parser; saves write a serialised form under its id. Version 0 bytes are binary, while
 * later versions are inflated before they are hashed or parsed. The empty id is answered without
 * touching the disk. Received bytes are checked by id first and parsed afterwards, and the parsed
 * object can be handed to the caller instead of being released.
 */
#include "common/store/fs-mgr.h"

#include "common/store/fresh-objects.h"
#include "common/store/fs-json.h"
#include "common/utils/compress.h"
#include "common/utils/ids.h"

#include <jansson.h>
#include <string.h>

// The store is opened first, so a failure there returns NULL with nothing else to release. g_new0
// leaves block_size and disable_block_hash at zero until the owner sets them.
DrovFSManager *drov_fs_manager_new(const char *data_dir,
                                   DrovBlockManager *block_mgr)
{
    DrovObjStore *store = drov_obj_store_new(data_dir, "fs");
    if (!store)
        return NULL;
    DrovFSManager *mgr = g_new0(DrovFSManager, 1);
    mgr->obj_store = store;
    mgr->block_mgr = block_mgr;
    mgr->fresh = drov_fresh_objects_new(DROV_FRESH_OBJECTS_MAX);
    return mgr;
}

int drov_fs_manager_init(DrovFSManager *mgr)
{
    if (drov_obj_store_init(mgr->obj_store) < 0) {
        g_warning("[fs mgr] Failed to init fs object store.\n");
        return -1;
    }
    return 0;
}

// Accepts NULL. block_mgr is left alone because the manager only borrows it.
void drov_fs_manager_free(DrovFSManager *mgr)
{
    if (!mgr)
        return;
    drov_obj_store_free(mgr->obj_store);
    drov_fresh_objects_free(mgr->fresh);
    g_free(mgr);
}

// g_strcmp0 tolerates a NULL id, which compares as different from the empty id.
static gboolean is_empty_id(const char *id)
{
    return g_strcmp0(id, DROV_EMPTY_OBJECT_ID) == 0;
}

int drov_fs_dir_save(DrovFSManager *mgr, const char *store_id, int version,
                     DrovFsDir *dir)
{
    // Nothing to write counts as success, so callers can save any directory without testing for
    // the empty one.
    if (is_empty_id(dir->dir_id))
        return 0;
    // The directory must already carry its serialised bytes; they are not built here.
    if (!dir->data)
        return -1;
    return drov_obj_store_write_obj(mgr->obj_store, store_id, version,
                                    dir->dir_id, dir->data, dir->ondisk_size,
                                    FALSE);
}

// Reads an object's stored bytes; the caller g_frees them.
static int read_object(DrovFSManager *mgr, const char *store_id, int version,
                       const char *id, uint8_t **data, int *len)
{
    // *data is assigned only after a successful read, so a caller's g_autofree pointer stays NULL
    // on failure.
    void *buf = NULL;
    if (drov_obj_store_read_obj(mgr->obj_store, store_id, version, id, &buf,
                                len) < 0)
        return -1;
    *data = (uint8_t *)buf;
    return 0;
}

DrovFsDir *drov_fs_manager_load_dir(DrovFSManager *mgr, const char *store_id,
                                    int version, const char *dir_id)
{
    if (is_empty_id(dir_id))
        return drov_fs_dir_new(NULL, NULL, version);
    g_autofree uint8_t *data = NULL;
    int len = 0;
    if (read_object(mgr, store_id, version, dir_id, &data, &len) < 0) {
        g_warning("[fs mgr] Failed to read dir %s.\n", dir_id);
        return NULL;
    }
    return drov_fs_dir_from_data(dir_id, data, len, version);
}

// Only version 0 directories are tested for order; later versions are returned as loaded, and so
// is NULL.
DrovFsDir *drov_fs_manager_load_dir_sorted(DrovFSManager *mgr,
                                           const char *store_id, int version,
                                           const char *dir_id)
{
    DrovFsDir *dir = drov_fs_manager_load_dir(mgr, store_id, version, dir_id);
    if (!dir || version > 0 || drov_fs_dirents_in_order(dir->entries))
        return dir;
    // Sorting can change the head of the list, so the result has to be stored back in the
    // directory.
    dir->entries = drov_fs_dirents_sort(dir->entries);
    return dir;
}

// The caller owns one reference to the result and drops it with drov_fs_file_unref.
DrovFsFile *drov_fs_manager_get_file(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *file_id)
{
    if (is_empty_id(file_id))
        return drov_fs_file_new_empty(version);
    g_autofree uint8_t *data = NULL;
    int len = 0;
    if (read_object(mgr, store_id, version, file_id, &data, &len) < 0) {
        g_warning("[fs mgr] Failed to read file %s.\n", file_id);
        return NULL;
    }
    return drov_fs_file_from_data(file_id, data, len, version);
}

gboolean drov_fs_manager_has_object(DrovFSManager *mgr, const char *store_id,
                                    int version, const char *id)
{
    if (is_empty_id(id))
        return TRUE;
    return drov_obj_store_obj_exists(mgr->obj_store, store_id, version, id);
}

void drov_fs_manager_delete_object(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *id)
{
    drov_obj_store_delete_obj(mgr->obj_store, store_id, version, id);
}

int drov_fs_manager_remove_store(DrovFSManager *mgr, const char *store_id)
{
    return drov_obj_store_remove_store(mgr->obj_store, store_id);
}

// Version 0 keeps the type in its first four bytes, big-endian: 00 00 00 03 gives 3, a directory.
// Later versions have to be inflated and parsed in full just to read the "type" key.
int drov_fs_object_type_from_data(const uint8_t *data, int len, int version)
{
    if (version == 0) {
        if (len < 4)
            return -1;
        uint32_t type;
        // memcpy avoids a misaligned read, as data may start at any address.
        memcpy(&type, data, 4);
        type = GUINT32_FROM_BE(type);
        if (type != DROV_METADATA_TYPE_FILE && type != DROV_METADATA_TYPE_DIR) {
            g_warning("Invalid object type %d.\n", (int)type);
            return -1;
        }
        return (int)type;
    }
    guint8 *text = NULL;
    int text_len = 0;
    if (zlib_decompress_buffer(data, len, &text, &text_len) < 0)
        return -1;
    json_t *o = json_loadb((const char *)text, text_len, 0, NULL);
    g_free(text);
    // A missing or non-integer "type" reads as 0 in jansson and is refused below, as is the -1 for
    // text that does not parse. The number is taken out before json_decref frees the tree.
    int type = o ? (int)json_integer_value(json_object_get(o, "type")) : -1;
    json_decref(o);
    if (type != DROV_METADATA_TYPE_FILE && type != DROV_METADATA_TYPE_DIR) {
        g_warning("Invalid fs type %d.\n", type);
        return -1;
    }
    return type;
}

/* ---- verification ---- */

static gboolean sha1_hex_matches(const uint8_t *data, int len, const char *id)
{
    // The comparison is exact, so id must use the same letter case that drov_bytes_to_hex writes.
    // hex holds 40 digits and the terminator.
    unsigned char sha1[DROV_SHA1_LEN];
    char hex[41];
    drov_calculate_sha1(sha1, (const char *)data, len);
    drov_bytes_to_hex(sha1, DROV_SHA1_LEN, hex);
    return strcmp(hex, id) == 0;
}

// With verify_id FALSE only the structure is checked: the length of a file object, or whether a
// directory parses.
static gboolean verify_v0(const char *id, const uint8_t *data, int len,
                          gboolean verify_id)
{
    int type = drov_fs_object_type_from_data(data, len, 0);
    if (type == DROV_METADATA_TYPE_FILE) {
        // A 16-byte header is followed by 20-byte raw block ids. A length of 56 means (56 - 16) /
        // 20 = 2 blocks; 50 leaves a remainder of 14 and is refused. Exactly 16 is a file object
        // without blocks.
        if (len < 16 || (len - 16) % 20 != 0) {
            g_warning("[fs mgr] Bad drovik id list length %d.\n", len);
            return FALSE;
        }
        return !verify_id || sha1_hex_matches(data + 16, len - 16, id);
    }
    if (type == DROV_METADATA_TYPE_DIR) {
        // A version 0 directory id is computed from its entries rather than from the stored bytes,
        // so the directory must be parsed first.
        DrovFsDir *dir = drov_fs_dir_from_data(id, data, len, 0);
        if (!dir)
            return FALSE;
        char computed[41];
        drov_fs_dir_compute_v0_id(dir->entries, computed);
        drov_fs_dir_free(dir);
        return !verify_id || strcmp(computed, id) == 0;
    }
    g_warning("Invalid meta data type: %d.\n", type);
    return FALSE;
}

// A FALSE result has two meanings: with *io_error TRUE the object could not be read, otherwise its
// bytes failed the check. verify_id matters for version 0 only; later versions always have their
// hash compared.
gboolean drov_fs_manager_verify_object(DrovFSManager *mgr,
                                       const char *store_id, int version,
                                       const char *id, gboolean verify_id,
                                       gboolean *io_error)
{
    *io_error = FALSE;
    if (is_empty_id(id))
        return TRUE;
    g_autofree uint8_t *data = NULL;
    int len = 0;
    if (read_object(mgr, store_id, version, id, &data, &len) < 0) {
        g_warning("[fs mgr] Failed to read object %s:%s.\n", store_id, id);
        *io_error = TRUE;
        return FALSE;
    }
    if (version == 0)
        return verify_v0(id, data, len, verify_id);
    return drov_fs_object_verify_data(id, data, len, version);
}

gboolean drov_fs_object_verify_data(const char *id, const uint8_t *data,
                                    int len, int version)
{
    if (version == 0)
        return verify_v0(id, data, len, TRUE);
    // The id is the hash of the inflated text, so the same object compressed differently still
    // matches.
    g_autofree guint8 *text = NULL;
    int text_len = 0;
    if (zlib_decompress_buffer(data, len, &text, &text_len) < 0) {
        g_warning("Failed to decompress fs object %s.\n", id);
        return FALSE;
    }
    return sha1_hex_matches(text, text_len, id);
}

// A loaded object goes to *kept when kept is not NULL.
static gboolean file_loaded(DrovFsFile *file, DrovFsParsed *kept)
{
    // Ownership moves to kept, or the reference is dropped at once when the caller only wants to
    // know whether the bytes load. A NULL file leaves kept untouched.
    if (file && kept)
        kept->file = file;
    else if (file)
        drov_fs_file_unref(file);
    return file != NULL;
}

static gboolean dir_loaded(DrovFsDir *dir, DrovFsParsed *kept)
{
    if (dir && kept)
        kept->dir = dir;
    else if (dir)
        drov_fs_dir_free(dir);
    return dir != NULL;
}

void drov_fs_parsed_clear(DrovFsParsed *parsed)
{
    if (parsed->file)
        drov_fs_file_unref(parsed->file);
    if (parsed->dir)
        drov_fs_dir_free(parsed->dir);
    // Clearing the pointers makes a second call harmless.
    parsed->file = NULL;
    parsed->dir = NULL;
}

// A version-0 object loads as what its type says.
static gboolean loads_v0(const char *id, const uint8_t *data, int len, DrovFsParsed *kept)
{
    // Everything that is not a directory goes to the file parser. The caller has run verify_v0
    // before, which already refused unknown types.
    int type = drov_fs_object_type_from_data(data, len, 0);
    if (type == DROV_METADATA_TYPE_DIR)
        return dir_loaded(drov_fs_dir_from_data(id, data, len, 0), kept);
    return file_loaded(drov_fs_file_from_data(id, data, len, 0), kept);
}

static gboolean loads_json(const char *id, json_t *o, DrovFsParsed *kept)
{
    int type = (int)json_integer_value(json_object_get(o, "type"));
    if (type == DROV_METADATA_TYPE_DIR)
        return dir_loaded(drov_fs_dir_from_json(id, o), kept);
    if (type == DROV_METADATA_TYPE_FILE)
        return file_loaded(drov_fs_file_from_json(id, o), kept);
    g_warning("Invalid fs type %d.\n", type);
    return FALSE;
}

// Passing NULL for kept makes the parsed object be released as soon as it has loaded.
gboolean drov_fs_object_check_data(const char *id, const uint8_t *data, int len,
                                   int version)
{
    return drov_fs_object_check_data_kept(id, data, len, version, NULL);
}

gboolean drov_fs_object_check_data_kept(const char *id, const uint8_t *data, int len,
                                        int version, DrovFsParsed *kept)
{
    // Both pointers are reset before the first check, so each failing return below leaves the
    // caller with NULLs. Whatever kept held before is overwritten, not released.
    if (kept)
        *kept = {NULL, NULL};
    if (version == 0)
        return verify_v0(id, data, len, TRUE) && loads_v0(id, data, len, kept);
    g_autofree guint8 *text = NULL;
    int text_len = 0;
    if (zlib_decompress_buffer(data, len, &text, &text_len) < 0) {
        g_warning("Failed to decompress fs object %s.\n", id);
        return FALSE;
    }
    // The hash is compared first, then the block count is judged on the plain text. Both come
    // before json_loadb, so an oversized block list is refused before a JSON tree is built for it.
    if (!sha1_hex_matches(text, text_len, id) ||
        !drov_fs_file_text_in_bounds(id, (const char *)text, (size_t)text_len))
        return FALSE;
    json_error_t jerr;
    json_t *o = json_loadb((const char *)text, text_len, 0, &jerr);
    if (!o) {
        g_warning("Failed to load fs object %s: %s.\n", id, jerr.text);
        return FALSE;
    }
    // loads_json only borrows o, which therefore stays alive until the object has been built.
    gboolean ok = loads_json(id, o, kept);
    json_decref(o);
    return ok;
}

/* ---- file objects ---- */

int drov_fs_manager_write_file_object(DrovFSManager *mgr, const char *store_id,
                                      int version,
                                      const DrovFileBlocks *blocks,
                                      uint8_t *raw_id)
{
    g_autofree uint8_t *data = NULL;
    int len = 0;
    char hex[41];
    if (drov_fs_file_serialise(version, blocks, &data, &len, raw_id) < 0) {
        drov_bytes_to_hex(raw_id, 20, hex);
        g_warning("Failed to compress drovik obj %s:%s.\n", store_id, hex);
        return -1;
    }
    // The store is keyed by hex ids, while the caller gets the 20 raw bytes. raw_id is filled in
    // even when the object already exists and nothing is written.
    drov_bytes_to_hex(raw_id, 20, hex);
    // Identical content gives an identical object: keep the one on disk.
    if (drov_obj_store_obj_exists(mgr->obj_store, store_id, version, hex))
        return 0;
    return drov_obj_store_write_obj(mgr->obj_store, store_id, version, hex,
                                    data, len, FALSE);
}

// The object is written under the id it already carries; the id is not computed again, and no test
// is made for a copy on disk.
int drov_fs_manager_save_file_object(DrovFSManager *mgr, const char *store_id,
                                     int version, DrovFsFile *file)
{
    if (is_empty_id(file->file_id))
        return 0;
    int len = 0;
    g_autofree uint8_t *data = drov_fs_file_to_data(file, &len);
    if (!data)
        return -1;
    return drov_obj_store_write_obj(mgr->obj_store, store_id, version,
                                    file->file_id, data, len, FALSE);
}
