// Records of libraries and what the daemon reports about them: DrovikRepo,
// DrovikSyncTask, DrovikSessionInfo, DrovikDiffEntry, DrovikEncryptionInfo,
// DrovikFileSyncError.
#pragma once

#include "lib/record.h"

// The library record. Its first public fields live in the object itself.
struct DrovikRepo {
    // Must stay the first member: GObject treats a pointer to the record as a pointer to its
    // GObject part, and g_object_new returns the pointer that drovik_repo_new casts to DrovikRepo.
    GObject parent_instance;
    // Room for 36 characters and the terminating NUL. The ID row of the property list finds this
    // array through G_STRUCT_OFFSET, so the member name has to match the row's field name. The
    // characters lie inside the object, so there is no separate string to free. On a usual 64-bit
    // build GObject takes 24 bytes, so id covers bytes 24 to 60 and name starts at 64 after
    // padding; the macro works this out, and no offset is written by hand.
    gchar id[37];
    // Reached by a PUBLIC_STRING row, which records the offset of the pointer itself. Code that
    // assigns the member directly bypasses drovik_repo_set_name, and with it the property
    // notification. The "repo-name" property is a separate entry without a struct member.
    gchar *name;
    // Like name, this is a pointer that starts as NULL, because g_object_new hands out zero-filled
    // instances; a reader must allow for a record whose description was never set.
    gchar *desc;
    // Member order need not follow the order of the property list, since each offset is computed
    // from the member's name. This one is the fourth member after the parent, but property 19,
    // described by entry 18 of the property table.
    gchar *worktree;
    // Property 20. Renaming this member without its row breaks the build in lib/repo.cpp, where
    // the row's offset is taken from the name.
    gchar *relay_id;
};

// P is the macro to apply to each row; a and b pass through as the function prefix and the record
// type. The last_modify row, for instance, yields int drovik_repo_get_last_modify(DrovikRepo *)
// and a matching setter that takes an int. Numbers and table entries come from the same rows in
// the same order, starting at 1 for id, which keeps property n at entry n - 1. An ID or
// PUBLIC_STRING row needs a struct member of the same name; the other kinds get offset -1. Rows
// with similar names, such as last_modify and last_modified, are distinct properties.
#define DROVIK_REPO_PROPS(P, a, b)                                                                 \
    P(a, b, id, "id", ID)                                                                          \
    P(a, b, name, "name", PUBLIC_STRING)                                                           \
    P(a, b, desc, "desc", PUBLIC_STRING)                                                           \
    P(a, b, version, "version", INT)                                                               \
    P(a, b, last_modify, "last-modify", INT)                                                       \
    P(a, b, size, "size", INT64)                                                                   \
    P(a, b, file_count, "file-count", INT64)                                                       \
    P(a, b, head_cmmt_id, "head-cmmt-id", STRING)                                                  \
    P(a, b, root, "root", STRING)                                                                  \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, repo_name, "repo-name", STRING)                                                        \
    P(a, b, repo_desc, "repo-desc", STRING)                                                        \
    P(a, b, last_modified, "last-modified", INT)                                                   \
    P(a, b, encrypted, "encrypted", BOOL)                                                          \
    P(a, b, magic, "magic", STRING)                                                                \
    P(a, b, enc_version, "enc-version", INT)                                                       \
    P(a, b, random_key, "random-key", STRING)                                                      \
    P(a, b, salt, "salt", STRING)                                                                  \
    P(a, b, worktree, "worktree", PUBLIC_STRING)                                                   \
    P(a, b, relay_id, "relay-id", PUBLIC_STRING)                                                   \
    P(a, b, last_sync_time, "last-sync-time", INT)                                                 \
    P(a, b, auto_sync, "auto-sync", BOOL)                                                          \
    P(a, b, worktree_invalid, "worktree-invalid", BOOL)                                            \
    P(a, b, is_virtual, "is-virtual", BOOL)                                                        \
    P(a, b, origin_repo_id, "origin-repo-id", STRING)                                              \
    P(a, b, origin_repo_name, "origin-repo-name", STRING)                                          \
    P(a, b, origin_path, "origin-path", STRING)                                                    \
    P(a, b, is_original_owner, "is-original-owner", BOOL)                                          \
    P(a, b, virtual_perm, "virtual-perm", STRING)                                                  \
    P(a, b, store_id, "store-id", STRING)                                                          \
    P(a, b, is_corrupted, "is-corrupted", BOOL)                                                    \
    P(a, b, repaired, "repaired", BOOL)                                                            \
    P(a, b, share_type, "share-type", STRING)                                                      \
    P(a, b, permission, "permission", STRING)                                                      \
    P(a, b, user, "user", STRING)                                                                  \
    P(a, b, group_id, "group-id", INT)                                                             \
    P(a, b, is_shared, "is-shared", BOOL)
// The plain variant would define the struct a second time, so the class with public members uses
// this one. It has to stand at global scope, because it specializes drovrpc::Record by its
// qualified name, and before code that needs that specialization, such as typed calls returning
// DrovikRepo. The accessors declared here get their bodies in lib/repo.cpp from the same list.
// Given a NULL record, a getter logs a critical warning and returns NULL, 0 or FALSE by kind, and
// a setter does nothing more.
DROVIK_DECLARE_RECORD(drovik_repo, DrovikRepo, DROVIK_REPO_PROPS)

#define DROVIK_SYNC_TASK_PROPS(P, a, b)                                                            \
    P(a, b, force_upload, "force-upload", BOOL)                                                    \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, state, "state", STRING)                                                                \
    P(a, b, error, "error", INT)
DROVIK_DECLARE_PLAIN_RECORD(drovik_sync_task, DrovikSyncTask, DROVIK_SYNC_TASK_PROPS)

#define DROVIK_SESSION_INFO_PROPS(P, a, b) P(a, b, datadir, "datadir", STRING)
DROVIK_DECLARE_PLAIN_RECORD(drovik_session_info, DrovikSessionInfo, DROVIK_SESSION_INFO_PROPS)

#define DROVIK_DIFF_ENTRY_PROPS(P, a, b)                                                           \
    P(a, b, status, "status", STRING)                                                              \
    P(a, b, name, "name", STRING)                                                                  \
    P(a, b, new_name, "new-name", STRING)
DROVIK_DECLARE_PLAIN_RECORD(drovik_diff_entry, DrovikDiffEntry, DROVIK_DIFF_ENTRY_PROPS)

#define DROVIK_ENCRYPTION_INFO_PROPS(P, a, b)                                                      \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, passwd, "passwd", STRING)                                                              \
    P(a, b, enc_version, "enc-version", INT)                                                       \
    P(a, b, magic, "magic", STRING)                                                                \
    P(a, b, pwd_hash, "pwd-hash", STRING)                                                          \
    P(a, b, random_key, "random-key", STRING)                                                      \
    P(a, b, salt, "salt", STRING)
DROVIK_DECLARE_PLAIN_RECORD(drovik_encryption_info, DrovikEncryptionInfo,
                            DROVIK_ENCRYPTION_INFO_PROPS)

#define DROVIK_FILE_SYNC_ERROR_PROPS(P, a, b)                                                      \
    P(a, b, id, "id", INT)                                                                         \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, repo_name, "repo-name", STRING)                                                        \
    P(a, b, path, "path", STRING)                                                                  \
    P(a, b, err_id, "err-id", INT)                                                                 \
    P(a, b, timestamp, "timestamp", INT64)
DROVIK_DECLARE_PLAIN_RECORD(drovik_file_sync_error, DrovikFileSyncError,
                            DROVIK_FILE_SYNC_ERROR_PROPS)

#define DROVIK_TYPE_REPO (drovik_repo_get_type())
#define DROVIK_TYPE_SYNC_TASK (drovik_sync_task_get_type())
#define DROVIK_TYPE_SESSION_INFO (drovik_session_info_get_type())
#define DROVIK_TYPE_DIFF_ENTRY (drovik_diff_entry_get_type())
#define DROVIK_TYPE_ENCRYPTION_INFO (drovik_encryption_info_get_type())
#define DROVIK_TYPE_FILE_SYNC_ERROR (drovik_file_sync_error_get_type())
