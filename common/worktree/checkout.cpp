// File checkout: a new small file written unnamed and named once whole,
// others through a temporary file; backup, replace, conflict copies. No
// rename or link here ever replaces an existing file.
#include "common/worktree/checkout.h"
#include "common/worktree/conflict-name.h"
#include "common/worktree/last-modifier.h"
#include "common/worktree/wt-ops.h"
#include "common/worktree/wt-path.h"
#include "common/store/fs-mgr.h"
#include "common/utils/atomic-write.h"
#include "common/utils/file-access.h"
#include "platform/file-stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Paths {
    char *target;
    char *tmp;
    char *backup;
    // The new content is written unnamed (see writes_unnamed): nothing of
    // it is at tmp, which may be a leftover of an earlier run.
    gboolean unnamed;
    // The folder of target is still to be checked for a symbolic link
    // (see wt_inside_path_but_folder).
    gboolean folder_left;
    ~Paths() { g_free(target); g_free(tmp); g_free(backup); }
};

void log_content_hash(const char *fmt, const char *path)
{
    int fd = drov_open(path, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0) {
        g_warning("Failed to open file %s for hash computation: %s.\n", path,
                  g_strerror(errno));
        return;
    }
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
    char buf[1024];
    gssize n;
    while ((n = drov_fd_read_full(fd, buf, sizeof(buf))) > 0)
        g_checksum_update(sum, (const guchar *)buf, n);
    drov_close(fd);
    g_warning(fmt, path, g_checksum_get_string(sum));
    g_checksum_free(sum);
}

void log_hashes(const char *target, const char *conflict)
{
    log_content_hash("Origin File hash for %s: %s\n", target);
    log_content_hash("Conflict File hash for %s: %s\n", conflict);
}

// The temporary file may be resumed only when it is marked with this
// file id; where no mark can be read the download starts afresh.
gboolean can_resume(const CheckoutRequest *req, const char *tmp)
{
    if (req->crypt || req->resume_block == 0)
        return FALSE;
    char mark[41];
    return checkout_temp_mark(tmp, mark) && memcmp(mark, req->file_id, 40) == 0;
}


// The temporary file is never replaced or removed behind the caller's back
// (DROV_ATOMIC_KEEP_TEMP, DROV_ATOMIC_KEEP_EXISTING_TEMP), and it takes the
// target's name only when nothing is there.
const int kTmpFlags =
    DROV_ATOMIC_NOREPLACE | DROV_ATOMIC_KEEP_TEMP | DROV_ATOMIC_KEEP_EXISTING_TEMP;

// A leftover of an earlier checkout: marked, or empty. The mark is set
// just after the file is made, so a daemon stopped between the two leaves
// an empty file without it, which holds nothing to lose.
gboolean is_leftover_tmp(const char *tmp)
{
    char mark[41];
    struct stat st;
    return checkout_temp_mark(tmp, mark) ||
           (drov_lstat(tmp, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0);
}

// Creates the temporary file; a leftover of an earlier checkout is
// replaced, a file of someone else's at that name stays.
int create_tmp(const Paths &p, DrovAtomicFile *f)
{
    if (drov_atomic_open(f, p.target, p.tmp, 0644, kTmpFlags) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    if (!is_leftover_tmp(p.tmp)) {
        g_warning("%s is not a temporary file of the daemon's; it stays.\n", p.tmp);
        errno = EEXIST;
        return -1;
    }
    if (drov_unlink(p.tmp) < 0 && errno != ENOENT)
        return -1;
    return drov_atomic_open(f, p.target, p.tmp, 0644, kTmpFlags);
}

// A new small file is written without a name in its folder and takes the
// target's name only once whole and checked: no temporary name to make,
// mark, unmark, look at again and rename (seven system calls of a small
// file's ten are left, and most of a tree's files are small), and a crash
// leaves nothing behind.
// A larger file, whose time goes to its bytes, keeps the temporary name
// that shows its progress (and that a resumed download goes on with).
#define UNNAMED_MAX_SIZE ((gint64)256 * 1024)

gboolean writes_unnamed(const CheckoutRequest *req, const DrovFsFile *file)
{
    return req->target_absent && !req->resumable && file->file_size <= UNNAMED_MAX_SIZE;
}

// 0; 1 when the file system cannot make an unnamed file (the caller makes
// a named one); -1 with errno when it failed. A folder left unchecked is
// opened without following a link: a link there fails the open (ENOTDIR),
// which saves a new file a look at its folder first.
int open_unnamed(const Paths &p, DrovAtomicFile *f)
{
    g_autofree char *dir = g_path_get_dirname(p.target);
    int fd = p.folder_left ? drov_open(dir, O_TMPFILE | O_RDWR | O_NOFOLLOW, 0644)
                           : drov_open_unnamed(dir, 0644);
    *f = {fd, NULL, fd < 0 ? NULL : g_strdup(p.target), 0, FALSE};
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 1 : -1;
    return 0;
}

int open_tmp(const CheckoutRequest *req, const DrovFsFile *file, Paths &p, DrovAtomicFile *f,
             int *start_block)
{
    *start_block = 0;
    p.unnamed = FALSE;
    int unnamed = writes_unnamed(req, file) ? open_unnamed(p, f) : 1;
    if (unnamed <= 0) {
        int error = errno;  // ENOENT: a folder on the way went (see fetch_into_tmp)
        p.unnamed = unnamed == 0;
        if (unnamed < 0)
            g_warning("Failed to open a new file in the folder of %s: %s.\n", p.target,
                      g_strerror(error));
        errno = error;
        return unnamed;
    }
    if (p.folder_left && wt_check_folder(p.target) < 0)
        return -1;
    p.folder_left = FALSE;
    if (can_resume(req, p.tmp)) {
        if (drov_atomic_resume(f, p.target, p.tmp, req->resume_offset, kTmpFlags) < 0) {
            g_warning("Failed to open file %s for checkout: %s.\n", p.tmp, g_strerror(errno));
            return -1;
        }
        *start_block = req->resume_block;
        return 0;
    }
    if (create_tmp(p, f) < 0) {
        int error = errno;  // ENOENT: a folder on the way went (see fetch_into_tmp)
        g_warning("Failed to open file %s for checkout: %s.\n", p.tmp, g_strerror(error));
        errno = error;
        return -1;
    }
    if (drov_write_fd_stream(f->fd, CHECKOUT_FILE_ID_STREAM, req->file_id, 41) < 0 &&
        errno != ENOTSUP)
        g_message("Cannot mark %s: %s.\n", p.tmp, g_strerror(errno));
    return 0;
}

// 0, or -1. *end: the file's position after the last block, or -1 for a
// new file of one block, whose end is its size (the caller's stat tells
// it): a small file costs no seek.
int fetch_blocks(const CheckoutRequest *req, const char *target, DrovFsFile *file,
                 int fd, int start, CheckoutBlockFunc block_func,
                 CheckoutBlockAux *aux, off_t *end)
{
    // A new file starts at 0, a resumed one after the blocks it has; the
    // position between blocks gives each block its room.
    gboolean ask = start > 0 || file->n_blocks > 1;
    off_t done = start > 0 ? lseek(fd, 0, SEEK_CUR) : 0;
    for (uint32_t i = start; i < file->n_blocks; i++) {
        if (aux) {
            aux->room = file->file_size - MAX(done, 0);
            aux->at = done;
        }
        if (block_func(req->repo_id, file->blk_sha1s[i], fd, req->crypt, aux,
                       target) != 0) {
            g_warning("Failed to transfer %s \n", target);
            return -1;
        }
        if (ask)
            done = lseek(fd, 0, SEEK_CUR);
    }
    *end = ask || file->n_blocks == 0 ? done : -1;
    return 0;
}

// Whether the blocks gave the size the file object declares; a file object
// whose blocks do not is the server's error, and nothing of it may take
// the file's name.
gboolean size_as_declared(const char *target, DrovFsFile *file, off_t end)
{
    if (end == (off_t)file->file_size)
        return TRUE;
    g_warning("The blocks of %s give %lld bytes, its file object %s declares %" G_GINT64_FORMAT
              ".\n", target, (long long)end, file->file_id, file->file_size);
    return FALSE;
}

// The new content (tmp) takes the name to where none is.
int name_new(const Paths &p, DrovAtomicFile *tmp, const char *to)
{
    return p.unnamed ? drov_link_fd(tmp->fd, to) : drov_rename_noreplace(p.tmp, to);
}

// The new content goes under a conflict name; the local file stays.
int keep_new_as_conflict(DrovFSManager *fs_mgr, DrovCommitManager *commit_mgr,
                         CheckoutRequest *req, const Paths &p, DrovAtomicFile *tmp,
                         const char *line)
{
    req->conflicted = TRUE;
    g_autofree char *planned = conflict_copy_name_from_history(
        commit_mgr, fs_mgr, req->repo_id, req->version, req->conflict_head_id,
        req->in_repo_path, p.target);
    g_autofree char *conflict = planned ? wt_fresh_name(planned) : NULL;
    if (!conflict || name_new(p, tmp, conflict) < 0) {
        g_warning("Failed to keep the new version of %s as a conflict file.\n", p.target);
        if (req->crypt && !p.unnamed)
            drov_unlink(p.tmp);
        return -1;
    }
    g_message(line, conflict);
    log_hashes(p.target, conflict);
    return 0;
}

// The user's edit, now in the backup, moves to a conflict name. It must
// not stay only in the backup, which sync ignores.
int keep_backup_as_conflict(CheckoutRequest *req, const char *target,
                            const char *backup)
{
    g_message("force conflict filepath : %s\n", target);
    req->conflicted = TRUE;
    if (!drov_path_exists(backup))
        return 0;
    gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    g_autofree char *planned = conflict_copy_name(target, req->conflict_user, now);
    g_autofree char *conflict = wt_fresh_name(planned);
    if (!conflict || drov_rename_noreplace(backup, conflict) < 0) {
        g_critical("Failed to rename %s to %s: %s. Failed to move backup file to conflict file.\n",
                   backup, conflict ? conflict : planned, g_strerror(errno));
        return -1;
    }
    g_message("Conflict File Created3 : %s\n", conflict);
    log_hashes(target, conflict);
    return 0;
}

// Whether st (an lstat) is still the file the caller judged unchanged. The
// change time is left out: renames and permission marks move it, while
// every write moves the modification time.
gboolean still_expected(const CheckoutRequest *req, const struct stat *st)
{
    const struct stat *e = &req->expected;
    return req->expected_known && st->st_dev == e->st_dev && st->st_ino == e->st_ino &&
           st->st_size == e->st_size && st->st_mtim.tv_sec == e->st_mtim.tv_sec &&
           st->st_mtim.tv_nsec == e->st_mtim.tv_nsec;
}

// Whether the old version, moved aside to path, is still the file the
// caller judged unchanged. A time that was fresh when the caller looked
// cannot vouch for it (a second write within one clock tick keeps the
// time): then its content must still be the one the caller knew.
gboolean backup_still_expected(DrovFSManager *fs_mgr, const CheckoutRequest *req,
                               const char *path)
{
    struct stat st;
    if (drov_lstat(path, &st) < 0 || !still_expected(req, &st))
        return FALSE;
    if (req->expected_at - (gint64)req->expected.st_mtime > 1)
        return TRUE;
    return req->expected_content &&
           compare_file_content(fs_mgr, path, &st, req->expected_content, req->crypt,
                                req->version) == WT_CONTENT_SAME;
}

// replace_target's result when a rename found its file or folder gone.
enum { SWAP_GONE = -2 };

// A rename of the swap failed (an I/O error, a full disk, no permission,
// or the place gone): the file fails, the user's version stays where it
// was, and the new version goes unless a later run can go on with it.
int swap_failed(const CheckoutRequest *req, const Paths &p, const char *from, const char *to)
{
    int error = errno;
    g_warning("Failed to rename %s to %s: %s.\n", from, to, g_strerror(error));
    if (!req->resumable && !p.unnamed)
        drov_unlink(p.tmp);
    return error == ENOENT ? SWAP_GONE : -1;
}

// The new content takes the target's name where none is. An unnamed file
// whose folder went while it was written (the user moved it) takes it
// under the folders made again, once, as a named one is fetched again.
int commit_new(const CheckoutRequest *req, const Paths &p, DrovAtomicFile *tmp)
{
    if (!p.unnamed)
        return drov_atomic_commit(tmp);
    if (drov_link_fd(tmp->fd, p.target) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    g_autofree char *again = build_checkout_path(req->worktree, req->in_repo_path,
                                                 (int)strlen(req->in_repo_path));
    if (!again) {
        errno = ENOENT;
        return -1;
    }
    return drov_link_fd(tmp->fd, p.target);
}

// time_set: the new file has its time already; stat_ok: req->stat holds
// the new file's stat. Nothing of the user's is removed: the old file is
// deleted only while it is still the one the caller judged unchanged.
int replace_target(DrovFSManager *fs_mgr, DrovCommitManager *commit_mgr,
                   CheckoutRequest *req, const Paths &p, DrovAtomicFile *tmp,
                   gboolean time_set, gboolean stat_ok)
{
    struct stat st;
    gboolean had_target = !req->target_absent && drov_lstat(p.target, &st) == 0;
    // A folder or link of the user's is never moved aside: the backup name
    // is one sync ignores, and a folder cannot be removed like a backup.
    if (had_target && !S_ISREG(st.st_mode)) {
        g_message("%s is not a regular file. Checkout server version as conflict file.\n",
                  p.target);
        return keep_new_as_conflict(fs_mgr, commit_mgr, req, p, tmp,
                                    "Conflict File Created1 : %s\n");
    }
    gboolean users_version = req->force_conflict || (had_target && !still_expected(req, &st));
    g_autofree char *backup = had_target ? wt_fresh_name(p.backup) : NULL;
    if (had_target && (!backup || drov_rename_noreplace(p.target, backup) < 0))
        return swap_failed(req, p, p.target, backup ? backup : p.backup);
    if (commit_new(req, p, tmp) < 0) {
        int error = errno;
        if (backup && drov_rename_noreplace(backup, p.target) < 0)
            g_warning("Failed to rename %s to %s: %s. Failed to restore backup file.\n",
                      backup, p.target, g_strerror(errno));
        // Only a file that appeared at the name meanwhile makes the new
        // version a conflict copy; any other failure fails the file.
        if (error != EEXIST) {
            errno = error;
            return swap_failed(req, p, p.tmp, p.target);
        }
        g_message("%s appeared while its new version was written. Checkout server version "
                  "as conflict file.\n", p.target);
        return keep_new_as_conflict(fs_mgr, commit_mgr, req, p, tmp,
                                    "Conflict File Created2 : %s\n");
    }
    // A write through a descriptor opened before the rename lands in the
    // backup.
    if (backup && !users_version && !backup_still_expected(fs_mgr, req, backup)) {
        g_message("%s changed while its new version was written.\n", p.target);
        users_version = TRUE;
    }
    if (users_version && backup && keep_backup_as_conflict(req, p.target, backup) < 0)
        return -1;
    if (req->mtime != 0 && !time_set && drov_set_file_mtime(p.target, req->mtime) < 0)
        g_warning("Failed to set mtime for %s.\n", p.target);
    req->have_stat = time_set && stat_ok;
    if (backup && drov_path_exists(backup) && drov_unlink(backup) < 0)
        g_warning("Failed to remove backup file %s: %s.\n", backup, g_strerror(errno));
    return 0;
}

}  // namespace

char *checkout_temp_path(const char *target)
{
    g_autofree char *dir = g_path_get_dirname(target);
    g_autofree char *name = g_path_get_basename(target);
    return g_strconcat(dir, "/.", name, CHECKOUT_TEMP_SUFFIX, NULL);
}

char *checkout_temp_target_name(const char *name)
{
    size_t len = strlen(name), suffix = strlen(CHECKOUT_TEMP_SUFFIX);
    if (len <= suffix + 1 || name[0] != '.' || !g_str_has_suffix(name, CHECKOUT_TEMP_SUFFIX))
        return NULL;
    return g_strndup(name + 1, len - suffix - 1);
}

// A file at the temporary name is a leftover of the daemon's when it
// carries a file id as its mark.
gboolean checkout_temp_mark(const char *tmp, char id[41])
{
    memset(id, 0, 41);
    return drov_read_file_stream(tmp, CHECKOUT_FILE_ID_STREAM, id, 40) == 40;
}

void checkout_block_aux_free(CheckoutBlockAux *aux)
{
    if (!aux)
        return;
    g_free(aux->repo_id);
    g_free(aux->host);
    g_free(aux->token);
    g_free(aux);
}

namespace {

// Whether the temporary file left its path while it was written: the user
// moved a folder on the way, which took it along (a folder moved before
// the file was opened fails the open with ENOENT). It is the daemon's and
// sync ignores it, so where it went it would stay for good: it is removed
// there. dev and ino: the open file's identity.
gboolean tmp_moved_away(const char *tmp_path, int fd, dev_t dev, ino_t ino)
{
    struct stat here;
    if (drov_lstat(tmp_path, &here) == 0 && here.st_dev == dev && here.st_ino == ino)
        return FALSE;
    g_autofree char *now = drov_fd_path(fd);
    g_message("%s was moved%s%s while it was written; it is fetched again.\n", tmp_path,
              now ? " to " : "", now ? now : "");
    if (now && g_str_has_suffix(now, CHECKOUT_TEMP_SUFFIX) && drov_unlink(now) < 0)
        g_warning("Failed to remove %s: %s.\n", now, g_strerror(errno));
    return TRUE;
}

enum { FETCHED = 0, FETCH_FAILED = -1, FETCH_AGAIN = 1 };

// Writes the new content into the temporary file and closes it; on
// FETCHED, *time_set and *stat_ok say what was done on the open file.
int fetch_into_tmp(DrovFSManager *fs_mgr, CheckoutRequest *req, Paths &p,
                   DrovAtomicFile *tmp, gboolean *time_set, gboolean *stat_ok, int *error_id,
                   CheckoutBlockFunc block_func, CheckoutBlockAux *aux)
{
    DrovFsFile *file = req->file;
    if (file && strcmp(file->file_id, req->file_id) == 0)
        drov_fs_file_ref(file);
    else
        file = drov_fs_manager_get_file(fs_mgr, req->repo_id, req->version, req->file_id);
    if (!file) {
        g_warning("File %s does not exist.\n", req->file_id);
        *error_id = CHECKOUT_ERROR_FAILED;
        return FETCH_FAILED;
    }
    int start = 0;
    if (open_tmp(req, file, p, tmp, &start) < 0) {
        gboolean folder_gone = errno == ENOENT;
        drov_fs_file_unref(file);
        *error_id = CHECKOUT_ERROR_FAILED;
        return folder_gone ? FETCH_AGAIN : FETCH_FAILED;
    }
    off_t end = -1;
    int ret = fetch_blocks(req, p.target, file, tmp->fd, start, block_func, aux, &end);
    // On the open file the time and the stat cost no path lookup; the
    // rename keeps both (a conflict copy of the new content keeps them
    // too). The one stat serves the index, a small file's size and the
    // check that the file is still at its path.
    struct stat st;
    dev_t dev = 0;
    ino_t ino = 0;
    gboolean have_stat = FALSE, wrong_size = FALSE;
    *time_set = FALSE;
    if (ret == 0) {
        *time_set = req->mtime == 0 || drov_set_fd_mtime(tmp->fd, req->mtime) == 0;
        have_stat = drov_stat_fd_ident(tmp->fd, &st, &dev, &ino) == 0;
        if (end < 0)
            end = have_stat ? st.st_size : lseek(tmp->fd, 0, SEEK_CUR);
        wrong_size = !size_as_declared(p.target, file, end);
        if (wrong_size)
            ret = -1;
    }
    drov_fs_file_unref(file);
    if (ret == 0 && have_stat && !p.unnamed && tmp_moved_away(p.tmp, tmp->fd, dev, ino)) {
        drov_atomic_close(tmp);
        drov_atomic_clear(tmp);
        return FETCH_AGAIN;
    }
    *stat_ok = ret == 0 && *time_set && have_stat;
    if (*stat_ok)
        req->stat = st;
    // The file is whole: it loses the mark of a download in progress. An
    // unnamed one has none, and stays open: its descriptor names it.
    if (ret == 0 && !p.unnamed)
        drov_remove_fd_stream(tmp->fd, CHECKOUT_FILE_ID_STREAM);
    if (ret < 0 || !p.unnamed)
        drov_atomic_close(tmp);
    if (ret < 0) {
        if (!p.unnamed)
            drov_unlink(p.tmp);
        drov_atomic_clear(tmp);
        int write_errno = aux ? __atomic_load_n(&aux->write_errno, __ATOMIC_RELAXED) : 0;
        if (write_errno)
            g_warning("Failed to write %s: %s.\n", p.tmp, g_strerror(write_errno));
        *error_id = wrong_size    ? CHECKOUT_ERROR_SIZE
                    : write_errno ? CHECKOUT_ERROR_WRITE
                                  : CHECKOUT_ERROR_TRANSFER;
        return FETCH_FAILED;
    }
    return FETCHED;
}

}  // namespace

int drov_fs_manager_checkout_file(DrovFSManager *fs_mgr,
                                  DrovCommitManager *commit_mgr,
                                  CheckoutRequest *req, int *error_id,
                                  CheckoutBlockFunc block_func,
                                  CheckoutBlockAux *aux)
{
    req->conflicted = FALSE;
    req->have_stat = FALSE;
    gboolean folder_left = FALSE;
    char *target = wt_inside_path_but_folder(req->worktree, req->in_repo_path, &folder_left);
    if (!target) {
        *error_id = CHECKOUT_ERROR_FAILED;
        return -1;
    }
    Paths p{target, checkout_temp_path(target), g_strconcat(target, ".sbak", NULL), FALSE,
            folder_left};
    DrovAtomicFile tmp;
    gboolean time_set = FALSE, stat_ok = FALSE;
    // A folder moved away while the file was written costs one more try,
    // under the file's path (its folders made again); a second move fails
    // the file.
    int fetched = fetch_into_tmp(fs_mgr, req, p, &tmp, &time_set, &stat_ok, error_id,
                                 block_func, aux);
    if (fetched == FETCH_AGAIN) {
        req->resume_block = 0;
        *error_id = CHECKOUT_ERROR_FAILED;
        g_autofree char *again = build_checkout_path(req->worktree, req->in_repo_path,
                                                     (int)strlen(req->in_repo_path));
        fetched = again ? fetch_into_tmp(fs_mgr, req, p, &tmp, &time_set, &stat_ok, error_id,
                                         block_func, aux)
                        : FETCH_FAILED;
    }
    if (fetched == FETCH_AGAIN)
        *error_id = CHECKOUT_ERROR_GONE;
    if (fetched != FETCHED)
        return -1;
    int ret = replace_target(fs_mgr, commit_mgr, req, p, &tmp, time_set, stat_ok);
    drov_atomic_clear(&tmp);
    if (ret < 0) {
        *error_id = ret == SWAP_GONE ? CHECKOUT_ERROR_GONE : CHECKOUT_ERROR_FAILED;
        return -1;
    }
    return 0;
}
