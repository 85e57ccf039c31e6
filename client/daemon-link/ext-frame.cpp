/*
 * Reads and writes length-prefixed frames on a stream socket, where one recv or send may move only
 * part of the data. Two loops repeat the call until the full count has passed or the connection
 * fails, and the request and reply functions build on them. After a failure the stream may stand
 * in the middle of a frame, so the connection cannot be used further.
 */
#include "client/daemon-link/ext-frame.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace {

// False on the connection's end (logged); a frame may arrive in pieces.
bool readExactly(int fd, char *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE would by
        // default end the whole client.
        const ssize_t n = recv(fd, buffer + done, count - done, 0);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == ECONNRESET || errno == EPIPE)
            qDebug("[ext] connection closed by extension");
        else
            qWarning("failed to read request from shell extension: %s", strerror(errno));
        return false;
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = send(fd, data + done, count - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE || errno == ECONNRESET)
            qDebug("[ext] connection closed by extension");
        else
            qWarning("failed to write response to shell extension: %s", strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool extReadRequest(int fd, QStringList *request)
{
    unsigned char header[4];
    if (!readExactly(fd, reinterpret_cast<char *>(header), sizeof header))
        return false;
    // In 64 bits: no count can wrap on its way to the buffer's size.
    const quint64 length = quint64(header[0]) | quint64(header[1]) << 8 | quint64(header[2]) << 16
        | quint64(header[3]) << 24;
    // Both limits are tested before the buffer exists. Header bytes 5, 1, 0, 0 give 5 + 256 = 261;
    // exactly 65536 is still accepted.
    if (length == 0)
        return false;
    if (length > kExtMaxFrame) {
        qWarning("[ext] request of %llu bytes is over the limit of %u; closing the connection",
                 (unsigned long long)length, kExtMaxFrame);
        return false;
    }
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(fd, text.data(), length))
        return false;
    // The cut is made on bytes before decoding. Text that begins with NUL becomes empty and splits
    // into one empty field, not into an empty list.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    *request = QString::fromUtf8(text).split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    return true;
}

bool extSendResponse(int fd, const QString &reply)
{
    // The length counts UTF-8 bytes, not characters: "é" counts as 2. An empty reply is still
    // sent, as four zero bytes.
    const QByteArray text = reply.toUtf8();
    const quint32 length = quint32(text.size());
    QByteArray frame;
    frame.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xff));
    frame.append(text);
    return writeAll(fd, frame.constData(), size_t(frame.size()));
}
