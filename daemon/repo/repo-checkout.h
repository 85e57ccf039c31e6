#pragma once
// Bringing a library's worktree and index up to a downloaded commit, and
// the checkout of a single formerly locked file.
#include <glib.h>
#include <sys/stat.h>

#include "repo-mgr.h"

struct DrovikCrypt;
struct DrovFsParsed;

// Result codes shared with the download task.
enum {
    REPO_CHECKOUT_DONE = 0,
    REPO_CHECKOUT_CANCELED = 1,
    REPO_CHECKOUT_FAILED = 2,
    REPO_CHECKOUT_TRANSFER_FAILED = 3,
    REPO_CHECKOUT_FILES_LOCKED = 4,
    REPO_CHECKOUT_WRITE_FAILED = 5,  // the worktree's disk refused a write
    // The server's tree cannot be checked out (past the tree bounds, or
    // incomplete or malformed); the checkout has set the task's error.
    REPO_CHECKOUT_REFUSED = 6,
    // A file's place left the worktree while it was written: the user is
    // moving or deleting its folder. The head stays where it was, so that
    // the user's change is committed on the version the user saw and
    // carried over the server's like any refused commit: a version of the
    // server's that never reached this disk is not deleted with the folder.
    REPO_CHECKOUT_PLACE_GONE = 7,
};

// What a checkout reads of the transfer task that asked for it, and the
// progress it reports back. The owner (the download task) sets the
// callbacks and points the counters at its own atomics;
// repo_checkout_task_init points them at the record's own fields.
struct RepoCheckoutTask {
    char repo_id[37];
    int repo_version;
    const char *repo_name;
    const char *host;
    const char *token;
    const char *email;
    const char *username;
    gboolean use_fileserver_port;
    gboolean is_clone;
    const char *worktree;  // clones
    const char *passwd;    // clones of encrypted libraries

    void *owner;
    gboolean (*is_canceled)(void *owner);       // NULL: never
    void (*set_error)(void *owner, int error);  // keeps an error already set
    // Waits until the objects the checkout reads are durable and the owner
    // has recorded the checkout as under way; the checkout calls it before
    // it saves the index or the locked-files set and, unless it is a
    // clone's, before it changes the worktree. 0, or -1: the checkout fails
    // without saving anything (NULL: always 0).
    int (*wait_objects)(void *owner);
    // A clone's checkout may start while the download still brings the
    // objects: waits until object id is stored before the checkout reads
    // it. 0, or -1 when it will not come (the download failed or was
    // canceled and has set its error). got (may be NULL): the file object
    // or folder when the owner holds it parsed (the checkout's then), else
    // both NULL. NULL: every object is stored.
    int (*wait_object)(void *owner, const char *id, DrovFsParsed *got);
    gint *abort_workers;
    gint64 *bytes_total;
    gint64 *bytes_done;
    gint64 *tx_bytes;

    gint own_abort;
    gint own_error;  // 29 (none) until set_error's default sets it
    gint64 own_total, own_done, own_tx;
};

void repo_checkout_task_init(RepoCheckoutTask *task);
gboolean repo_checkout_task_canceled(RepoCheckoutTask *task);
int repo_checkout_task_wait_objects(RepoCheckoutTask *task);
int repo_checkout_task_wait_object(RepoCheckoutTask *task, const char *id, DrovFsParsed *got);
void repo_checkout_task_set_error(RepoCheckoutTask *task, int error);

// Tests: runs flush instead of the flush of the worktree's file system
// before each save of the index (NULL: the real one again).
void repo_checkout_set_flush_for_tests(int (*flush)(const char *worktree));

// One of the result codes above.
int drov_repo_fetch_and_checkout(DrovRepoManager *mgr, RepoCheckoutTask *task,
                                 const char *remote_head_id);

// Writes one file as a checkout does (with resume and block fetching);
// 0 or -1, *conflicted when a conflict copy was made. unchanged: the file
// at the path as the caller saw it when it judged it unchanged; NULL when
// the file there (if any) is the user's.
int drov_repo_checkout_locked_file(DrovRepo *repo, const char *file_id, const char *rel_path,
                                   guint32 mode, gint64 mtime, DrovikCrypt *crypt,
                                   const char *head_id, const struct stat *unchanged,
                                   gboolean *conflicted, const char *account,
                                   RepoCheckoutTask *task);
