/*
 * Turns a sync error id into its message text and its level by reading one constant table. Both
 * lookups use the id directly as the row index, so each row must sit at the position that equals
 * its id. They share no mutable state and need no setup call, and ids outside the table are turned
 * away before it is read.
 */
#include "sync-error.h"

#include <glib.h>

namespace {

// One table row. Rows are constant and live as long as the program, so the lookups can hand out
// their contents without copying or locking.
struct SyncErrorInfo {
    // Must equal the row's own index: SYNC_ERR_QUOTA_FULL is 12 and stands in the thirteenth row.
    // The lookups go by position and do not read this field, so it is there to compare against
    // when rows are added.
    int id;
    // One of the SYNC_ERR_LEVEL_ values. It tells whether the error concerns one path, the whole
    // library or the network, and sync_error_level returns it unchanged.
    int level;
    // A string literal, handed to callers as it is; they must neither free nor modify it.
    const char *message;
};

// Indexed by id; the static_assert below keeps rows and ids in step.
const SyncErrorInfo sync_error_table[] = {
    {SYNC_ERR_FILE_IN_USE, SYNC_ERR_LEVEL_FILE, "File is locked by another application"},
    {SYNC_ERR_FOLDER_IN_USE, SYNC_ERR_LEVEL_FILE, "Folder is locked by another application"},
    {SYNC_ERR_FILE_LOCKED_BY_USER, SYNC_ERR_LEVEL_FILE, "File is locked by another user"},
    {SYNC_ERR_PATH_INVALID, SYNC_ERR_LEVEL_FILE, "Path is invalid"},
    {SYNC_ERR_INDEXING, SYNC_ERR_LEVEL_FILE, "Error when indexing"},
    {SYNC_ERR_PATH_TRAILING_SPACE_OR_PERIOD, SYNC_ERR_LEVEL_FILE, "Path ends with space or period character"},
    {SYNC_ERR_PATH_BAD_CHARACTERS, SYNC_ERR_LEVEL_FILE, "Path contains invalid characters like '|' or ':'"},
    {SYNC_ERR_FOLDER_PERM_UPDATE_DENIED, SYNC_ERR_LEVEL_FILE, "Update to file denied by folder permission setting"},
    {SYNC_ERR_FOLDER_NOT_PERMITTED, SYNC_ERR_LEVEL_FILE, "No permission to sync this folder"},
    {SYNC_ERR_WRITE_IN_READONLY, SYNC_ERR_LEVEL_FILE, "Created or updated a file in a non-writable library or folder"},
    {SYNC_ERR_SERVER_PERMISSION_DENIED, SYNC_ERR_LEVEL_LIBRARY, "Permission denied on server"},
    {SYNC_ERR_LIBRARY_NOT_WRITABLE, SYNC_ERR_LEVEL_LIBRARY, "Do not have write permission to the library"},
    {SYNC_ERR_QUOTA_FULL, SYNC_ERR_LEVEL_LIBRARY, "Storage quota full"},
    {SYNC_ERR_NETWORK, SYNC_ERR_LEVEL_NETWORK, "Network error"},
    {SYNC_ERR_PROXY_UNRESOLVED, SYNC_ERR_LEVEL_NETWORK, "Cannot resolve proxy address"},
    {SYNC_ERR_HOST_UNRESOLVED, SYNC_ERR_LEVEL_NETWORK, "Cannot resolve server address"},
    {SYNC_ERR_CONNECT_FAILED, SYNC_ERR_LEVEL_NETWORK, "Cannot connect to server"},
    {SYNC_ERR_TLS_FAILED, SYNC_ERR_LEVEL_NETWORK, "Failed to establish secure connection. Please check server SSL certificate"},
    {SYNC_ERR_TRANSFER_INTERRUPTED, SYNC_ERR_LEVEL_NETWORK, "Data transfer was interrupted. Please check network or firewall"},
    {SYNC_ERR_TRANSFER_TIMEOUT, SYNC_ERR_LEVEL_NETWORK, "Data transfer timed out. Please check network or firewall"},
    {SYNC_ERR_REDIRECT, SYNC_ERR_LEVEL_NETWORK, "Unhandled http redirect from server. Please check server cofiguration"},
    {SYNC_ERR_SERVER, SYNC_ERR_LEVEL_LIBRARY, "Server error"},
    {SYNC_ERR_LOCAL_DATA_CORRUPT, SYNC_ERR_LEVEL_LIBRARY, "Internal data corrupt on the client. Please try to resync the library"},
    {SYNC_ERR_LOCAL_WRITE_FAILED, SYNC_ERR_LEVEL_LIBRARY, "Failed to write data on the client. Please check disk space or folder permissions"},
    {SYNC_ERR_LIBRARY_DELETED_ON_SERVER, SYNC_ERR_LEVEL_LIBRARY, "Library deleted on server"},
    {SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER, SYNC_ERR_LEVEL_LIBRARY, "Library damaged on server"},
    {SYNC_ERR_OUT_OF_MEMORY, SYNC_ERR_LEVEL_LIBRARY, "Not enough memory"},
    {SYNC_ERR_CONCURRENT_UPDATE, SYNC_ERR_LEVEL_FILE, "Concurrent updates to file. File is saved as conflict file"},
    {SYNC_ERR_UNKNOWN, SYNC_ERR_LEVEL_LIBRARY, "Unknown error"},
    {SYNC_ERR_NONE, SYNC_ERR_LEVEL_LIBRARY, "No error"},
    {SYNC_ERR_FOLDER_MOVED_TO_RECYCLE_BIN, SYNC_ERR_LEVEL_FILE, "A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder"},
    {SYNC_ERR_INVALID_ON_WINDOWS, SYNC_ERR_LEVEL_FILE, "File or directory is invalid on Windows"},
    {SYNC_ERR_TOO_MANY_FILES_TO_SYNC, SYNC_ERR_LEVEL_LIBRARY, "Library cannot be synced since it has too many files"},
    {SYNC_ERR_DELETE_CONFIRMATION_PENDING, SYNC_ERR_LEVEL_LIBRARY, "Waiting for confirmation to delete files"},
    {SYNC_ERR_FILE_NUMBER_LIMIT, SYNC_ERR_LEVEL_LIBRARY, "Files cannot be uploaded to this library due to file number limit settings"},
    {SYNC_ERR_CHECKOUT_FAILED, SYNC_ERR_LEVEL_FILE, "Failed to checkout file on the client. Please check disk space or folder permissions"},
    {SYNC_ERR_BLOCK_UPLOAD_FAILED, SYNC_ERR_LEVEL_LIBRARY, "Failed to upload file blocks. Please check network or firewall"},
    {SYNC_ERR_CASE_CONFLICT, SYNC_ERR_LEVEL_FILE, "Path has character case conflict with existing file or folder. Will not be downloaded"},
    {SYNC_ERR_STOPPED_BY_LOGOUT, SYNC_ERR_LEVEL_LIBRARY, "Syncing is stopped by logout. Please re-sync the library if needed"},
    {SYNC_ERR_ENC_KEY_CORRUPTED, SYNC_ERR_LEVEL_LIBRARY, "Encryption key is corrupted. Please create a new library and upload files again"},
    // The server refused the head though every object and block it named
    // was sent again: it lost them (or keeps losing them), which no check of
    // the network would mend.
    {SYNC_ERR_SERVER_LACKS_DATA, SYNC_ERR_LEVEL_LIBRARY, "The server is missing data this library's upload relies on; the upload will be tried again"},
};

// This compares the number of rows with N_SYNC_ERROR_ID, so an id added without a row, or a row
// without an id, stops the build. It compares counts, not order: a new row still has to go in at
// the index of its id, which for the next free id means the end of the table.
static_assert(G_N_ELEMENTS(sync_error_table) == N_SYNC_ERROR_ID);

}  // namespace

// The text comes straight from the row at that index. Zero is a real error here, not success: 0
// gives "File is locked by another application", while "No error" belongs to SYNC_ERR_NONE, which
// is 29.
const char *sync_error_id_to_str(int error)
{
    // Accepts 0 to 40. A negative id or 41 would read outside the array, so it gets the same text
    // as the SYNC_ERR_UNKNOWN row instead, and callers get a printable string either way.
    g_return_val_if_fail(error >= 0 && error < N_SYNC_ERROR_ID, "Unknown error");
    return sync_error_table[error].message;
}

// Uses the same index rule as sync_error_id_to_str. For example, SYNC_ERR_NETWORK (13) gives
// SYNC_ERR_LEVEL_NETWORK, which is 2.
int sync_error_level(int error)
{
    // The fallback is -1 because 0 is already a valid level, SYNC_ERR_LEVEL_LIBRARY. A caller that
    // treats the result as a level has to tell the two apart.
    g_return_val_if_fail(error >= 0 && error < N_SYNC_ERROR_ID, -1);
    return sync_error_table[error].level;
}
