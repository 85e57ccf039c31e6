/*
 * Hashes UTF-8 text and renders the 16 digest bytes as hex.
 */
#include "client/utils/md5-hex.h"

#include <QCryptographicHash>

QString md5Hex(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}
