#pragma once
// The rules for the URLs of file transfers: the links the server hands out
// and every redirect a transfer follows. Only https, or http when the
// account itself speaks plain http; never a step down from https to http,
// never a local scheme such as file:. Links carry access tokens in their
// path, so logs show only where a link points, never the link.
#include <QString>
#include <QUrl>

// A link from the server of that account may be used.
bool isAllowedTransferLink(const QUrl &link, const QUrl &serverUrl);
// A transfer at `from` may follow a redirect to `to` (already resolved).
bool isAllowedTransferRedirect(const QUrl &from, const QUrl &to);
// "scheme://host:port/..." for log lines.
QString transferLogUrl(const QUrl &url);
