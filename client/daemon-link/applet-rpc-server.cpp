/*
 * Serves the running client's RPC functions and carries requests from the connection threads to
 * the GUI thread. For a command, the serve function checks the argument, emits a RpcServerProxy
 * signal and answers at once; the signal queues to the matching handler of DrovikAppletRpcServer,
 * which does the work. ping and get_path_overlay need a value, so they answer directly on the
 * connection thread. Lock and share payloads travel as text and are parsed twice, once to accept
 * the request and once to use it. The first instance() call belongs on the GUI thread, before any
 * request can arrive.
 */
#include "client/daemon-link/applet-rpc-server.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <glib.h>

#include "client/daemon-link/applet-rpc-contract.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/repo-list-cache.h"
#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/shell-ext-trace.h"
#include "client/daemon-link/shell-lock.h"
#include "client/daemon-link/shell-paths.h"
#include "drovrpc/registry.h"
#include "drovrpc/server.h"
#include "platform/rpc-path.h"

namespace {

// Also passed to lockShellItem as its log callback, so the signature has to fit that parameter.
void trace(const QString &line)
{
    appendShellExtTrace("applet-rpc", line);
}

// Brings each spelling to one form: "docs\a//b/" becomes "/docs/a/b", and an empty path becomes
// the root "/".
QString normalizePathInRepo(QString path)
{
    // Library paths are "/"-separated wherever the request was made.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // One pass turns "////" into "//", so it repeats until no pair is left.
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The size test keeps the root "/" from being cut to nothing.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The connection threads' side of the service: check, relay, answer.

char *servePing(GError **)
{
    return g_strdup("pong");
}

int serveActivate(GError **)
{
    qWarning("[rpc server] Got an activate command");
    emit RpcServerProxy::instance()->activateCommand();
    return 0;
}

int serveExit(GError **)
{
    qWarning("[rpc server] Got a quit command. Quit now.");
    emit RpcServerProxy::instance()->exitCommand();
    return 0;
}

int serveOpenDrovikUrl(const char *url, GError **)
{
    qWarning("[rpc server] opening drovik url %s", url ? url : "");
    // A null link becomes an empty QUrl and is still answered with 0; judging the link is left to
    // the receiver of openDrovikUrlRequested.
    emit RpcServerProxy::instance()->openDrovikUrlCommand(url ? QUrl::fromEncoded(url, QUrl::TolerantMode) : QUrl());
    return 0;
}

// Refuses what cannot name a library before it reaches the GUI thread: a null or empty id
// silently, a malformed one with a trace line.
int serveSyncNow(const char *repoId, GError **)
{
    if (!repoId || !*repoId)
        return -1;
    if (!isValidRepoId(QString::fromUtf8(repoId))) {
        trace(QStringLiteral("sync_now request rejected: invalid repo_id=%1").arg(QString::fromUtf8(repoId)));
        return -1;
    }
    qWarning("[rpc server] sync-now for repo %s", repoId);
    emit RpcServerProxy::instance()->syncNowCommand(QString::fromUtf8(repoId));
    return 0;
}

// Parses only to give the caller its answer. The parsed fields are dropped, since the signal
// carries the raw text and the handler parses it again.
bool acceptPayload(const char *payload, const char *command)
{
    ShellPayload parsed;
    if (!payload || !*payload || !DrovikAppletRpcServer::parseShellPayload(payload, &parsed))
        return false;
    qWarning("[rpc server] %s command accepted", command);
    return true;
}

int serveLockFile(const char *payload, GError **)
{
    if (!acceptPayload(payload, "lock-file"))
        return -1;
    emit RpcServerProxy::instance()->lockFileCommand(QString::fromUtf8(payload), true);
    return 0;
}

// Shares its signal with serveLockFile; the flag alone tells the two apart.
int serveUnlockFile(const char *payload, GError **)
{
    if (!acceptPayload(payload, "unlock-file"))
        return -1;
    emit RpcServerProxy::instance()->lockFileCommand(QString::fromUtf8(payload), false);
    return 0;
}

int serveOpenShareDialog(const char *payload, GError **)
{
    if (!acceptPayload(payload, "open-share-dialog"))
        return -1;
    emit RpcServerProxy::instance()->openShareDialogCommand(QString::fromUtf8(payload));
    return 0;
}

// An unknown or null path is answered with an empty string, not with null.
char *serveGetPathOverlay(const char *path, GError **)
{
    const QString overlay = path ? DrovikAppletRpcServer::pathOverlay(QString::fromUtf8(path)) : QString();
    return g_strdup(overlay.toUtf8().constData());
}

// A function declared in applet-rpc-contract.h must also get its line here, because the
// declaration alone registers nothing.
void registerFunctions()
{
    drovrpc_server_init(nullptr);
    drovrpc_create_service(DROVIK_APPLET_RPC_SERVICE);
    drovrpc_serve(applet_rpc::ping, servePing);
    drovrpc_serve(applet_rpc::activate, serveActivate);
    drovrpc_serve(applet_rpc::exit, serveExit);
    drovrpc_serve(applet_rpc::open_drovik_url, serveOpenDrovikUrl);
    drovrpc_serve(applet_rpc::sync_now, serveSyncNow);
    drovrpc_serve(applet_rpc::lock_file, serveLockFile);
    drovrpc_serve(applet_rpc::unlock_file, serveUnlockFile);
    drovrpc_serve(applet_rpc::open_share_dialog, serveOpenShareDialog);
    drovrpc_serve(applet_rpc::get_path_overlay, serveGetPathOverlay);
}

} // namespace

// The initialisation of a local static is thread-safe, and the proxy is not destroyed at exit, so
// connection threads can emit through it for as long as they run.
RpcServerProxy *RpcServerProxy::instance()
{
    static RpcServerProxy *proxy = new RpcServerProxy;
    return proxy;
}

DrovikAppletRpcServer *DrovikAppletRpcServer::instance()
{
    static DrovikAppletRpcServer *server = new DrovikAppletRpcServer;
    return server;
}

// QCoreApplication::exit only ends the event loop, so the code after exec() still runs when a quit
// command arrives.
DrovikAppletRpcServer::DrovikAppletRpcServer()
    : mExitHandler([] { QCoreApplication::exit(0); })
{
    // The proxy is made here, on the GUI thread, so its signals queue there.
    RpcServerProxy *proxy = RpcServerProxy::instance();
    // These automatic connections queue when the signal comes from a connection thread. A direct
    // connection would run GUI code on that thread.
    connect(proxy, &RpcServerProxy::exitCommand, this, &DrovikAppletRpcServer::handleExitCommand);
    connect(proxy, &RpcServerProxy::activateCommand, this, &DrovikAppletRpcServer::handleActivateCommand);
    connect(proxy, &RpcServerProxy::openDrovikUrlCommand, this, &DrovikAppletRpcServer::handleOpenDrovikUrlCommand);
    connect(proxy, &RpcServerProxy::syncNowCommand, this, &DrovikAppletRpcServer::handleSyncNowCommand);
    connect(proxy, &RpcServerProxy::lockFileCommand, this, &DrovikAppletRpcServer::handleLockFileCommand);
    connect(proxy, &RpcServerProxy::openShareDialogCommand, this,
            &DrovikAppletRpcServer::handleOpenShareDialogCommand);
}

// Returns true without registering anything again while a server exists.
bool DrovikAppletRpcServer::start()
{
    if (mServer)
        return true;
    // The functions and the library cache are set up before the pipe opens, so the first request
    // already finds both.
    registerFunctions();
    ReposInfoCache::instance()->start();
    qWarning("starting applet rpc service");
    char *path = zelvora_pipe_path(ZELVORA_PIPE_APPLET);
    // No pipe path counts as a failed start, like a server that cannot be created or started.
    mServer = path ? drovrpc_create_named_pipe_server(path) : nullptr;
    g_free(path);
    if (!mServer || drovrpc_named_pipe_server_start(mServer) < 0) {
        qWarning("failed to start rpc service");
        drovrpc_free_named_pipe_server(mServer);
        // mServer doubles as the "started" flag, so it must not keep the freed pointer.
        mServer = nullptr;
        return false;
    }
    qWarning("applet rpc service started");
    return true;
}

void DrovikAppletRpcServer::stop()
{
    drovrpc_free_named_pipe_server(mServer);
    // Without this, a later start() would take the freed server for a running one.
    mServer = nullptr;
}

// Needs a JSON object with a valid repo_id; a missing path_in_repo reads as "/" and a missing
// is_dir as false. The output is filled only after the last check, so a refused payload leaves it
// untouched. It runs on connection threads as well as on the GUI thread, so it must not keep state
// or touch widgets.
bool DrovikAppletRpcServer::parseShellPayload(const QByteArray &payload, ShellPayload *out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    const QString text = QString::fromUtf8(payload);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        trace(QStringLiteral("invalid shell payload=%1").arg(text));
        qWarning("[rpc server] invalid shell payload: %s", payload.constData());
        return false;
    }
    const QJsonObject object = doc.object();
    // A repo_id that is not a string reads as empty here and is refused as missing.
    const QString repoId = object.value(QLatin1String("repo_id")).toString();
    if (repoId.isEmpty()) {
        trace(QStringLiteral("shell payload missing repo_id payload=%1").arg(text));
        qWarning("[rpc server] shell payload missing repo_id");
        return false;
    }
    // The id goes into daemon calls and server URLs: only a real one does.
    if (!isValidRepoId(repoId)) {
        trace(QStringLiteral("shell payload has an invalid repo_id payload=%1").arg(text));
        qWarning("[rpc server] shell payload has an invalid repo_id");
        return false;
    }
    out->repoId = repoId;
    out->pathInRepo = normalizePathInRepo(object.value(QLatin1String("path_in_repo")).toString());
    out->isDir = object.value(QLatin1String("is_dir")).toBool(false);
    return true;
}

// A status not listed here gives an empty name, which means no emblem.
QString DrovikAppletRpcServer::pathOverlayName(const QString &status)
{
    if (status == QLatin1String("syncing"))
        return QStringLiteral("emblem-drovdisk-syncing");
    if (status == QLatin1String("synced"))
        return QStringLiteral("emblem-drovdisk-done");
    if (status == QLatin1String("locked_by_me"))
        return QStringLiteral("emblem-drovdisk-locked-by-me");
    if (status == QLatin1String("locked") || status == QLatin1String("readonly"))
        return QStringLiteral("emblem-drovdisk-locked-by-others");
    return QString();
}

// Cleans the path, finds the library that holds it, asks the cache for the status inside that
// library and turns it into an emblem name. A miss at any step gives an empty name. Through
// get_path_overlay this runs on a connection thread, so it may only use data that can be read from
// there.
QString DrovikAppletRpcServer::pathOverlay(const QString &localPath)
{
    if (localPath.isEmpty())
        return QString();
    const QString path = cleanLocalPath(localPath);
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    ReposInfoCache *cache = ReposInfoCache::instance();
    const auto match = findRepoForLocalPath(cache->getReposInfo(0), path, cleanLocalPath, true);
    QString status;
    // The order matters: without a match the || stops before match is dereferenced.
    if (!match || !cache->getRepoFileStatus(match->repo.id, match->pathInRepo, info.isDir(), &status))
        return QString();
    return pathOverlayName(status);
}

// Needs the ui hook to be set before requests can arrive.
void DrovikAppletRpcServer::handleActivateCommand()
{
    channelHooks().ui->showMainWindow();
}

void DrovikAppletRpcServer::handleExitCommand()
{
    qWarning("[Message Listener] Got a quit command. Quit now.");
    mExitHandler();
}

void DrovikAppletRpcServer::handleOpenDrovikUrlCommand(const QUrl &url)
{
    emit openDrovikUrlRequested(url);
}

// serveSyncNow has already refused empty and malformed ids; the test here covers a signal emitted
// from elsewhere.
void DrovikAppletRpcServer::handleSyncNowCommand(const QString &repo_id)
{
    if (repo_id.isEmpty()) {
        trace(QStringLiteral("sync_now request rejected: empty repo_id"));
        return;
    }
    trace(QStringLiteral("sync_now repo_id=%1").arg(repo_id));
    // Without a daemon client the request ends with the trace line above; the caller already has
    // its answer.
    if (DrovikRpcClient *daemon = channelHooks().daemonClient())
        daemon->sync(repo_id);
}

// One handler serves both directions: the flag picks the word for the log lines and is passed on
// to lockShellItem.
void DrovikAppletRpcServer::handleLockFileCommand(const QString &payload, bool lock)
{
    const char *op = lock ? "lock" : "unlock";
    trace(QStringLiteral("%1 request payload=%2").arg(QLatin1String(op), payload));
    qWarning("[rpc server] %s request payload=%s", op, qUtf8Printable(payload));
    ShellPayload parsed;
    if (!parseShellPayload(payload.toUtf8(), &parsed)) {
        trace(QStringLiteral("%1 request rejected: invalid payload").arg(QLatin1String(op)));
        qWarning("[rpc server] %s request rejected: invalid payload", op);
        return;
    }
    lockShellItem({parsed.repoId, parsed.pathInRepo, parsed.isDir}, lock, trace);
}

// Opens the dialog only when the library has a valid account and a known server entry. The caller
// was answered long before, so a failure shows up only in the trace and the log.
void DrovikAppletRpcServer::handleOpenShareDialogCommand(const QString &payload)
{
    trace(QStringLiteral("open-share-dialog request payload=%1").arg(payload));
    ShellPayload parsed;
    if (!parseShellPayload(payload.toUtf8(), &parsed)) {
        trace(QStringLiteral("open-share-dialog request rejected: invalid payload"));
        qWarning("[rpc server] open-share-dialog request rejected: invalid payload");
        return;
    }
    const ChannelHooks &hooks = channelHooks();
    const Account account = hooks.accounts->accountForRepo(parsed.repoId);
    if (!account.isValid()) {
        trace(QStringLiteral("open-share-dialog: no account for repo_id=%1").arg(parsed.repoId));
        qWarning("[rpc server] open-share-dialog: no account for repo %s", qUtf8Printable(parsed.repoId));
        return;
    }
    // An account alone is not enough: the library itself must also be known from the server before
    // it can be shared.
    if (!hooks.accounts->serverRepo(parsed.repoId).isValid()) {
        trace(QStringLiteral("open-share-dialog: no server repo for repo_id=%1").arg(parsed.repoId));
        qWarning("[rpc server] open-share-dialog: no server repo for %s", qUtf8Printable(parsed.repoId));
        return;
    }
    hooks.shareDialogs->openShareDialog(account, {parsed.repoId, parsed.pathInRepo, parsed.isDir});
}
