/*
 * Finds log lines containing one of a fixed set of words and swaps each whole line for a marker,
 * keeping the number of lines.
 */
#include "client/services/log-redaction.h"

#include <QList>

namespace {

// Word parts that mark a line; compared without case.
const char *const kSecretWords[] = {
    "token", "passw", "secret", "authorization", "cookie", "api_key", "apikey", "api-key", "private key",
};

} // namespace

bool isSecretLogLine(const QByteArray &line)
{
    const QByteArray lower = line.toLower();
    for (const char *word : kSecretWords)
        if (lower.contains(word))
            return true;
    return false;
}

QByteArray redactLogText(const QByteArray &text, int *redacted)
{
    QList<QByteArray> lines = text.split('\n');
    int count = 0;
    for (QByteArray &line : lines) {
        if (!isSecretLogLine(line))
            continue;
        // In CRLF text the split leaves the "\r" on the line, so it is put back to keep the line
        // ending.
        line = line.endsWith('\r') ? QByteArray(kRedactedLine) + '\r' : QByteArray(kRedactedLine);
        ++count;
    }
    if (redacted)
        *redacted = count;
    return lines.join('\n');
}
