/*
 * Builds the socket paths for one user. A request picks a runtime directory from the environment,
 * creates or checks it, and only then joins it with a name made from the user name, so no path is
 * returned for a directory that failed the checks. Failures travel up as a GError, and returned
 * strings belong to the caller.
 */
#include "platform/rpc-path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int zelvora_ensure_private_dir(const char *path, GError **error)
{
    // This also succeeds for an existing directory and leaves its mode alone, hence the checks
    // below.
    if (g_mkdir_with_parents(path, 0700) < 0) {
        int err = errno;
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err),
                    "Cannot create runtime dir %s: %s", path, g_strerror(err));
        return -1;
    }
    // O_NOFOLLOW: a symlink planted in a shared /tmp must not redirect us.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err),
                    "Runtime dir %s is not a directory: %s", path, g_strerror(err));
        return -1;
    }
    struct stat st;
    int ret = 0;
    // Checks and chmod use the open descriptor, so they concern the same directory even if the
    // path is replaced meanwhile. Mode 0755 has 055 in the mask and becomes 0700.
    if (fstat(fd, &st) < 0) {
        int err = errno;
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err),
                    "Cannot stat runtime dir %s: %s", path, g_strerror(err));
        ret = -1;
    } else if (st.st_uid != geteuid()) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_PERM,
                    "Runtime dir %s is owned by uid %u, not by us", path, (unsigned)st.st_uid);
        ret = -1;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) < 0) {
        int err = errno;
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err),
                    "Cannot make runtime dir %s private: %s", path, g_strerror(err));
        ret = -1;
    }
    close(fd);
    return ret;
}

static char *runtime_dir_candidate(void)
{
    // An empty variable counts as unset. The uid in the fallback keeps users in the shared /tmp
    // apart.
    const char *own = g_getenv("ZELVORA_RUNTIME_DIR");
    if (own && *own)
        return g_strdup(own);
    const char *xdg = g_getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg)
        return g_build_filename(xdg, "zelvora", NULL);
    return g_strdup_printf("/tmp/zelvora-%u", (unsigned)geteuid());
}

char *zelvora_runtime_dir(GError **error)
{
    char *dir = runtime_dir_candidate();
    if (zelvora_ensure_private_dir(dir, error) < 0) {
        g_free(dir);
        return NULL;
    }
    return dir;
}

char *zelvora_pipe_name(const char *prefix)
{
    const char *user = g_get_user_name();
    char *b64 = g_base64_encode((const guchar *)user, strlen(user));
    // Both replacements are legal in file names, as is the "=" padding, which stays: "alice" gives
    // "YWxpY2U=".
    for (char *p = b64; *p; ++p) {
        if (*p == '+')
            *p = '-';
        else if (*p == '/')
            *p = '_';
    }
    char *name = g_strconcat(prefix, b64, NULL);
    g_free(b64);
    return name;
}

char *zelvora_pipe_path(const char *prefix, GError **error)
{
    // The caller may pass no `error`, but the warning needs the message, so it is collected
    // locally first.
    GError *local = NULL;
    char *dir = zelvora_runtime_dir(&local);
    if (!dir) {
        g_warning("No runtime dir for %s socket: %s", prefix, local->message);
        g_propagate_error(error, local);
        return NULL;
    }
    char *name = zelvora_pipe_name(prefix);
    char *path = g_build_filename(dir, name, NULL);
    g_free(name);
    g_free(dir);
    return path;
}
