#pragma once
#include <QString>

// MD5 of the text's UTF-8 bytes as 32 lower-case hex digits: account
// signatures and the file names of cached avatars and thumbnails.
QString md5Hex(const QString &text);
