#pragma once
// Links of the client's "drovik" scheme: drovik://openfile?repo_id=…&path=…
// names one item of a library. This is the one place that builds and reads
// them, and that opens the item: inside the library's folder when the
// library is synced here, else in the cloud file browser.
//
// A link comes from outside the program, so it is checked before anything
// is opened: the library id must be a real id, the path may not climb out
// with "..", and the item, with every link on its way resolved, must lie
// inside the library's folder. Programs and launchers are shown in the file
// manager, never run.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "client/services/local-item-opener.h"


class OpenLocalHelper : public QObject
{
    Q_OBJECT
public:
    struct Link {
        QString repoId;
        QString path;
    };

    static OpenLocalHelper *instance();

    static QUrl generateLocalFileUrl(const QString &repoId, const QString &path);
    // The link's library id and path, or nothing (logged) when it is not a
    // link this client can open.
    static std::optional<Link> parseLink(const QUrl &url);

    // Checks the link and opens its item; false when the link was refused.
    Q_INVOKABLE bool openLocalFile(const QUrl &url);

    // A link given on the command line before this client could open it.
    void setPendingUrl(const QByteArray &encodedUrl) { mPendingUrl = encodedUrl; }
    // Opens the pending link, if any, once.
    void checkPendingOpenLocalRequest();

    void setOpener(std::unique_ptr<LocalOpener> opener);

private:
    OpenLocalHelper();
    bool openInWorktree(const QString &worktree, const Link &link);

    QByteArray mPendingUrl;
    std::unique_ptr<LocalOpener> mOpener;
};

// Hands a link of the command line to the running client: true when one
// answered (whatever it made of the link), so this process may end.
bool handOverLinkToRunningClient(const QByteArray &encodedUrl);
