#pragma once
// Frames of the shell-extension socket, requests and replies alike: the
// text's byte count as 4 bytes (unsigned, least significant first), then
// that many bytes of UTF-8. A request count of 0 ends the connection; one
// over kExtMaxFrame ends it too, before anything is allocated for it.
#include <QString>
#include <QStringList>

inline constexpr quint32 kExtMaxFrame = 64 * 1024;

// The request's tab-separated fields (empty fields kept; the text ends at
// its first NUL byte). False when the connection ended or broke (logged).
bool extReadRequest(int fd, QStringList *request);
// False when the reply could not be written (logged).
bool extSendResponse(int fd, const QString &reply);
