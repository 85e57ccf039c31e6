#pragma once
// Writing one file object into the worktree, keeping the user's version
// under a conflict name when both changed. A new file of at most 256 KiB
// is written unnamed in its folder and named once whole; any other goes
// through a temporary file.
#include <glib.h>
#include <stdint.h>
#include <sys/stat.h>

struct DrovFSManager;
struct DrovCommitManager;
struct DrovikCrypt;
struct DrovFsFile;

#define CHECKOUT_ERROR_FAILED 2
#define CHECKOUT_ERROR_TRANSFER 3
#define CHECKOUT_ERROR_WRITE 4          // the worktree refused the bytes
// The blocks do not give the size the file object declares: the server's
// error.
#define CHECKOUT_ERROR_SIZE 5
// The file's place left the worktree while it was written: the user moved
// or deleted its folder (or the file) on the way, after one more try.
#define CHECKOUT_ERROR_GONE 6
#define CHECKOUT_FILE_ID_STREAM "file-id"   // attribute "user.file-id"
// The suffix of the checkout's temporary files (see checkout_temp_path).
#define CHECKOUT_TEMP_SUFFIX ".zelvora-part"

// The temporary file of a target: ".<name>.zelvora-part" beside it, a
// hidden name no user file has, which sync ignores; fixed, so that an
// interrupted download can go on. While it is written it carries the file
// id as its mark: a file of that name without the mark is not the
// daemon's and is never removed.
char *checkout_temp_path(const char *target);
// The target name of a temporary file's name (g_free), NULL when the name
// is not one.
char *checkout_temp_target_name(const char *name);
// Whether the file at tmp carries the daemon's mark; id gets the file id.
gboolean checkout_temp_mark(const char *tmp, char id[41]);

struct CheckoutBlockAux {
    char *repo_id;
    char *host;
    char *token;
    // The errno of a failed write into the file, set by the block function
    // (any thread): a full disk is no network error.
    int write_errno;
    // Set before each block: the most plaintext bytes it may give, what the
    // file's size leaves after the blocks before it.
    gint64 room;
    // Set before each block: the file's position, where its bytes go (-1
    // when it cannot be told), so that the block function need not ask.
    gint64 at;
};

// Writes the plaintext of one block at fd's position; 0 or non-zero.
typedef int (*CheckoutBlockFunc)(const char *repo_id, const char *block_id,
                                 int fd, DrovikCrypt *crypt,
                                 CheckoutBlockAux *aux, const char *path);

// The target is worktree/in_repo_path, built and checked here: a path
// that would leave the worktree (unsafe components, a symbolic link on
// the way) is refused.
struct CheckoutRequest {
    char repo_id[37];
    int version;
    char file_id[41];
    // file_id's object when the caller has it parsed already (the caller's
    // reference); NULL: read from the store.
    DrovFsFile *file;
    const char *worktree;
    const char *in_repo_path;  // relative, '/'-separated
    uint32_t mode;
    gint64 mtime;              // 0: keep the time of writing
    DrovikCrypt *crypt;
    const char *conflict_head_id;
    gboolean force_conflict;
    const char *conflict_user;
    gint64 resume_offset;
    int resume_block;          // 0: start afresh
    // A later run may go on with this download (large files only): a swap
    // that fails keeps the temporary file instead of removing it. Every
    // temporary file carries the file id as its mark either way.
    gboolean resumable;
    // The caller found nothing at the target just before: a file that
    // appears meanwhile is the user's and stays (the new content becomes
    // a conflict copy), and the target is not looked at again.
    gboolean target_absent;
    // The target as the caller saw it when it judged it the index's
    // version. The swap replaces it only while it still is that file: an
    // edit made meanwhile (while the blocks came, or through a descriptor
    // still open) is kept as a conflict copy. Without it, a target found at
    // the swap counts as the user's.
    gboolean expected_known;
    struct stat expected;
    gint64 expected_at;                     // when it was seen, in seconds
    const unsigned char *expected_content;  // its content id; NULL: unknown
    gboolean conflicted;       // out
    // out: the written file's stat, taken on the open file after its time
    // was set; valid when it took the target's name (saves a path lookup).
    gboolean have_stat;
    struct stat stat;
};

// 0 when the new content is in place, or in a conflict copy (conflicted
// set) when the user's version must stay where it is: a local edit that
// cannot be moved aside, or a folder or link of the user's at the target.
// -1 with *error_id set otherwise.
int drov_fs_manager_checkout_file(DrovFSManager *fs_mgr,
                                  DrovCommitManager *commit_mgr,
                                  CheckoutRequest *req, int *error_id,
                                  CheckoutBlockFunc block_func,
                                  CheckoutBlockAux *aux);
void checkout_block_aux_free(CheckoutBlockAux *aux);
