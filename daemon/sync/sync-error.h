#pragma once
// Sync error ids: what a sync task, clone task, file error or notification
// reports about a failure. The numbers travel to the GUI client; never
// renumber them.

enum {
    SYNC_ERR_LEVEL_LIBRARY = 0,  // the whole library
    SYNC_ERR_LEVEL_FILE = 1,     // one path
    SYNC_ERR_LEVEL_NETWORK = 2,  // transient; clone tasks retry these
};

enum {
    SYNC_ERR_FILE_IN_USE = 0,
    SYNC_ERR_FOLDER_IN_USE = 1,
    SYNC_ERR_FILE_LOCKED_BY_USER = 2,
    SYNC_ERR_PATH_INVALID = 3,
    SYNC_ERR_INDEXING = 4,
    SYNC_ERR_PATH_TRAILING_SPACE_OR_PERIOD = 5,
    SYNC_ERR_PATH_BAD_CHARACTERS = 6,
    SYNC_ERR_FOLDER_PERM_UPDATE_DENIED = 7,
    SYNC_ERR_FOLDER_NOT_PERMITTED = 8,
    SYNC_ERR_WRITE_IN_READONLY = 9,
    SYNC_ERR_SERVER_PERMISSION_DENIED = 10,
    SYNC_ERR_LIBRARY_NOT_WRITABLE = 11,
    SYNC_ERR_QUOTA_FULL = 12,
    SYNC_ERR_NETWORK = 13,
    SYNC_ERR_PROXY_UNRESOLVED = 14,
    SYNC_ERR_HOST_UNRESOLVED = 15,
    SYNC_ERR_CONNECT_FAILED = 16,
    SYNC_ERR_TLS_FAILED = 17,
    SYNC_ERR_TRANSFER_INTERRUPTED = 18,
    SYNC_ERR_TRANSFER_TIMEOUT = 19,
    SYNC_ERR_REDIRECT = 20,
    SYNC_ERR_SERVER = 21,
    SYNC_ERR_LOCAL_DATA_CORRUPT = 22,
    SYNC_ERR_LOCAL_WRITE_FAILED = 23,
    SYNC_ERR_LIBRARY_DELETED_ON_SERVER = 24,
    SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER = 25,
    SYNC_ERR_OUT_OF_MEMORY = 26,
    SYNC_ERR_CONCURRENT_UPDATE = 27,
    SYNC_ERR_UNKNOWN = 28,
    SYNC_ERR_NONE = 29,
    SYNC_ERR_FOLDER_MOVED_TO_RECYCLE_BIN = 30,
    SYNC_ERR_INVALID_ON_WINDOWS = 31,
    SYNC_ERR_TOO_MANY_FILES_TO_SYNC = 32,
    SYNC_ERR_DELETE_CONFIRMATION_PENDING = 33,
    SYNC_ERR_FILE_NUMBER_LIMIT = 34,
    SYNC_ERR_CHECKOUT_FAILED = 35,
    SYNC_ERR_BLOCK_UPLOAD_FAILED = 36,
    SYNC_ERR_CASE_CONFLICT = 37,
    SYNC_ERR_STOPPED_BY_LOGOUT = 38,
    SYNC_ERR_ENC_KEY_CORRUPTED = 39,
    SYNC_ERR_SERVER_LACKS_DATA = 40,
    N_SYNC_ERROR_ID = 41,
};

// Constant text; "Unknown error" (with a critical warning) outside the range.
const char *sync_error_id_to_str(int error);
// One of the SYNC_ERR_LEVEL_ values; -1 (with a critical warning) outside.
int sync_error_level(int error);
