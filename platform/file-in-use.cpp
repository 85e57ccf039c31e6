#include "platform/file-in-use.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

gboolean drov_file_in_use(const char *path, gboolean for_reading)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    struct stat st;
    gboolean in_use = FALSE;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // An open-file-description query: any lock not held through this
        // descriptor is reported, whichever process holds it.
        struct flock fl = {};
        fl.l_type = for_reading ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        in_use = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    }
    close(fd);
    return in_use;
}
