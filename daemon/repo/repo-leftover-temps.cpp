#include "repo-leftover-temps.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include "common/store/fs-mgr.h"
#include "common/utils/file-access.h"
#include "common/worktree/checkout.h"
#include "log.h"
#include "repo-block-fetch.h"
#include "repo-mgr.h"
#include "repo-scan.h"
#include "session.h"

namespace {

// A checkout writes its temporary file without a pause this long.
#define LEFTOVER_TEMP_AGE 60

// Whether a download could go on from the temporary file of this file id.
gboolean resumable(RepoScan *s, const char *file_id)
{
    DrovRepo *repo = s->repo;
    if (repo->encrypted)
        return FALSE;
    DrovFSManager *fs = repo->manager->session->fs_mgr;
    DrovFsFile *file = drov_fs_manager_get_file(fs, repo->id, repo->version, file_id);
    if (!file)
        return TRUE;  // not known here: it is left alone
    gboolean large = file->file_size > REPO_RESUME_MIN_SIZE;
    drov_fs_file_unref(file);
    return large;
}

}  // namespace

void scan_drop_leftover_temp(RepoScan *s, const char *path, const char *full)
{
    g_autofree char *name = g_path_get_basename(path);
    g_autofree char *target = checkout_temp_target_name(name);
    char mark[41];
    struct stat st;
    if (!target || drov_lstat(full, &st) < 0 || !S_ISREG(st.st_mode) ||
        time(NULL) - st.st_mtime < LEFTOVER_TEMP_AGE)
        return;
    // Without the mark only an empty one is the daemon's: stopped between
    // making it and marking it.
    if (checkout_temp_mark(full, mark) ? resumable(s, mark) : st.st_size != 0)
        return;
    if (drov_unlink(full) < 0)
        g_warning("Failed to remove %s: %s.\n", full, g_strerror(errno));
    else
        g_message("Removed %s of %s(%.8s), left by an interrupted download.\n", path,
                  s->repo->name, s->repo->id);
}
