/*
 * Sends the GUI's requests to the sync daemon as blocking calls and turns each reply into a return
 * code, out-parameters and log lines. connectOnce opens two connections to the same pipe, one per
 * service, and the methods then hand their arguments to call(), which uses the client of the
 * declared function's service. The helpers at the top decide how a reply becomes a result, so a
 * new method should pick the one whose handling of errors and negative answers fits. A connection
 * must be made before other methods are of use, since none of them connects by itself.
 */
#include "client/daemon-link/rpc-client.h"

#include <QCoreApplication>
#include <QThread>

#include "client/daemon-link/pipe-rpc-client.h"
#include "client/daemon-link/rpc-call.h"
#include "client/utils/user-prompts.h"
#include "drovrpc/client.h"
#include "platform/rpc-path.h"

namespace rpc = drovik_rpc;

// The header states the time-outs as plain numbers, 2000 and 30000, without including the RPC
// library; the build stops here if the library's own defaults ever differ.
static_assert(DrovikRpcClient::kDefaultTimeouts.connectMsec == DROVRPC_DEFAULT_CONNECT_TIMEOUT_MS &&
              DrovikRpcClient::kDefaultTimeouts.replyMsec == DROVRPC_DEFAULT_REPLY_TIMEOUT_MS);

namespace {

// 22 attempts have 21 pauses between them, so a daemon that is refused at once gets 21 * 500 =
// 10500 ms to come up; attempts that run into the connect time-out add to that.
constexpr int kMaxConnectAttempts = 22;
constexpr int kConnectPauseMsec = 500;

// Property values travel to the daemon as text, so a flag is sent as one of these two words.
const char *boolText(bool on)
{
    return on ? "true" : "false";
}

// 0 and the reply's text (empty when the daemon has none), or -1.
int textInto(const RpcReply<char *> &reply, QString *out)
{
    // On failure the out-parameter keeps what it held, so a default set by the caller survives.
    // intInto does the same.
    if (!reply.ok())
        return -1;
    *out = reply.text();
    return 0;
}

// 0 and the reply's int, or -1.
int intInto(const RpcReply<int> &reply, int *out)
{
    if (!reply.ok())
        return -1;
    *out = reply.value();
    return 0;
}

// Looks at the error state alone: a reply that arrived with a negative value still gives 0.
// Callers for whom the value matters use intResult or test value() as well.
template <typename R> int status(const RpcReply<R> &reply)
{
    return reply.ok() ? 0 : -1;
}

// The reply's int, or -1 on an error.
int intResult(const RpcReply<int> &reply)
{
    return reply.ok() ? reply.value() : -1;
}

// The reply's int; a negative one brings the error's text ("Unknown error"
// when the daemon refused without one).
int intWithErrorText(const RpcReply<int> &reply, QString *errorText)
{
    // A failed call gives -1 here, and a refusal gives the daemon's own negative number, which is
    // returned unchanged. Zero and positive answers leave errorText alone.
    const int ret = intResult(reply);
    if (ret < 0)
        reply.errorTextTo(errorText);
    return ret;
}

// 0, or -1 with the error's text.
template <typename R> int statusWithErrorText(const RpcReply<R> &reply, QString *errorText)
{
    if (reply.ok())
        return 0;
    reply.errorTextTo(errorText);
    return -1;
}

// 0, or -1 after the warning with the error's message.
template <typename R> int statusOrWarn(const RpcReply<R> &reply, const char *warning)
{
    reply.warnOnError(warning);
    return status(reply);
}

} // namespace

DrovikRpcClient::DrovikRpcClient(Timeouts timeouts) : mTimeouts(timeouts) {}

DrovikRpcClient::~DrovikRpcClient()
{
    // Both pointers are still null when no connection was ever made.
    if (mClient)
        drovrpc_free_client_with_pipe_transport(mClient);
    if (mThreadedClient)
        drovrpc_free_client_with_pipe_transport(mThreadedClient);
}

DrovrpcClient *DrovikRpcClient::createPipeRpcClient(const char *service) const
{
    // Both services share the pipe and the time-outs; only the service name differs. The caller
    // owns the client and frees it with drovrpc_free_client_with_pipe_transport.
    return connectPipeRpcClient(ZELVORA_PIPE_DAEMON, service, mTimeouts.connectMsec, mTimeouts.replyMsec);
}

bool DrovikRpcClient::connectOnce()
{
    if (mConnected)
        return true;
    mClient = createPipeRpcClient(DROVIK_RPC_SERVICE);
    if (!mClient)
        return false;
    mThreadedClient = createPipeRpcClient(DROVIK_THREADED_RPC_SERVICE);
    if (!mThreadedClient) {
        // Half a connection is not kept. Resetting the pointer lets the next attempt start from
        // two null clients and keeps the destructor from freeing this one a second time.
        drovrpc_free_client_with_pipe_transport(mClient);
        mClient = nullptr;
        return false;
    }
    // Set last, so true means that both services were opened. No method here sets it back, so it
    // does not tell whether the daemon still answers.
    mConnected = true;
    qDebug("[Rpc Client] connected to daemon");
    return true;
}

bool DrovikRpcClient::tryConnectDaemon()
{
    for (int failed = 0; !connectOnce(); failed++) {
        // Pauses come only between attempts: at the 22nd failure failed is 21, and 21 + 1 >= 22
        // returns before another sleep. The sleep blocks the calling thread.
        if (failed + 1 >= kMaxConnectAttempts)
            return false;
        QThread::msleep(kConnectPauseMsec);
    }
    return true;
}

bool DrovikRpcClient::connectDaemon(UserPrompts &prompts)
{
    if (tryConnectDaemon())
        return true;
    prompts.fatal(tr("internal error: failed to connect to daemon"));
    return false;
}

int DrovikRpcClient::getConfig(const QString &key, QString *value)
{
    return textInto(call(rpc::get_config, key), value);
}

int DrovikRpcClient::getConfigInt(const QString &key, int *value)
{
    const auto reply = call(rpc::get_config_int, key);
    // called() asks only whether a call was made, so *value can change although the method returns
    // -1. Callers must go by the return code, not by an unchanged value.
    if (reply.called())
        *value = reply.value(); // kept even with an error
    return status(reply);
}

// The daemon refuses a write it could not store with -1 and no error.
int DrovikRpcClient::setConfig(const QString &key, const QString &value)
{
    // intResult gives -1 for a failed call as well, so one comparison covers both a lost
    // connection and a refused write.
    if (intResult(call(rpc::set_config, key, value)) >= 0)
        return 0;
    // Only the key: values such as the proxy password stay out of the log.
    qWarning("Unable to set config value %s", qUtf8Printable(key));
    return -1;
}

int DrovikRpcClient::setConfigInt(const QString &key, int value)
{
    return intResult(call(rpc::set_config_int, key, value)) < 0 ? -1 : 0;
}

int DrovikRpcClient::getUploadRate(int *rate)
{
    return intInto(call(rpc::get_upload_rate), rate);
}

int DrovikRpcClient::getDownloadRate(int *rate)
{
    return intInto(call(rpc::get_download_rate), rate);
}

int DrovikRpcClient::setUploadRateLimit(int limit)
{
    return setRateLimit(1, limit);
}

int DrovikRpcClient::setDownloadRateLimit(int limit)
{
    return setRateLimit(2, limit);
}

int DrovikRpcClient::setRateLimit(int direction, int limit)
{
    // Direction 1 means upload and any other number download. Both daemon functions must keep the
    // same signature, or the conditional could not bind one reference to either of them.
    const auto &function = direction == 1 ? rpc::set_upload_rate_limit : rpc::set_download_rate_limit;
    return intResult(call(function, limit)) < 0 ? -1 : 0;
}

int DrovikRpcClient::setAutoSync(bool enabled)
{
    const auto reply = call(enabled ? rpc::enable_auto_sync : rpc::disable_auto_sync);
    reply.warnOnError("failed to set auto_sync: %s\n");
    return reply.value();
}

int DrovikRpcClient::destroyRepo(const QString &repoId)
{
    return call(rpc::destroy_repo, repoId).value();
}

void DrovikRpcClient::sync(const QString &repoId)
{
    call(rpc::sync, repoId, QString());
}

void DrovikRpcClient::setRepoAutoSync(const QString &repoId, bool enabled)
{
    // Auto-sync of a single library is an ordinary property for the daemon. The reply is dropped;
    // a caller that needs the outcome can use setRepoProperty with the same key and text.
    call(rpc::set_repo_property, repoId, "auto-sync", boolText(enabled));
}

int DrovikRpcClient::getRepoProperty(const QString &repoId, const QString &key, QString *value)
{
    return textInto(call(rpc::get_repo_property, repoId, key), value);
}

int DrovikRpcClient::setRepoProperty(const QString &repoId, const QString &key, const QString &value)
{
    // Passes on the daemon's own number, or -1 for a failed call, where setConfigInt narrows the
    // answer to 0 or -1.
    return intResult(call(rpc::set_repo_property, repoId, key, value));
}

int DrovikRpcClient::setRepoToken(const QString &repoId, const QString &token)
{
    return intResult(call(rpc::set_repo_token, repoId, token));
}

bool DrovikRpcClient::setServerProperty(const QString &url, const QString &key, const QString &value)
{
    if (call(rpc::set_server_property, url, key, value).ok())
        return true;
    // As in setConfig, the value itself is kept out of the log.
    qWarning("Unable to set server property %s %s", qUtf8Printable(url), qUtf8Printable(key));
    return false;
}

int DrovikRpcClient::getPathSyncStatus(const QString &repoId, const QString &path, bool isDir,
                                       QString *status)
{
    const auto reply = call(rpc::get_path_sync_status, repoId, path, isDir ? 1 : 0);
    // One reply serves twice, first for the log and then for the result. The parameter named
    // status hides the status() helper inside this method.
    reply.warnOnError("failed to get path status: %s\n");
    return textInto(reply, status);
}

int DrovikRpcClient::markFileLockState(const QString &repoId, const QString &path, bool locked)
{
    return statusOrWarn(call(locked ? rpc::mark_file_locked : rpc::mark_file_unlocked, repoId, path),
                        "failed to mark file lock state: %s\n");
}

int DrovikRpcClient::checkPathForClone(const QString &path, QString *errorText)
{
    const auto reply = call(rpc::check_path_for_clone, path);
    // Only 0 allows the path. An answer of 1 without an error fails this test and the next one, so
    // -1 is returned and errorText still holds whatever the caller put there.
    if (reply.ok() && reply.value() == 0)
        return 0;
    // A plain refusal leaves the text alone; no connection says "Unknown error".
    if (reply.error() || !reply.called())
        reply.errorTextTo(errorText);
    return -1;
}

int DrovikRpcClient::cancelCloneTask(const QString &repoId, QString *errorText)
{
    return intWithErrorText(call(rpc::cancel_clone_task, repoId), errorText);
}

int DrovikRpcClient::removeCloneTask(const QString &repoId, QString *errorText)
{
    return intWithErrorText(call(rpc::remove_clone_task, repoId), errorText);
}

int DrovikRpcClient::unsyncReposByAccount(const QUrl &serverUrl, const QString &email,
                                          QString *errorText)
{
    return intWithErrorText(call(rpc::unsync_repos_by_account, serverUrl.toString(), email),
                            errorText);
}

int DrovikRpcClient::removeRepoTokensByAccount(const QUrl &serverUrl, const QString &email,
                                               QString *errorText)
{
    return intWithErrorText(call(rpc::remove_repo_tokens_by_account, serverUrl.toString(), email),
                            errorText);
}

int DrovikRpcClient::updateReposServerHost(const QUrl &oldServerUrl, const QString &newServerUrl,
                                           QString *errorText)
{
    // The old address goes through QUrl's text form, while the new one is sent exactly as the
    // caller wrote it.
    return intWithErrorText(
        call(rpc::update_repos_server_host, oldServerUrl.toString(), newServerUrl), errorText);
}

int DrovikRpcClient::download(const QString &repoId, int repoVersion, const QString &repoName,
                              const QString &worktreeParent, const QString &token,
                              const QString &password, const QString &magic, const QString &email,
                              const QString &randomKey, int encVersion, const QString &moreInfo,
                              QString *errorText)
{
    // The reply, the library id, is not needed.
    return statusWithErrorText(call(rpc::download, repoId, repoVersion, repoName, worktreeParent,
                                    token, password, magic, email, randomKey, encVersion, moreInfo),
                               errorText);
}

int DrovikRpcClient::clone(const QString &repoId, int repoVersion, const QString &repoName,
                           const QString &worktree, const QString &token, const QString &password,
                           const QString &magic, const QString &email, const QString &randomKey,
                           int encVersion, const QString &moreInfo, QString *errorText)
{
    // The arguments are matched by position and most are strings, so the compiler does not notice
    // two that are swapped. Unlike download, the fourth one is the worktree itself and not its
    // parent.
    return statusWithErrorText(call(rpc::clone, repoId, repoVersion, repoName, worktree, token,
                                    password, magic, email, randomKey, encVersion, moreInfo),
                               errorText);
}

bool DrovikRpcClient::delFileSyncErrorById(int id)
{
    return call(rpc::del_file_sync_error_by_id, id).ok();
}

bool DrovikRpcClient::delRepoFileSyncErrors(const QString &repoId, int errorId)
{
    const auto reply = call(rpc::del_repo_file_sync_errors, repoId, errorId);
    // ok() says that the call went through, and the value 0 that the daemon did the work.
    // delFileSyncErrorById goes by ok() alone.
    return reply.ok() && reply.value() == 0;
}

bool DrovikRpcClient::addDelConfirmation(const QString &confirmationId, bool resync)
{
    const auto reply = call(rpc::add_del_confirmation, confirmationId, resync ? 1 : 0);
    // An answer other than 0 also ends as false, even when the reply carries no error.
    return statusOrWarn(reply, "failed to add del confirmation: %s\n") == 0 && reply.value() == 0;
}

bool DrovikRpcClient::getSyncNotification(json_t **object)
{
    // Not const like the other replies, because take() below hands the object over to the caller.
    auto reply = call(rpc::get_sync_notification);
    // A null object without an error means there is nothing to report. It gives false just as a
    // failure does, and *object is not written in either case.
    if (statusOrWarn(reply, "failed to get sync notification: %s\n") < 0 || !reply.value())
        return false;
    *object = reply.take();
    return true;
}
