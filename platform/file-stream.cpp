// Named file streams as extended attributes in the "user." namespace.
#include "platform/file-stream.h"

#include <errno.h>
#include <string.h>
#include <sys/xattr.h>

static char *stream_attr(const char *stream_name)
{
    return g_strconcat("user.", stream_name, NULL);
}

gssize drov_read_file_stream(const char *path, const char *stream_name,
                             void *buf, size_t len)
{
    g_autofree char *attr = stream_attr(stream_name);
    gssize size = getxattr(path, attr, NULL, 0);
    if (size < 0)
        return -1;
    // Only the first len bytes are wanted; read the whole value into a
    // scratch buffer when it is longer (getxattr refuses short buffers).
    if ((size_t)size <= len)
        return getxattr(path, attr, buf, len);
    g_autofree char *whole = (char *)g_malloc(size);
    gssize got = getxattr(path, attr, whole, size);
    if (got < 0)
        return -1;
    gsize n = MIN((gsize)got, len);
    memcpy(buf, whole, n);
    return n;
}

int drov_write_file_stream(const char *path, const char *stream_name,
                           const void *data, size_t len)
{
    g_autofree char *attr = stream_attr(stream_name);
    return setxattr(path, attr, data, len, 0);
}

int drov_remove_file_stream(const char *path, const char *stream_name)
{
    g_autofree char *attr = stream_attr(stream_name);
    return removexattr(path, attr);
}

int drov_write_fd_stream(int fd, const char *stream_name, const void *data,
                         size_t len)
{
    g_autofree char *attr = stream_attr(stream_name);
    return fsetxattr(fd, attr, data, len, 0);
}

int drov_remove_fd_stream(int fd, const char *stream_name)
{
    g_autofree char *attr = stream_attr(stream_name);
    return fremovexattr(fd, attr);
}
