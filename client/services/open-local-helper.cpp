/*
 * Builds and reads the client's links and opens what they name. openLocalFile() is where links
 * meet, whether from the desktop services handler or from the pending URL; it has parseLink()
 * check them, then asks the daemon for the library. A synced library leads to openInWorktree(),
 * anything else to the cloud file browser. A second process can pass its link to the running
 * client through handOverLinkToRunningClient().
 */
#include "client/services/open-local-helper.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include "client/daemon-link/applet-rpc-server.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/shell-paths.h"
#include "client/utils/brand.h"
#include "client/utils/desktop-helpers.h"
#include "client/utils/user-prompts.h"

namespace {

const char kScheme[] = "drovik";
const char kOpenFile[] = "openfile";

// The default opener, which forwards to the desktop helpers; setOpener() can put another in its
// place.
class SystemOpener : public LocalOpener
{
public:
    bool openFile(const QString &path) override { return ::openLocalFile(path); }
    bool showInFileManager(const QString &path) override { return showInGraphicalShell(path); }
};

// Looks for ".." as a whole segment: "a/../b" is refused although it would end up inside, while
// "notes..txt" passes.
bool climbsOut(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".."));
}

} // namespace

OpenLocalHelper *OpenLocalHelper::instance()
{
    // Not deleted anywhere, so the URL handler registered in the constructor keeps a valid
    // receiver until the process ends.
    static OpenLocalHelper *helper = new OpenLocalHelper;
    return helper;
}

// Qt calls the handler by its name, so openLocalFile must stay invokable, keep its QUrl parameter
// and be renamed together with the string below.
OpenLocalHelper::OpenLocalHelper() : mOpener(std::make_unique<SystemOpener>())
{
    // Links the client opens itself (from its own windows) come here too.
    QDesktopServices::setUrlHandler(QLatin1String(kScheme), this, "openLocalFile");
}

void OpenLocalHelper::setOpener(std::unique_ptr<LocalOpener> opener)
{
    mOpener = std::move(opener);
}

QUrl OpenLocalHelper::generateLocalFileUrl(const QString &repoId, const QString &path)
{
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    url.setHost(QLatin1String(kOpenFile), QUrl::DecodedMode);
    QUrlQuery query;
    // Fully encoded values: "&", "#", "+" and the like stay part of the value.
    query.addQueryItem(QStringLiteral("repo_id"), QString::fromLatin1(QUrl::toPercentEncoding(repoId)));
    // Slashes are exempt from encoding to keep the link readable: "/a&b/c d.txt" becomes
    // "/a%26b/c%20d.txt".
    query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    url.setQuery(query);
    return url;
}

std::optional<OpenLocalHelper::Link> OpenLocalHelper::parseLink(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kScheme)) {
        qWarning("[OpenLocalHelper] unknown scheme %s\n", qUtf8Printable(url.scheme()));
        return std::nullopt;
    }
    if (url.host(QUrl::FullyDecoded) != QLatin1String(kOpenFile)) {
        qWarning("[OpenLocalHelper] unknown command %s\n", qUtf8Printable(url.host(QUrl::FullyDecoded)));
        return std::nullopt;
    }
    const QUrlQuery query(url);
    // Decoding happens before the checks, so they see the text that will be used: a ".." written
    // as %2E%2E is found as well. A link without a path gives an empty one, which passes the check
    // for "..".
    Link link{query.queryItemValue(QStringLiteral("repo_id"), QUrl::FullyDecoded),
              query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded)};
    if (!isValidRepoId(link.repoId)) {
        qWarning("[OpenLocalHelper] invalid repo_id %s\n", qUtf8Printable(link.repoId));
        return std::nullopt;
    }
    if (climbsOut(link.path)) {
        qWarning("[OpenLocalHelper] refusing path %s: it leaves the library\n", qUtf8Printable(link.path));
        return std::nullopt;
    }
    return link;
}

bool OpenLocalHelper::openLocalFile(const QUrl &url)
{
    const std::optional<Link> link = parseLink(url);
    if (!link)
        return false;
    qDebug("[OpenLocalHelper] open local file: repo %s, path %s\n", qUtf8Printable(link->repoId),
           qUtf8Printable(link->path));
    DrovikRpcClient *daemon = channelHooks().daemonClient();
    LocalRepo repo;
    // With no daemon, a failed call or an invalid library entry, the link is treated as one to a
    // library not synced here and goes to the cloud browser.
    if (daemon && daemon->getRepo(link->repoId, &repo) == 0 && repo.isValid())
        return openInWorktree(repo.worktree, *link);
    channelHooks().fileBrowser->openCloudItem(link->repoId, link->path);
    return true;
}

bool OpenLocalHelper::openInWorktree(const QString &worktree, const Link &link)
{
    // Links inside the folder may point anywhere; what they reach counts.
    const WorktreeItem item = resolveInWorktree(worktree, link.path);
    if (item.missing) {
        // Skipping empty sections makes "/docs/plan/" yield "plan" instead of an empty name.
        const QString name = link.path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        channelHooks().prompts->warning(tr("File \"%1\" doesn't exist in \"%2\"").arg(name, worktree));
        return false;
    }
    if (item.outside) {
        channelHooks().prompts->warning(
            tr("The link to \"%1\" leads outside the library's folder and was not opened.").arg(link.path));
        return false;
    }
    // A failure to open is shown to the user but still returns true: false is kept for items that
    // are missing or lie outside the folder.
    if (!openOnDesktop(item.localPath, mOpener.get()))
        channelHooks().prompts->warning(tr("%1 couldn't find an application to open file %2")
                                            .arg(brandName(), QFileInfo(item.localPath).fileName()));
    return true;
}

void OpenLocalHelper::checkPendingOpenLocalRequest()
{
    if (mPendingUrl.isEmpty())
        return;
    // Copied and cleared before opening, so a call made while the link is being opened finds
    // nothing pending and does not open it twice.
    const QByteArray pending = mPendingUrl;
    mPendingUrl.clear();
    openLocalFile(QUrl::fromEncoded(pending, QUrl::TolerantMode));
}

bool handOverLinkToRunningClient(const QByteArray &encodedUrl)
{
    const auto client = DrovikAppletRpcServer::getClient();
    // No connection means no client answered, and the caller has to deal with the link itself.
    if (!client->connect())
        return false;
    client->openDrovikUrl(QUrl::fromEncoded(encodedUrl, QUrl::TolerantMode));
    return true;
}
