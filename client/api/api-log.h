#pragma once
// How requests appear in logs: method and path only. Queries, bodies,
// user info and the secret path segments of sign-on and upload links never
// reach a log line.
#include <QString>
#include <QUrl>

// scheme://host[:port]/path with secret segments replaced by "<redacted>".
QString apiLogUrl(const QUrl &url);
