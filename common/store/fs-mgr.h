#pragma once
// The fs manager: reads, builds, writes, looks up and checks directory and
// file objects in the "fs" object store, and indexes files into blocks.
#include "common/store/block-mgr.h"
#include "common/store/fs-dir.h"
#include "common/store/fs-file.h"
#include "common/store/obj-store.h"

struct DrovikCrypt;

// What the file objects kept for the upload may cost: about 40,000 objects
// of a small file each.
#define DROV_FRESH_OBJECTS_MAX (8u * 1024 * 1024)

struct DrovFSManager {
    DrovObjStore *obj_store;
    DrovBlockManager *block_mgr;  // not owned
    // The file objects the last commits wrote, for their upload.
    struct DrovFreshObjects *fresh;
    // Indexing options from the configuration store ("block_size",
    // "disable_block_hash"); set by the owner when they change.
    int block_size;
    gboolean disable_block_hash;
};

// The store lives under data_dir; block_mgr receives indexed blocks.
DrovFSManager *drov_fs_manager_new(const char *data_dir,
                                   DrovBlockManager *block_mgr);
int drov_fs_manager_init(DrovFSManager *mgr);
void drov_fs_manager_free(DrovFSManager *mgr);

// Writes the serialised form; the empty directory is never written.
int drov_fs_dir_save(DrovFSManager *mgr, const char *store_id, int version,
                     DrovFsDir *dir);
DrovFsDir *drov_fs_manager_load_dir(DrovFSManager *mgr, const char *store_id,
                                    int version, const char *dir_id);
// As load_dir; a version-0 directory out of order is sorted first.
DrovFsDir *drov_fs_manager_load_dir_sorted(DrovFSManager *mgr,
                                           const char *store_id, int version,
                                           const char *dir_id);
DrovFsFile *drov_fs_manager_get_file(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *file_id);
gboolean drov_fs_manager_has_object(DrovFSManager *mgr, const char *store_id,
                                    int version, const char *id);
gboolean drov_fs_manager_verify_object(DrovFSManager *mgr,
                                       const char *store_id, int version,
                                       const char *id, gboolean verify_id,
                                       gboolean *io_error);
// TRUE when stored bytes (as received from a server) are the object named
// id: version 1+ inflates to text whose SHA-1 is id; version 0 is checked
// by its own id rule.
gboolean drov_fs_object_verify_data(const char *id, const uint8_t *data,
                                    int len, int version);
// As drov_fs_object_verify_data, and the bytes also load as the directory
// or file they say they are: the check of an object received from a server,
// inflated and parsed once.
gboolean drov_fs_object_check_data(const char *id, const uint8_t *data, int len,
                                   int version);
// An fs object as the check of its bytes parsed it: a file object or a
// folder, the other NULL (the holder owns both: a reference, a copy).
struct DrovFsParsed {
    DrovFsFile *file;
    DrovFsDir *dir;
};
void drov_fs_parsed_clear(DrovFsParsed *parsed);
// As drov_fs_object_check_data; what was parsed is also handed to *kept
// (both NULL for bytes that fail), so that it need not be read back and
// parsed again.
gboolean drov_fs_object_check_data_kept(const char *id, const uint8_t *data, int len,
                                        int version, DrovFsParsed *kept);
void drov_fs_manager_delete_object(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *id);
int drov_fs_manager_remove_store(DrovFSManager *mgr, const char *store_id);

// Builds and stores the file object of a chunked file; raw_id gets its id.
int drov_fs_manager_write_file_object(DrovFSManager *mgr, const char *store_id,
                                      int version,
                                      const DrovFileBlocks *blocks,
                                      uint8_t *raw_id);
int drov_fs_manager_save_file_object(DrovFSManager *mgr, const char *store_id,
                                     int version, DrovFsFile *file);
// 1 (file) or 3 (directory) of stored bytes, or -1.
int drov_fs_object_type_from_data(const uint8_t *data, int len, int version);

/* Path lookups below a root directory (fs-path.cpp). Errors are in the
 * "drovik" domain: 515 directory missing, 516 path missing, 500 other. */
DrovFsDir *drov_fs_manager_load_dir_at_path(DrovFSManager *mgr,
                                            const char *store_id, int version,
                                            const char *root_id,
                                            const char *path, GError **error);
char *drov_fs_manager_lookup_path_id(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *root_id,
                                     const char *path, uint32_t *mode,
                                     GError **error);
char *drov_fs_manager_path_to_file_id(DrovFSManager *mgr, const char *store_id,
                                      int version, const char *root_id,
                                      const char *path, GError **error);
char *drov_fs_manager_path_to_dir_id(DrovFSManager *mgr, const char *store_id,
                                     int version, const char *root_id,
                                     const char *path, GError **error);
DrovFsDirent *drov_fs_manager_get_dirent_by_path(DrovFSManager *mgr,
                                                 const char *store_id,
                                                 int version,
                                                 const char *root_id,
                                                 const char *path,
                                                 GError **error);

typedef gboolean (*TraversePathFunc)(DrovFSManager *mgr, const char *path,
                                     DrovFsDirent *dent, void *user_data,
                                     gboolean *stop);
int drov_fs_manager_traverse_path(DrovFSManager *mgr, const char *store_id,
                                  int version, const char *root_id,
                                  const char *path, TraversePathFunc func,
                                  void *user_data);

// Called for every directory (type 3) and non-empty file (type 1) object.
typedef gboolean (*TraverseFSTreeFunc)(DrovFSManager *mgr,
                                       const char *store_id, int version,
                                       const char *obj_id, int type,
                                       void *user_data, gboolean *stop);
int drov_fs_manager_traverse_tree(DrovFSManager *mgr, const char *store_id,
                                  int version, const char *root_id,
                                  TraverseFSTreeFunc func, void *user_data,
                                  gboolean skip_errors);
// Regular files below a directory, recursively; -1 on a read failure.
int drov_fs_manager_count_fs_files(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *dir_id);
gint64 drov_fs_manager_get_fs_size(DrovFSManager *mgr, const char *store_id,
                                   int version, const char *dir_id);
