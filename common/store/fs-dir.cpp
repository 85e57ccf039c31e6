/*
 * Builds directory objects from lists of entries and reads them back from stored bytes. Building
 * sorts first, because both the id and the serialised bytes depend on the order, then splits by
 * version into a JSON and a binary writer. Reading splits the same way, checks each entry before
 * copying it, and then checks the names of the whole list. A directory that was read carries the
 * id the caller gave, which is not compared with a hash of the content, and has no serialised
 * data. A directory owns its entries, so one call to drov_fs_dir_free releases a finished or a
 * half-read one.
 */
#include "common/store/fs-dir.h"
#include "common/store/fs-json.h"

#include "common/utils/compress.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"

#include <jansson.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>

// Version 0 stores no times, modifiers or sizes, so those fields stay zero there whatever is
// passed; modifier and size also stay zero for anything but a regular file.
DrovFsDirent *drov_fs_dirent_new(int version, const char *id, uint32_t mode,
                                 const char *name, gint64 mtime,
                                 const char *modifier, gint64 size)
{
    DrovFsDirent *d = g_new0(DrovFsDirent, 1);
    d->version = version;
    g_strlcpy(d->id, id, sizeof(d->id));
    // Regular files gain read permission for all and write for the owner: 0100600 becomes 0100644,
    // while 0100755 stays as it is. Entries that are read back keep their stored mode, so that
    // their ids can be computed again.
    d->mode = S_ISREG(mode) ? (mode | 0644) : mode;
    d->name = g_strdup(name);
    d->name_len = (int)strlen(name);
    if (version > 0) {
        d->mtime = mtime;
        if (S_ISREG(mode)) {
            d->modifier = g_strdup(modifier);
            d->size = size;
        }
    }
    return d;
}

DrovFsDirent *drov_fs_dirent_dup(const DrovFsDirent *dent)
{
    // The flat copy still points at the strings of dent; both are duplicated at once so that each
    // entry can be freed by itself. A NULL modifier stays NULL.
    DrovFsDirent *d = (DrovFsDirent *)g_memdup2(dent, sizeof(*dent));
    d->name = g_strdup(dent->name);
    d->modifier = g_strdup(dent->modifier);
    return d;
}

void drov_fs_dirent_free(DrovFsDirent *dent)
{
    if (!dent)
        return;
    g_free(dent->name);
    g_free(dent->modifier);
    g_free(dent);
}

// The arguments are swapped to turn strcmp's ascending order into a descending one.
static gint compare_desc(gconstpointer a, gconstpointer b)
{
    return strcmp(static_cast<const DrovFsDirent *>(b)->name,
                  static_cast<const DrovFsDirent *>(a)->name);
}

GList *drov_fs_dirents_sort(GList *entries)
{
    return g_list_sort(entries, compare_desc);
}

gboolean drov_fs_dirents_in_order(GList *entries)
{
    // Equal neighbours fail as well, which is how duplicates are found: c, b, a passes, c, b, b
    // does not. An empty list and a single entry pass.
    for (GList *p = entries; p && p->next; p = p->next)
        if (compare_desc(p->data, p->next->data) >= 0)
            return FALSE;
    return TRUE;
}

/* ---- serialising ---- */

static json_t *dirent_to_json(const DrovFsDirent *d)
{
    json_t *o = json_object();
    json_object_set_new(o, "id", json_string(d->id));
    json_object_set_new(o, "mode", json_integer(d->mode));
    json_object_set_new(o, "mtime", json_integer(d->mtime));
    json_object_set_new(o, "name", json_string(d->name));
    if (S_ISREG(d->mode)) {
        // The key is written even without a modifier, because dirent_from_json refuses a regular
        // file that lacks it.
        json_object_set_new(o, "modifier", json_string(d->modifier ? d->modifier : ""));
        json_object_set_new(o, "size", json_integer(d->size));
    }
    return o;
}

// Sorted-key JSON text of a version 1+ directory (malloc'd by Jansson).
static char *dir_json_text(GList *entries, int version)
{
    json_t *o = json_object();
    json_t *array = json_array();
    for (GList *p = entries; p; p = p->next)
        json_array_append_new(array,
                              dirent_to_json(static_cast<DrovFsDirent *>(p->data)));
    // The object takes over the array, and the array took over its elements, so the single
    // json_decref below frees the whole tree.
    json_object_set_new(o, "dirents", array);
    json_object_set_new(o, "type", json_integer(DROV_METADATA_TYPE_DIR));
    json_object_set_new(o, "version", json_integer(version));
    // Sorted keys make equal entries give equal text, and with it the same id.
    char *text = json_dumps(o, JSON_SORT_KEYS);
    json_decref(o);
    return text;
}

// The id is the hash of the text before compression, so it does not depend on how zlib packs the
// bytes. Needs the entries already sorted.
static void serialise_v1(DrovFsDir *dir)
{
    char *text = dir_json_text(dir->entries, dir->version);
    unsigned char sha1[DROV_SHA1_LEN];
    drov_calculate_sha1(sha1, text, (int)strlen(text));
    drov_bytes_to_hex(sha1, DROV_SHA1_LEN, dir->dir_id);
    guint8 *out = NULL;
    int out_len = 0;
    if (zlib_compress_buffer((const guint8 *)text, (int)strlen(text), &out,
                    &out_len) < 0)
        g_warning("Failed to compress dir object %s.\n", dir->dir_id);
    dir->data = (char *)out;
    dir->ondisk_size = out_len;
    free(text);
}

static void put_be32(GByteArray *buf, uint32_t v)
{
    uint32_t be = GUINT32_TO_BE(v);
    g_byte_array_append(buf, (const guint8 *)&be, 4);
}

// After the 4-byte type, each entry is 4 bytes of mode, 40 of hex id, 4 of name length and the
// name without a terminator. One entry named a.txt gives 4 + 48 + 5 = 57 bytes. v0_dirent_at reads
// the same offsets, so the two must change together.
static void serialise_v0(DrovFsDir *dir)
{
    GByteArray *buf = g_byte_array_new();
    put_be32(buf, DROV_METADATA_TYPE_DIR);
    for (GList *p = dir->entries; p; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        put_be32(buf, d->mode);
        g_byte_array_append(buf, (const guint8 *)d->id, 40);
        put_be32(buf, (uint32_t)d->name_len);
        g_byte_array_append(buf, (const guint8 *)d->name, d->name_len);
    }
    dir->ondisk_size = (int)buf->len;
    // Frees only the array's wrapper; the buffer now belongs to dir and goes with g_free in
    // drov_fs_dir_free.
    dir->data = (char *)g_byte_array_free(buf, FALSE);
}

// This is not the hash of the stored bytes: there is no type or name length in it, and the mode
// goes in little-endian, while serialise_v0 writes it big-endian. The entries are hashed in the
// order given, so the caller must sort them first to get the id that drov_fs_dir_new would give.
void drov_fs_dir_compute_v0_id(GList *entries, char *out)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), NULL);
    for (GList *p = entries; p; p = p->next) {
        auto *d = static_cast<DrovFsDirent *>(p->data);
        uint32_t mode_le = GUINT32_TO_LE(d->mode);
        EVP_DigestUpdate(ctx, d->id, 40);
        EVP_DigestUpdate(ctx, d->name, d->name_len);
        EVP_DigestUpdate(ctx, &mode_le, 4);
    }
    unsigned char sha1[DROV_SHA1_LEN];
    EVP_DigestFinal_ex(ctx, sha1, NULL);
    EVP_MD_CTX_free(ctx);
    drov_bytes_to_hex(sha1, DROV_SHA1_LEN, out);
}

DrovFsDir *drov_fs_dir_new(const char *id, GList *entries, int version)
{
    DrovFsDir *dir = g_new0(DrovFsDir, 1);
    dir->object_type = DROV_METADATA_TYPE_DIR;
    dir->version = version;
    dir->entries = drov_fs_dirents_sort(entries);
    // An empty folder gets the fixed id at any version, even when the caller passed another, and
    // has neither data nor a stored size.
    if (!dir->entries) {
        memcpy(dir->dir_id, DROV_EMPTY_OBJECT_ID, 40);
        return dir;
    }
    if (version > 0) {
        serialise_v1(dir);
        return dir;
    }
    // A version-0 id from the caller is taken as it is, without being computed again.
    if (id)
        g_strlcpy(dir->dir_id, id, sizeof(dir->dir_id));
    else
        drov_fs_dir_compute_v0_id(dir->entries, dir->dir_id);
    serialise_v0(dir);
    return dir;
}

void drov_fs_dir_free(DrovFsDir *dir)
{
    if (!dir)
        return;
    g_list_free_full(dir->entries, (GDestroyNotify)drov_fs_dirent_free);
    g_free(dir->data);
    g_free(dir);
}

/* ---- parsing ---- */

#define DIR_WARN(fmt, ...) \
    g_warning("%.10s(%d): " fmt, __FILE_NAME__, __LINE__, __VA_ARGS__)

// The strings found here still belong to the JSON tree, so the entry gets its own copies. Jansson
// gives NULL for a missing key and for a value that is not a string, so both end in the same
// refusal. A missing mode reads as 0, which is not a regular file and so needs no modifier.
static DrovFsDirent *dirent_from_json(const char *dir_id, json_t *e)
{
    const char *id = json_string_value(json_object_get(e, "id"));
    const char *name = json_string_value(json_object_get(e, "name"));
    uint32_t mode = (uint32_t)json_integer_value(json_object_get(e, "mode"));
    const char *modifier = json_string_value(json_object_get(e, "modifier"));
    if (!id) {
        DIR_WARN("Dirent id not set for dir object %s.\n", dir_id);
        return NULL;
    }
    if (!is_object_id_valid(id)) {
        DIR_WARN("Dirent id is invalid for dir object %s.\n", dir_id);
        return NULL;
    }
    if (!name) {
        DIR_WARN("Dirent name not set for dir object %s.\n", dir_id);
        return NULL;
    }
    if (S_ISREG(mode) && !modifier) {
        DIR_WARN("Dirent modifier not set for dir object %s.\n", dir_id);
        return NULL;
    }
    // A name from outside must be one path component: checkout joins it
    // to the worktree path.
    if (!drov_name_is_component(name, json_string_length(json_object_get(e, "name")))) {
        DIR_WARN("Bad dirent name in dir object %s.\n", dir_id);
        return NULL;
    }
    DrovFsDirent *d = g_new0(DrovFsDirent, 1);
    d->version = 1;
    memcpy(d->id, id, 40);
    d->mode = mode;
    d->name = g_strdup(name);
    d->name_len = (int)strlen(name);
    d->mtime = json_integer_value(json_object_get(e, "mtime"));
    if (S_ISREG(mode)) {
        d->modifier = g_strdup(modifier);
        d->size = json_integer_value(json_object_get(e, "size"));
    }
    return d;
}

static DrovFsDir *dir_from_json(const char *dir_id, json_t *o)
{
    int type = (int)json_integer_value(json_object_get(o, "type"));
    int version = (int)json_integer_value(json_object_get(o, "version"));
    json_t *array = json_object_get(o, "dirents");
    if (type != DROV_METADATA_TYPE_DIR) {
        DIR_WARN("Object %s is not a dir.\n", dir_id);
        return NULL;
    }
    if (version <= 0) {
        DIR_WARN("Dir object %s version should be > 0, version is %d.\n",
                 dir_id, version);
        return NULL;
    }
    if (!json_is_array(array)) {
        DIR_WARN("No dirents in dir object %s.\n", dir_id);
        return NULL;
    }
    DrovFsDir *dir = g_new0(DrovFsDir, 1);
    dir->object_type = DROV_METADATA_TYPE_DIR;
    dir->version = version;
    g_strlcpy(dir->dir_id, dir_id, sizeof(dir->dir_id));
    size_t i;
    json_t *e;
    json_array_foreach(array, i, e) {
        DrovFsDirent *d = dirent_from_json(dir_id, e);
        if (!d) {
            // One bad entry refuses the whole directory; the entries read before it are freed
            // along with dir.
            drov_fs_dir_free(dir);
            return NULL;
        }
        // Replaces the 1 set by dirent_from_json with the version the object itself states.
        d->version = version;
        // Prepending and reversing once at the end keeps the stored order in linear time;
        // appending would walk the list for each entry.
        dir->entries = g_list_prepend(dir->entries, d);
    }
    dir->entries = g_list_reverse(dir->entries);
    return dir;
}

static DrovFsDir *dir_from_json_data(const char *dir_id, const uint8_t *data,
                                     int len)
{
    guint8 *text = NULL;
    int text_len = 0;
    if (zlib_decompress_buffer(data, len, &text, &text_len) < 0) {
        g_warning("Failed to decompress dir object %s.\n", dir_id);
        return NULL;
    }
    json_error_t jerr;
    json_t *o = json_loadb((const char *)text, text_len, 0, &jerr);
    // Jansson has copied what it needs, so the text can go before the tree is used.
    g_free(text);
    if (!o) {
        g_warning("Failed to load drovdir json object: %s.\n", jerr.text);
        return NULL;
    }
    DrovFsDir *dir = drov_fs_dir_from_json(dir_id, o);
    json_decref(o);
    return dir;
}

// Does not take over o; the caller still has to release it. The order is checked here and not
// while reading entries, so callers that parsed the JSON themselves get the same check. An empty
// dirents array passes.
DrovFsDir *drov_fs_dir_from_json(const char *dir_id, json_t *o)
{
    DrovFsDir *dir = json_is_object(o) ? dir_from_json(dir_id, o) : NULL;
    if (dir && !drov_fs_dirents_in_order(dir->entries)) {
        g_warning("Dir object %s has unsorted or duplicate entries.\n", dir_id);
        drov_fs_dir_free(dir);
        return NULL;
    }
    return dir;
}

static uint32_t get_be32(const uint8_t *p)
{
    uint32_t v;
    // Copied rather than read through a cast pointer, since names of odd lengths leave later
    // entries unaligned.
    memcpy(&v, p, 4);
    return GUINT32_FROM_BE(v);
}

// Needs remain to be at least 48, as the fixed part is read before any check; the loop in
// dir_from_v0_data sees to that. Sets used only on success.
static DrovFsDirent *v0_dirent_at(const char *dir_id, const uint8_t *p,
                                  int remain, int *used)
{
    uint32_t mode = get_be32(p);
    uint32_t name_len = get_be32(p + 44);
    // The name must fit in what is left: with remain at 60, a length of 12 passes and 13 is
    // refused. The length is checked before drov_name_is_component looks at the bytes.
    if (name_len > (uint32_t)(remain - 48) || name_len > 255 ||
        !drov_name_is_component((const char *)p + 48, name_len)) {
        g_warning("Bad data format for dir objcet %s.\n", dir_id);
        return NULL;
    }
    // The stored id has no terminator, so it is copied into a zeroed buffer before it is checked
    // as a string.
    char id[41] = {0};
    memcpy(id, p + 4, 40);
    if (!is_object_id_valid(id)) {
        g_warning("Bad data format for dir objcet %s.\n", dir_id);
        return NULL;
    }
    DrovFsDirent *d = g_new0(DrovFsDirent, 1);
    memcpy(d->id, id, 41);
    d->mode = mode;
    d->name = g_strndup((const char *)p + 48, name_len);
    d->name_len = (int)name_len;
    *used = 48 + (int)name_len;
    return d;
}

// Version-0 entries may come in any order (load_dir_sorted sorts them),
// but one name twice is corrupt.
static gboolean names_unique(GList *entries)
{
    // Only the list links are copied, so sorting leaves the order of the directory's own list
    // alone, and g_list_free below must not free the entries they share.
    GList *copy = drov_fs_dirents_sort(g_list_copy(entries));
    gboolean unique = drov_fs_dirents_in_order(copy);
    g_list_free(copy);
    return unique;
}

static DrovFsDir *dir_from_v0_data(const char *dir_id, const uint8_t *data,
                                   int len)
{
    if (len < 4 || get_be32(data) != DROV_METADATA_TYPE_DIR) {
        g_warning("Data does not contain a directory.\n");
        return NULL;
    }
    // The version stays 0 from the zeroed allocation, in the directory and in its entries.
    DrovFsDir *dir = g_new0(DrovFsDir, 1);
    dir->object_type = DROV_METADATA_TYPE_DIR;
    g_strlcpy(dir->dir_id, dir_id, sizeof(dir->dir_id));
    int pos = 4;
    // An entry is 48 fixed bytes and at least one byte of name. Data of just the 4-byte type skips
    // the loop and gives a directory without entries.
    while (len - pos > 48) {
        int used = 0;
        DrovFsDirent *d = v0_dirent_at(dir_id, data + pos, len - pos, &used);
        if (!d) {
            drov_fs_dir_free(dir);
            return NULL;
        }
        dir->entries = g_list_prepend(dir->entries, d);
        pos += used;
    }
    dir->entries = g_list_reverse(dir->entries);
    if (!names_unique(dir->entries)) {
        g_warning("Dir object %s has duplicate entries.\n", dir_id);
        drov_fs_dir_free(dir);
        return NULL;
    }
    return dir;
}

// The version only chooses the reader: above 0, the directory's version field comes from the JSON
// and not from this argument.
DrovFsDir *drov_fs_dir_from_data(const char *dir_id, const uint8_t *data,
                                 int len, int version)
{
    if (version > 0)
        return dir_from_json_data(dir_id, data, len);
    return dir_from_v0_data(dir_id, data, len);
}
