// Folders deleted on the server while they still hold local work: what
// was synced goes, the rest moves to the recycle-bin folder.
#include "repo-checkout-priv.h"

#include <errno.h>
#include <string.h>

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/paths.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-path.h"
#include "repo-ignore.h"
#include "session.h"
#include "sync-error.h"

namespace {

#define RECYCLE_BIN "recycle-bin"
#define RECYCLE_NAMES_MAX 9
#define RMDIR_ATTEMPTS 3

// State for one folder level: empty_dir makes a fresh one for each folder it enters, so kept
// speaks for that folder and what lies below it.
struct Emptying {
    CheckoutContext *ctx;
    const char *rel;  // the folder, relative to the worktree
    gboolean kept;    // something stays
};

int empty_dir(CheckoutContext *ctx, const char *rel, const char *full);

// Needs an index entry for the path, so a file the index doesn't know is kept. A name that
// is_eml_file accepts passes on the entry alone; others must also match it.
gboolean synced_and_unchanged(CheckoutContext *ctx, const char *rel, const char *name,
                              const char *full, const struct stat *st)
{
    IndexEntry *ce = index_lookup_entry(ctx->index, rel, FALSE);
    return ce && (is_eml_file(name) || checkout_entry_unchanged(ctx, ce, full, st));
}

gboolean always_removable(CheckoutContext *ctx, const char *name)
{
    // Temp files count as disposable only while the session doesn't sync them; otherwise they must
    // pass the index check like other files.
    return is_default_ignored_name(name) ||
           (!ctx->mgr->session->sync_extra_temp_file && is_temp_file_name(name));
}

// Reports what stays through kept and returns 0 even on failure, so a kept file is not passed to
// the walk as an error.
int empty_entry(const char *dir, const char *name, void *data, gboolean *)
{
    Emptying *e = (Emptying *)data;
    g_autofree char *rel = g_strconcat(e->rel, "/", name, NULL);
    g_autofree char *full = g_strconcat(dir, "/", name, NULL);
    struct stat st;
    if (drov_stat(full, &st) < 0) {
        // What cannot be examined counts as kept, so its folder is not removed.
        e->kept = TRUE;
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // A subfolder that stays makes its parent stay too, up to the top folder, while synced
        // files beside it still go.
        if (empty_dir(e->ctx, rel, full) < 0)
            e->kept = TRUE;
        return 0;
    }
    // Links and anything else unknown are the user's.
    if (!S_ISREG(st.st_mode) ||
        (!always_removable(e->ctx, name) && !synced_and_unchanged(e->ctx, rel, name, full, &st))) {
        g_message("File %s is changed, skip deleting it.\n", full);
        e->kept = TRUE;
        return 0;
    }
    if (drov_unlink(full) < 0) {
        g_warning("Failed to delete file %s: %d.\n", full, errno);
        e->kept = TRUE;
    }
    return 0;
}

// Up to three attempts, with 100 ms between them.
int remove_empty_dir(const char *full)
{
    for (int attempt = 1;; attempt++) {
        if (drov_remove_dir(full) == 0)
            return 0;
        g_warning("Failed to remove dir %s: %d.\n", full, errno);
        if (errno != ENOTEMPTY || attempt >= RMDIR_ATTEMPTS)
            return -1;
        g_usleep(100000);
        g_message("Retry remove dir %s.\n", full);
    }
}

int empty_dir(CheckoutContext *ctx, const char *rel, const char *full)
{
    Emptying e = {ctx, rel, FALSE};
    if (drov_traverse_directory(full, empty_entry, &e) < 0) {
        g_warning("FindFirstFile failed %s: %d.\n", full, errno);
        return -1;
    }
    // Here -1 can simply mean that local work remains, not that something broke.
    if (e.kept)
        return -1;
    return remove_empty_dir(full);
}

}  // namespace

int delete_dir_with_recycle_bin(CheckoutContext *ctx, const char *path)
{
    g_autofree char *full = wt_inside_path(ctx->worktree, path, TRUE);
    if (!full)
        return -1;
    struct stat st;
    // A folder already gone, or a path that is no folder, leaves nothing to do and counts as
    // success.
    if (drov_stat(full, &st) < 0 || !S_ISDIR(st.st_mode))
        return 0;
    empty_dir(ctx, path, full);
    // The result of empty_dir is ignored: whether the folder still exists decides if it must be
    // moved.
    if (!drov_path_exists(full))
        return 0;
    g_autofree char *bin = g_build_filename(ctx->mgr->session->worktree_dir, RECYCLE_BIN, NULL);
    if (!drov_file_test(bin, G_FILE_TEST_IS_DIR) && drov_mkdir_with_parents(bin) < 0) {
        g_warning("Drovik trash folder %s doesn't exist and cannot be created.\n", bin);
        return -1;
    }
    g_autofree char *base = g_path_get_basename(full);
    char *target = g_build_filename(bin, base, NULL);
    // Each suffix is added to the previous candidate: docs, docs(1), docs(1)(2). The name made in
    // the ninth round is not checked here, so the rename must not replace an existing target.
    for (int n = 1; n <= RECYCLE_NAMES_MAX && drov_path_exists(target); n++) {
        char *next = g_strdup_printf("%s(%d)", target, n);
        g_free(target);
        target = next;
    }
    int ret = drov_rename_noreplace(full, target);
    if (ret < 0) {
        g_warning("Failed to move %s to Drovik recycle bin %s: %s\n", full, target,
                  g_strerror(errno));
    } else {
        g_message("Moved folder %s to Drovik recycle bin %s.\n", full, target);
        // Reported only after the move succeeded; a failed move leaves just the warning and a
        // negative result.
        checkout_error(ctx, path, SYNC_ERR_FOLDER_MOVED_TO_RECYCLE_BIN);
    }
    g_free(target);
    return ret;
}
