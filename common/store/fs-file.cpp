/*
 * Converts between a file's block list and its stored object, which is binary at version 0 and
 * zlib-compressed JSON above. Writing starts either from the raw hashes in a DrovFileBlocks or
 * from the hex ids of a DrovFsFile, and both ways meet in the same two builders. Reading checks
 * that the size allows the number of blocks before it allocates the list, and for JSON text also
 * before the tree is built. A DrovFsFile starts with one reference, and the last
 * drov_fs_file_unref frees it with its ids.
 */
#include "common/store/fs-file.h"

#include "common/store/fs-dir.h"
#include "common/store/fs-json.h"
#include "common/utils/compress.h"
#include "common/utils/ids.h"

#include <jansson.h>
#include <string.h>

// There is no block array at all here, only a count of 0, which drov_fs_file_unref copes with.
DrovFsFile *drov_fs_file_new_empty(int version)
{
    DrovFsFile *f = g_new0(DrovFsFile, 1);
    f->object_type = DROV_METADATA_TYPE_FILE;
    f->version = version;
    memcpy(f->file_id, DROV_EMPTY_OBJECT_ID, 41);
    f->ref_count = 1;
    return f;
}

void drov_fs_file_ref(DrovFsFile *file)
{
    g_atomic_int_inc(&file->ref_count);
}

void drov_fs_file_unref(DrovFsFile *file)
{
    // True only for the caller that drops the last reference, so just one thread gets to free the
    // file.
    if (!file || !g_atomic_int_dec_and_test(&file->ref_count))
        return;
    for (uint32_t i = 0; i < file->n_blocks; i++)
        g_free(file->blk_sha1s[i]);
    g_free(file->blk_sha1s);
    g_free(file);
}

/* ---- serialising ---- */

// Sorted-key JSON text (malloc'd by Jansson); written with "version" 1.
static char *file_json_text(char **hex_ids, uint32_t n, gint64 size)
{
    json_t *o = json_object();
    json_t *array = json_array();
    for (uint32_t i = 0; i < n; i++)
        json_array_append_new(array, json_string(hex_ids[i]));
    json_object_set_new(o, "block_ids", array);
    json_object_set_new(o, "size", json_integer(size));
    json_object_set_new(o, "type", json_integer(DROV_METADATA_TYPE_FILE));
    json_object_set_new(o, "version", json_integer(1));
    char *text = json_dumps(o, JSON_SORT_KEYS);
    json_decref(o);
    return text;
}

static char *blocks_json_text(const DrovFileBlocks *b)
{
    // The extra slot holds the NULL at which g_strfreev stops.
    char **hex = g_new(char *, b->block_count + 1);
    for (uint32_t i = 0; i < b->block_count; i++) {
        hex[i] = (char *)g_malloc(41);
        // Raw ids lie back to back, 20 bytes each; in hex each takes 40 characters and a
        // terminator.
        drov_bytes_to_hex(b->block_sha1s + 20 * i, 20, hex[i]);
    }
    hex[b->block_count] = NULL;
    char *text = file_json_text(hex, b->block_count, (gint64)b->content_size);
    g_strfreev(hex);
    return text;
}

// The layout is 4 bytes of type, 4 of zero, 8 of size, then 20 for each block, with the numbers
// big-endian: two blocks make 56 bytes. file_from_v0 reads the same offsets.
static uint8_t *v0_data(const uint8_t *raw_ids, uint32_t n, uint64_t size,
                        int *len)
{
    *len = 16 + 20 * (int)n;
    auto *data = (uint8_t *)g_malloc(*len);
    uint32_t type_be = GUINT32_TO_BE(DROV_METADATA_TYPE_FILE);
    uint32_t zero = 0;
    uint64_t size_be = GUINT64_TO_BE(size);
    memcpy(data, &type_be, 4);
    memcpy(data + 4, &zero, 4);
    memcpy(data + 8, &size_be, 8);
    // Without blocks raw_ids may be NULL, which memcpy must not be given even for a length of 0.
    if (n)
        memcpy(data + 16, raw_ids, 20 * (size_t)n);
    return data;
}

static int compress_text(char *text, uint8_t **data, int *len)
{
    return zlib_compress_buffer((const guint8 *)text, (int)strlen(text), data, len);
}

// Must give the same id as drov_fs_file_serialise for the same blocks, so a change to the text or
// the digest has to reach both. This one saves the compression when only the id is needed.
void drov_fs_file_compute_id(int version, const DrovFileBlocks *blocks,
                             uint8_t *raw_id)
{
    if (version == 0) {
        // At version 0 the id is the digest that came with the blocks, not a hash of the stored
        // layout.
        memcpy(raw_id, blocks->content_digest, 20);
        return;
    }
    char *text = blocks_json_text(blocks);
    drov_calculate_sha1(raw_id, text, (int)strlen(text));
    free(text);
}

int drov_fs_file_serialise(int version, const DrovFileBlocks *blocks,
                           uint8_t **data, int *len, uint8_t *raw_id)
{
    if (version == 0) {
        memcpy(raw_id, blocks->content_digest, 20);
        *data = v0_data(blocks->block_sha1s, blocks->block_count,
                        blocks->content_size, len);
        return 0;
    }
    char *text = blocks_json_text(blocks);
    // The id is taken from the uncompressed text and is set even when the compression below fails;
    // the return value tells of that.
    drov_calculate_sha1(raw_id, text, (int)strlen(text));
    int ret = compress_text(text, data, len);
    free(text);
    return ret;
}

uint8_t *drov_fs_file_to_data(DrovFsFile *file, int *len)
{
    if (file->version == 0) {
        // The spare byte keeps the allocation from being empty, for which GLib would return NULL.
        auto *raw = (uint8_t *)g_malloc0(20 * (size_t)file->n_blocks + 1);
        for (uint32_t i = 0; i < file->n_blocks; i++)
            drov_hex_to_bytes(file->blk_sha1s[i], raw + 20 * i, 20);
        uint8_t *data = v0_data(raw, file->n_blocks, file->file_size, len);
        g_free(raw);
        return data;
    }
    char *text = file_json_text(file->blk_sha1s, file->n_blocks,
                                file->file_size);
    uint8_t *data = NULL;
    if (compress_text(text, &data, len) < 0)
        g_warning("Failed to compress file object %s.\n", file->file_id);
    free(text);
    return data;
}

/* ---- parsing ---- */

// The most blocks a file of size bytes can have: none is empty.
static guint64 blocks_allowed(gint64 size)
{
    // A negative size allows no blocks; cast directly it would become a huge unsigned number and
    // allow almost any count.
    return size <= 0 ? 0 : (guint64)size;
}

// A file of 3 bytes may list up to 3 blocks; a fourth would have to be empty, so the object is
// refused.
static gboolean block_count_allowed(const char *file_id, guint64 n, gint64 size)
{
    if (n <= blocks_allowed(size))
        return TRUE;
    g_warning("File object %s lists %" G_GUINT64_FORMAT " blocks, more than its size "
              "%" G_GINT64_FORMAT " allows.\n", file_id, n, size);
    return FALSE;
}

// The top-level "size" of a file object's JSON text and the number of
// strings in its "block_ids", read without building the object, so that a
// block list far longer than the size allows costs no memory. FALSE when
// no size was found (the parse then judges the text).
static gboolean scan_file_text(const char *t, size_t len, gint64 *size, guint64 *n_ids)
{
    // Depth counts open braces and brackets: the object's own keys are at 1, the ids in its list
    // at 2. Strings are skipped whole, so brackets, commas and colons inside them do not count.
    int depth = 0;
    gboolean key_next = FALSE, in_ids = FALSE, have_size = FALSE;
    const char *key = "";
    size_t key_len = 0;
    *n_ids = 0;
    for (size_t i = 0; i < len; i++) {
        char c = t[i];
        if (c == '"') {
            size_t start = ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. This may step past the end, which the check below treats as an unclosed
            // string.
            while (i < len && t[i] != '"')
                i += t[i] == '\\' ? 2 : 1;
            if (i >= len)
                return FALSE;
            // Keys and string values look alike at this depth. key_next is set by the opening
            // brace and by each comma, and cleared once a key is read, so a string after the colon
            // is not taken for a key.
            if (depth == 1 && key_next) {
                key = t + start;
                key_len = i - start;
                key_next = FALSE;
            } else if (depth == 2 && in_ids) {
                (*n_ids)++;
            }
        } else if (c == '{' || c == '[') {
            depth++;
            key_next = depth == 1 && c == '{';
            // The last key read still names the value that opens here, so only an array directly
            // under block_ids is counted.
            if (depth == 2)
                in_ids = c == '[' && key_len == 9 && memcmp(key, "block_ids", 9) == 0;
        } else if (c == '}' || c == ']') {
            depth--;
            // Closing a bracket inside the list leaves depth at 2 and counting goes on; closing
            // the list itself brings it to 1 and ends it.
            in_ids = in_ids && depth >= 2;
        } else if (c == ',' && depth == 1) {
            key_next = TRUE;
        } else if (c == ':' && depth == 1 && key_len == 4 && memcmp(key, "size", 4) == 0) {
            size_t j = i + 1;
            while (j < len && g_ascii_isspace(t[j]))
                j++;
            gint64 v = 0;
            // The bound is tested before each multiplication, so v * 10 + 9 cannot overflow; a
            // longer number just stops early at a value that is still very large. A minus sign is
            // no digit, so a negative size reads as 0.
            for (; j < len && g_ascii_isdigit(t[j]) && v <= G_MAXINT64 / 10 - 10; j++)
                v = v * 10 + (t[j] - '0');
            *size = v;
            have_size = TRUE;
        }
    }
    return have_size;
}

// The array is zeroed, so a file whose ids are only partly filled in can still be released with
// drov_fs_file_unref.
static DrovFsFile *file_new(const char *file_id, int version, uint32_t n)
{
    DrovFsFile *f = g_new0(DrovFsFile, 1);
    f->object_type = DROV_METADATA_TYPE_FILE;
    f->version = version;
    g_strlcpy(f->file_id, file_id, sizeof(f->file_id));
    f->n_blocks = n;
    f->blk_sha1s = g_new0(char *, n + 1);
    f->ref_count = 1;
    return f;
}

static DrovFsFile *file_from_v0(const char *file_id, const uint8_t *data,
                                int len)
{
    uint32_t type;
    if (len >= 4)
        memcpy(&type, data, 4);
    // What follows the 16-byte header must be whole ids: 56 bytes hold two, 57 are refused.
    // Passing this also means that type was filled in above.
    if (len < 16 || (len - 16) % 20 != 0) {
        g_warning("[fs mgr] Corrupt drovik object %s.\n", file_id);
        return NULL;
    }
    if (GUINT32_FROM_BE(type) != DROV_METADATA_TYPE_FILE) {
        g_warning("[fd mgr] %s is not a file.\n", file_id);
        return NULL;
    }
    uint64_t size_be;
    memcpy(&size_be, data + 8, 8);
    // A stored size above the signed range turns negative here, and the next check then allows no
    // blocks.
    gint64 size = (gint64)GUINT64_FROM_BE(size_be);
    if (!block_count_allowed(file_id, (guint64)(len - 16) / 20, size))
        return NULL;
    DrovFsFile *f = file_new(file_id, 0, (uint32_t)((len - 16) / 20));
    f->file_size = size;
    for (uint32_t i = 0; i < f->n_blocks; i++) {
        f->blk_sha1s[i] = (char *)g_malloc(41);
        drov_bytes_to_hex(data + 16 + 20 * i, 20, f->blk_sha1s[i]);
    }
    return f;
}

#define FILE_WARN(fmt, ...) \
    g_warning("%.10s(%d): " fmt, __FILE_NAME__, __LINE__, __VA_ARGS__)

// Meant to run on the text before Jansson parses it. TRUE also when no size was found, so it does
// not replace the checks in drov_fs_file_from_json.
gboolean drov_fs_file_text_in_bounds(const char *id, const char *text, size_t len)
{
    gint64 size = 0;
    guint64 n_ids = 0;
    return !scan_file_text(text, len, &size, &n_ids) || block_count_allowed(id, n_ids, size);
}

DrovFsFile *drov_fs_file_from_json(const char *file_id, json_t *o)
{
    if (!json_is_object(o))
        return NULL;
    int type = (int)json_integer_value(json_object_get(o, "type"));
    int version = (int)json_integer_value(json_object_get(o, "version"));
    json_t *array = json_object_get(o, "block_ids");
    if (type != DROV_METADATA_TYPE_FILE) {
        FILE_WARN("Object %s is not a file.\n", file_id);
        return NULL;
    }
    if (version <= 0) {
        FILE_WARN("Drovik object %s version should be > 0, version is %d.\n",
                  file_id, version);
        return NULL;
    }
    if (!json_is_array(array)) {
        FILE_WARN("No block id array in drovik object %s.\n", file_id);
        return NULL;
    }
    gint64 size = json_integer_value(json_object_get(o, "size"));
    // Counted again on the parsed array, since the scan may have found no size and a caller may
    // come with a tree of its own. A missing size reads as 0, so a list with any block is then
    // refused.
    if (!block_count_allowed(file_id, json_array_size(array), size))
        return NULL;
    DrovFsFile *f = file_new(file_id, version, (uint32_t)json_array_size(array));
    f->file_size = size;
    for (uint32_t i = 0; i < f->n_blocks; i++) {
        const char *id = json_string_value(json_array_get(array, i));
        if (!is_object_id_valid(id)) {
            // Frees the ids copied so far together with the file.
            drov_fs_file_unref(f);
            return NULL;
        }
        f->blk_sha1s[i] = g_strdup(id);
    }
    return f;
}

DrovFsFile *drov_fs_file_from_data(const char *file_id, const uint8_t *data,
                                   int len, int version)
{
    if (version == 0)
        return file_from_v0(file_id, data, len);
    guint8 *text = NULL;
    int text_len = 0;
    if (zlib_decompress_buffer(data, len, &text, &text_len) < 0) {
        g_warning("Failed to decompress drovik object %s.\n", file_id);
        return NULL;
    }
    if (!drov_fs_file_text_in_bounds(file_id, (const char *)text, (size_t)text_len)) {
        g_free(text);
        return NULL;
    }
    json_error_t jerr;
    json_t *o = json_loadb((const char *)text, text_len, 0, &jerr);
    // The tree holds its own copies of the strings, just as the file copies the ids before the
    // tree is released below.
    g_free(text);
    if (!o) {
        g_warning("Failed to load drovik json object: %s.\n", jerr.text);
        return NULL;
    }
    DrovFsFile *f = drov_fs_file_from_json(file_id, o);
    json_decref(o);
    return f;
}
