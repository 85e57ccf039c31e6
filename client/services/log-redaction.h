#pragma once
// Log files leave this computer only as redacted copies: every line that
// may carry a secret (a token, a password, a key, a cookie, an
// authorization header) is replaced by a marker line.
#include <QByteArray>

bool isSecretLogLine(const QByteArray &line);
// The text with every such line replaced; the count of replaced lines in
// *redacted when given.
QByteArray redactLogText(const QByteArray &text, int *redacted = nullptr);

inline constexpr char kRedactedLine[] = "[line removed: it may hold a secret]";
