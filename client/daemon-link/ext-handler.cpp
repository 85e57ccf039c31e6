/*
 * Serves the shell extension's requests and carries out the actions they ask for. Each connection
 * runs serveConnection on its own thread, which reads a request, lets an ExtCommandsHandler work
 * out the reply and sends it back. Actions leave that thread through the Relay, which queues them
 * as calls on the handler, so the dialogs open in the thread the handler lives in. The connections
 * share the handler's relay and the library cache, while each has its own commands object.
 */
#include "client/daemon-link/ext-handler.h"

#include <glib.h>

#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/ext-frame.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/repo-list-cache.h"
#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/shell-lock.h"
#include "drovrpc/stream-server.h"
#include "platform/rpc-path.h"

// Hands each action from a connection's thread to the handler's slot on the
// GUI thread; the connection answers without waiting for it.
class DrovikExtensionHandler::Relay : public ExtActionSink
{
public:
    explicit Relay(DrovikExtensionHandler *handler) : mHandler(handler) {}

    void generateShareLink(const QString &repoId, const QString &path, bool isFile, bool internal) override
    {
        queue([=](DrovikExtensionHandler *h) { h->generateShareLink(repoId, path, isFile, internal); });
    }
    void lockFile(const QString &repoId, const QString &path, bool lock) override
    {
        queue([=](DrovikExtensionHandler *h) { h->lockFile(repoId, path, lock); });
    }
    void privateShare(const QString &repoId, const QString &path, bool toGroup) override
    {
        queue([=](DrovikExtensionHandler *h) { h->privateShare(repoId, path, toGroup); });
    }
    void openUrlWithAutoLogin(const QUrl &url) override
    {
        queue([=](DrovikExtensionHandler *h) { h->openUrlWithAutoLogin(url); });
    }
    void showLockedBy(const QString &repoId, const QString &path) override
    {
        queue([=](DrovikExtensionHandler *h) { h->showLockedBy(repoId, path); });
    }
    void getUploadLink(const QString &repoId, const QString &path) override
    {
        queue([=](DrovikExtensionHandler *h) { h->getUploadLink(repoId, path); });
    }

private:
    // The handler is both context and target of the queued call: Qt runs the functor in the
    // handler's thread and drops it if the handler is destroyed first. The functor owns copies of
    // the arguments, because the connection's thread has moved on by the time it runs.
    template <typename F> void queue(F call)
    {
        // Copied to a local so that the lambda captures the handler pointer and not this Relay.
        DrovikExtensionHandler *handler = mHandler;
        QMetaObject::invokeMethod(handler, [handler, call] { call(handler); }, Qt::QueuedConnection);
    }

    DrovikExtensionHandler *mHandler;
};

DrovikExtensionHandler *DrovikExtensionHandler::instance()
{
    // Never destroyed: stop() ends its threads.
    static DrovikExtensionHandler *handler = new DrovikExtensionHandler;
    return handler;
}

DrovikExtensionHandler::DrovikExtensionHandler() : mRelay(std::make_unique<Relay>(this)) {}

DrovikExtensionHandler::~DrovikExtensionHandler()
{
    stop();
}

bool DrovikExtensionHandler::start()
{
    // A repeated start changes nothing and reports success.
    if (mServer)
        return true;
    // The cache gives empty answers until it is started, so this comes before the first client can
    // connect.
    ReposInfoCache::instance()->start();
    char *path = zelvora_pipe_path(ZELVORA_PIPE_SHELL_EXT);
    if (!path)
        return false;
    qWarning("[ext listener] listening on %s", path);
    mServer = drovrpc_stream_server_new(path, serveConnection, this, kMaxConnections);
    g_free(path);
    // Failing to create and failing to start end the same way. Clearing mServer keeps started()
    // false and lets a later start() try again.
    if (!mServer || drovrpc_stream_server_start(mServer) < 0) {
        qWarning("[ext listener] cannot serve the shell extension socket");
        drovrpc_stream_server_free(mServer);
        mServer = nullptr;
        return false;
    }
    return true;
}

void DrovikExtensionHandler::stop()
{
    drovrpc_stream_server_free(mServer);
    mServer = nullptr;
}

// Runs for the whole life of one connection; handler is the pointer that start() gave to the
// server.
void DrovikExtensionHandler::serveConnection(int fd, void *handler)
{
    qDebug("[ext pipe] Accepted an extension pipe client");
    ExtCommandsHandler commands(ReposInfoCache::instance(), static_cast<DrovikExtensionHandler *>(handler)->mRelay.get());
    QStringList request;
    // The loop ends at the first failed read or failed send. The && keeps a request that was not
    // read completely from being handled.
    while (extReadRequest(fd, &request) && extSendResponse(fd, commands.handle(request))) {
    }
    qDebug("An extension client is disconnected");
}

// The item's third field is set for a folder, so is_file goes in negated. Without a valid account
// for the library no dialog opens; the extension is not told, as its reply does not wait for this
// slot.
void DrovikExtensionHandler::generateShareLink(const QString &repo_id, const QString &path_in_repo, bool is_file,
                                               bool internal)
{
    const Account account = channelHooks().accounts->accountForRepo(repo_id);
    if (account.isValid())
        channelHooks().shareDialogs->showShareLink(account, {repo_id, path_in_repo, !is_file}, internal);
}

void DrovikExtensionHandler::lockFile(const QString &repo_id, const QString &path_in_repo, bool lock)
{
    lockShellItem({repo_id, path_in_repo, false}, lock);
}

void DrovikExtensionHandler::privateShare(const QString &repo_id, const QString &path_in_repo, bool to_group)
{
    const Account account = channelHooks().accounts->accountForRepo(repo_id);
    if (!account.isValid()) {
        qWarning("no account found for repo %s", qUtf8Printable(repo_id));
        return;
    }
    // Only the name is needed from the record. Without a daemon client, or when getRepo fails,
    // repo stays default and the dialog is opened with an empty name.
    LocalRepo repo;
    if (DrovikRpcClient *daemon = channelHooks().daemonClient())
        daemon->getRepo(repo_id, &repo);
    channelHooks().privateShareDialogs->openPrivateShare(account, {repo_id, path_in_repo, true}, repo.name, to_group);
}

void DrovikExtensionHandler::openUrlWithAutoLogin(const QUrl &url)
{
    channelHooks().autoLoginPages->openWithAutoLogin(url);
}

void DrovikExtensionHandler::showLockedBy(const QString &repo_id, const QString &path_in_repo)
{
    const Account account = channelHooks().accounts->accountForRepo(repo_id);
    if (account.isValid())
        channelHooks().lockDialogs->showLockOwner(account, {repo_id, path_in_repo, false});
}

// The item is marked as a folder whatever the path is, since the request carries no file flag.
void DrovikExtensionHandler::getUploadLink(const QString &repo_id, const QString &path_in_repo)
{
    const Account account = channelHooks().accounts->accountForRepo(repo_id);
    if (account.isValid())
        channelHooks().shareDialogs->showUploadLink(account, {repo_id, path_in_repo, true});
}
