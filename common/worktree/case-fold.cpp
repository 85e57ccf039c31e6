// Whether a file system folds letter case: create a probe name and look
// for it under its case-swapped spelling.
#include "common/worktree/wt-path.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>  // getpid

gboolean wt_fs_folds_case(const char *dir)
{
    g_autofree char *probe = g_strdup_printf("%s/.zv-case-Probe-%d-%p", dir,
                                             (int)getpid(), (void *)&probe);
    int fd = drov_open(probe, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0600);
    if (fd < 0) {
        g_warning("Cannot probe letter case in %s: %s.\n", dir, g_strerror(errno));
        return FALSE;
    }
    drov_close(fd);
    g_autofree char *swapped = g_strdup(probe);
    size_t dir_len = strlen(dir);
    for (char *p = swapped + dir_len; *p; p++)
        *p = g_ascii_isupper(*p) ? g_ascii_tolower(*p) : g_ascii_toupper(*p);
    struct stat st;
    gboolean folds = drov_lstat(swapped, &st) == 0;
    drov_unlink(probe);
    return folds;
}
