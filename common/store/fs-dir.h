#pragma once
// Directory objects: the entries of one folder, in descending byte order of
// their names. Version 1+ is zlib-compressed sorted-key JSON named by the
// SHA-1 of the JSON text; version 0 is a big-endian binary layout.
#include <glib.h>
#include <stdint.h>

#define DROV_METADATA_TYPE_FILE 1
#define DROV_METADATA_TYPE_DIR 3

struct DrovFsDirent {
    int version;
    uint32_t mode;
    char id[41];
    int name_len;
    char *name;
    gint64 mtime;
    char *modifier;  // regular files of version 1+
    gint64 size;     // regular files of version 1+
};

struct DrovFsDir {
    int object_type;
    int version;
    char dir_id[41];
    GList *entries;   // of DrovFsDirent, owned
    char *data;       // serialised form, when built here
    int ondisk_size;
};

DrovFsDirent *drov_fs_dirent_new(int version, const char *id, uint32_t mode,
                                 const char *name, gint64 mtime,
                                 const char *modifier, gint64 size);
DrovFsDirent *drov_fs_dirent_dup(const DrovFsDirent *dent);
void drov_fs_dirent_free(DrovFsDirent *dent);

// Takes over entries (sorting them into descending order). A NULL id, or
// any id at version 1+, is computed from the content; no entries give the
// empty id.
DrovFsDir *drov_fs_dir_new(const char *id, GList *entries, int version);
void drov_fs_dir_free(DrovFsDir *dir);

// Sorts a list of entries into the stored order (descending names).
GList *drov_fs_dirents_sort(GList *entries);
// TRUE when names are strictly descending (sorted and unique).
gboolean drov_fs_dirents_in_order(GList *entries);

// Parses stored bytes of a directory object of the given version. Entries
// out of order or duplicated (version 1+) and names that are not a single
// path component are refused as corrupt. NULL on failure.
DrovFsDir *drov_fs_dir_from_data(const char *dir_id, const uint8_t *data,
                                 int len, int version);
// The version-0 identifier of a list of entries, into a 41-byte buffer.
void drov_fs_dir_compute_v0_id(GList *entries, char *out);
