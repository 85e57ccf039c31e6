/*
 * Replaces a file's whole content, going through a symbolic link to the file it names. The target
 * is settled first, checked to be a regular file if it exists, then written and given its mode;
 * the first failure ends the work with error set.
 */
#include "platform/file-replace.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

void setErrno(GError **error, int err, const char *what, const char *path)
{
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err), "%s %s: %s", what, path, g_strerror(err));
}

// The file to write: path itself, or the regular file its link names.
char *resolveTarget(const char *path, GError **error)
{
    GStatBuf st;
    if (g_lstat(path, &st) < 0) {
        // A path that does not exist yet is its own target and will be created.
        if (errno == ENOENT)
            return g_strdup(path);
        setErrno(error, errno, "Cannot look at", path);
        return nullptr;
    }
    if (!S_ISLNK(st.st_mode))
        return g_strdup(path);
    // Renaming over the link would turn it into a plain file, so the final target is written
    // instead. A dangling link fails here.
    char *target = realpath(path, nullptr);
    if (!target) {
        setErrno(error, errno, "Leaving alone the link whose target cannot be reached:", path);
        return nullptr;
    }
    char *copy = g_strdup(target);
    free(target);
    return copy;
}

} // namespace

int drov_file_replace_contents(const char *path, const std::string &data, int mode, gboolean keep_mode,
                               GError **error)
{
    char *target = resolveTarget(path, error);
    if (!target)
        return -1;
    GStatBuf st;
    const bool exists = g_stat(target, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Leaving alone %s: not a regular file", target);
        g_free(target);
        return -1;
    }
    // The mask drops the file type bits: 0100640 gives 0640.
    const int wanted = exists && keep_mode ? int(st.st_mode & 07777) : mode;
    int ret = 0;
    // open() applies the umask to the temporary file; the mode is set after.
    if (!g_file_set_contents_full(target, data.data(), gssize(data.size()), G_FILE_SET_CONTENTS_CONSISTENT, wanted,
                                  error))
        ret = -1;
    else if (g_chmod(target, wanted) < 0) {
        // The new content is already in place at this point, although the call returns -1.
        setErrno(error, errno, "Cannot set the mode of", target);
        ret = -1;
    }
    g_free(target);
    return ret;
}
