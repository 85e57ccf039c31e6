// File checkout: temporary file, backup, replace, conflict copies. No
// rename here ever replaces an existing file.
#include "common/worktree/checkout.h"
#include "common/worktree/conflict-name.h"
#include "common/worktree/last-modifier.h"
#include "common/store/fs-mgr.h"
#include "common/utils/file-access.h"
#include "platform/file-stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

struct Paths {
    char *tmp;
    char *backup;
    ~Paths() { g_free(tmp); g_free(backup); }
};

void log_content_hash(const char *fmt, const char *path)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        g_warning("Failed to open file %s for hash computation: %s.\n", path,
                  g_strerror(errno));
        return;
    }
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
    char buf[1024];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        g_checksum_update(sum, (const guchar *)buf, n);
    close(fd);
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
    char mark[41] = {0};
    gssize n = drov_read_file_stream(tmp, CHECKOUT_FILE_ID_STREAM, mark, 40);
    return n == 40 && memcmp(mark, req->file_id, 40) == 0;
}

int open_tmp(const CheckoutRequest *req, const char *tmp, int *start_block)
{
    *start_block = 0;
    if (can_resume(req, tmp)) {
        int fd = open(tmp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            g_warning("Failed to open file %s for checkout: %s.\n", tmp, g_strerror(errno));
            return -1;
        }
        if (lseek(fd, req->resume_offset, SEEK_SET) < 0) {
            g_warning("Failed to seek file %s for checkout: %s.\n", tmp, g_strerror(errno));
            close(fd);
            return -1;
        }
        *start_block = req->resume_block;
        return fd;
    }
    unlink(tmp);
    int fd = open(tmp, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        g_warning("Failed to open file %s for checkout: %s.\n", tmp, g_strerror(errno));
        return -1;
    }
    if (drov_write_file_stream(tmp, CHECKOUT_FILE_ID_STREAM, req->file_id, 41) < 0 &&
        errno != ENOTSUP)
        g_message("Cannot mark %s for resuming: %s.\n", tmp, g_strerror(errno));
    return fd;
}

int fetch_blocks(const CheckoutRequest *req, DrovFsFile *file, int fd, int start,
                 CheckoutBlockFunc block_func, CheckoutBlockAux *aux)
{
    for (uint32_t i = start; i < file->n_blocks; i++) {
        if (block_func(req->repo_id, file->blk_sha1s[i], fd, req->crypt, aux,
                       req->path) != 0) {
            g_warning("Failed to transfer %s \n", req->path);
            return -1;
        }
    }
    return 0;
}

// The new content goes under a conflict name; the local file stays.
int keep_new_as_conflict(DrovFSManager *fs_mgr, DrovCommitManager *commit_mgr,
                         CheckoutRequest *req, const char *tmp, const char *line)
{
    g_autofree char *planned = conflict_copy_name_from_history(
        commit_mgr, fs_mgr, req->repo_id, req->version, req->conflict_head_id,
        req->in_repo_path, req->path);
    g_autofree char *conflict = planned ? wt_fresh_name(planned) : NULL;
    if (!conflict || drov_rename_noreplace(tmp, conflict) < 0) {
        if (req->crypt)
            unlink(tmp);
        return -1;
    }
    g_message(line, conflict);
    log_hashes(req->path, conflict);
    return 0;
}

// The user's edit, now in the backup, moves to a conflict name. It must
// not stay only in the backup, which sync ignores.
int keep_backup_as_conflict(CheckoutRequest *req, const char *backup)
{
    g_message("force conflict filepath : %s\n", req->path);
    req->conflicted = TRUE;
    if (!drov_path_exists(backup))
        return 0;
    gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    g_autofree char *planned = conflict_copy_name(req->path, req->conflict_user, now);
    g_autofree char *conflict = wt_fresh_name(planned);
    if (!conflict || drov_rename_noreplace(backup, conflict) < 0) {
        g_critical("Failed to rename %s to %s: %s. Failed to move backup file to conflict file.\n",
                   backup, conflict ? conflict : planned, g_strerror(errno));
        return -1;
    }
    g_message("Conflict File Created3 : %s\n", conflict);
    log_hashes(req->path, conflict);
    return 0;
}

int replace_target(DrovFSManager *fs_mgr, DrovCommitManager *commit_mgr,
                   CheckoutRequest *req, const Paths &p)
{
    gboolean had_target = drov_path_exists(req->path);
    g_autofree char *backup = had_target ? wt_fresh_name(p.backup) : NULL;
    if (had_target && (!backup || drov_rename_noreplace(req->path, backup) < 0)) {
        g_message("Failed to rename %s to %s: %s. Checkout server version as conflict file.\n",
                  req->path, p.backup, g_strerror(errno));
        req->conflicted = TRUE;
        return keep_new_as_conflict(fs_mgr, commit_mgr, req, p.tmp,
                                    "Conflict File Created1 : %s\n");
    }
    if (drov_rename_noreplace(p.tmp, req->path) < 0) {
        g_message("Failed to rename %s to %s: %s. Checkout server version as conflict file.\n",
                  p.tmp, req->path, g_strerror(errno));
        req->conflicted = TRUE;
        if (backup && drov_rename_noreplace(backup, req->path) < 0)
            g_warning("Failed to rename %s to %s: %s. Failed to restore backup file.\n",
                      backup, req->path, g_strerror(errno));
        return keep_new_as_conflict(fs_mgr, commit_mgr, req, p.tmp,
                                    "Conflict File Created2 : %s\n");
    }
    if (req->force_conflict && backup && keep_backup_as_conflict(req, backup) < 0)
        return -1;
    if (req->mtime != 0 && drov_set_file_mtime(req->path, req->mtime) < 0)
        g_warning("Failed to set mtime for %s.\n", req->path);
    if (backup && drov_path_exists(backup))
        unlink(backup);
    return 0;
}

}  // namespace

void checkout_block_aux_free(CheckoutBlockAux *aux)
{
    if (!aux)
        return;
    g_free(aux->repo_id);
    g_free(aux->host);
    g_free(aux->token);
    g_free(aux);
}

int drov_fs_manager_checkout_file(DrovFSManager *fs_mgr,
                                  DrovCommitManager *commit_mgr,
                                  CheckoutRequest *req, int *error_id,
                                  CheckoutBlockFunc block_func,
                                  CheckoutBlockAux *aux)
{
    req->conflicted = FALSE;
    DrovFsFile *file = drov_fs_manager_get_file(fs_mgr, req->repo_id, req->version,
                                                req->file_id);
    if (!file) {
        g_warning("File %s does not exist.\n", req->file_id);
        *error_id = CHECKOUT_ERROR_FAILED;
        return -1;
    }
    Paths p{g_strconcat(req->path, "~", NULL), g_strconcat(req->path, ".sbak", NULL)};
    int start = 0;
    int fd = open_tmp(req, p.tmp, &start);
    if (fd < 0) {
        drov_fs_file_unref(file);
        *error_id = CHECKOUT_ERROR_FAILED;
        return -1;
    }
    int ret = fetch_blocks(req, file, fd, start, block_func, aux);
    drov_fs_file_unref(file);
    close(fd);
    if (ret < 0) {
        unlink(p.tmp);
        *error_id = CHECKOUT_ERROR_TRANSFER;
        return -1;
    }
    drov_remove_file_stream(p.tmp, CHECKOUT_FILE_ID_STREAM);
    if (replace_target(fs_mgr, commit_mgr, req, p) < 0) {
        *error_id = CHECKOUT_ERROR_FAILED;
        return -1;
    }
    return 0;
}
