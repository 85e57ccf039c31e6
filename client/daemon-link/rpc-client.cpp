#include "client/daemon-link/rpc-client.h"

#include <QCoreApplication>
#include <QThread>

#include "client/core/applet.h"
#include "client/daemon-link/rpc-call.h"
#include "drovrpc/client.h"
#include "platform/rpc-path.h"

namespace {

constexpr const char *kRpcService = "drovik-rpcserver";
constexpr const char *kThreadedRpcService = "drovik-threaded-rpcserver";
constexpr int kMaxConnectAttempts = 22;
constexpr int kConnectPauseMsec = 500;

const char *boolText(bool on)
{
    return on ? "true" : "false";
}

} // namespace

DrovikRpcClient::DrovikRpcClient() = default;

DrovikRpcClient::~DrovikRpcClient()
{
    if (mClient)
        drovrpc_free_client_with_pipe_transport(mClient);
    if (mThreadedClient)
        drovrpc_free_client_with_pipe_transport(mThreadedClient);
}

DrovrpcClient *DrovikRpcClient::createPipeRpcClient(const char *service)
{
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    if (!path)
        return nullptr;
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path);
    g_free(path);
    const int ret = drovrpc_named_pipe_client_connect(pipe);
    DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, service);
    if (ret < 0) {
        drovrpc_free_client_with_pipe_transport(client);
        return nullptr;
    }
    return client;
}

bool DrovikRpcClient::connectDaemon(bool exit_on_failure)
{
    for (int failed = 0;; failed++) {
        mClient = createPipeRpcClient(kRpcService);
        if (mClient) {
            mThreadedClient = createPipeRpcClient(kThreadedRpcService);
            if (mThreadedClient) {
                mConnected = true;
                qDebug("[Rpc Client] connected to daemon");
                return true;
            }
            drovrpc_free_client_with_pipe_transport(mClient);
            mClient = nullptr;
        }
        if (failed + 1 >= kMaxConnectAttempts)
            break;
        QThread::msleep(kConnectPauseMsec);
    }
    if (exit_on_failure && gApplet)
        gApplet->errorAndExit(tr("internal error: failed to connect to daemon"));
    return false;
}

int DrovikRpcClient::getConfig(const QString &key, QString *value)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    char *ret = drovrpc_client_call__string(mClient, "drovik_get_config", &error, 1, "string",
                                            Utf8Arg(key).get());
    if (error) {
        g_error_free(error);
        return -1;
    }
    *value = takeText(ret);
    return 0;
}

int DrovikRpcClient::getConfigInt(const QString &key, int *value)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    *value = drovrpc_client_call__int(mClient, "drovik_get_config_int", &error, 1, "string",
                                      Utf8Arg(key).get());
    if (error) {
        g_error_free(error);
        return -1;
    }
    return 0;
}

int DrovikRpcClient::setConfig(const QString &key, const QString &value)
{
    GError *error = nullptr;
    if (mClient)
        drovrpc_client_call__int(mClient, "drovik_set_config", &error, 2, "string",
                                 Utf8Arg(key).get(), "string", Utf8Arg(value).get());
    if (!mClient || error) {
        // Only the key: values such as the proxy password stay out of the log.
        qWarning("Unable to set config value %s", qUtf8Printable(key));
        g_clear_error(&error);
        return -1;
    }
    return 0;
}

int DrovikRpcClient::setConfigInt(const QString &key, int value)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    drovrpc_client_call__int(mClient, "drovik_set_config_int", &error, 2, "string",
                             Utf8Arg(key).get(), "int", value);
    if (error) {
        g_error_free(error);
        return -1;
    }
    return 0;
}

namespace {

// A call without arguments whose int reply is the wanted value.
int getIntValue(DrovrpcClient *client, const char *fname, int *value)
{
    if (!client)
        return -1;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(client, fname, &error, 0);
    if (error) {
        g_error_free(error);
        return -1;
    }
    *value = ret;
    return 0;
}

} // namespace

int DrovikRpcClient::getUploadRate(int *rate)
{
    return getIntValue(mClient, "drovik_get_upload_rate", rate);
}

int DrovikRpcClient::getDownloadRate(int *rate)
{
    return getIntValue(mClient, "drovik_get_download_rate", rate);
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
    if (!mClient)
        return -1;
    const char *fname = direction == 1 ? "drovik_set_upload_rate_limit" : "drovik_set_download_rate_limit";
    GError *error = nullptr;
    drovrpc_client_call__int(mClient, fname, &error, 1, "int", limit);
    if (error) {
        g_error_free(error);
        return -1;
    }
    return 0;
}

int DrovikRpcClient::setAutoSync(bool enabled)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(
        mClient, enabled ? "drovik_enable_auto_sync" : "drovik_disable_auto_sync", &error, 0);
    if (error) {
        qWarning("failed to set auto_sync: %s\n", error->message);
        g_error_free(error);
    }
    return ret;
}

int DrovikRpcClient::destroyRepo(const QString &repoId)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(mClient, "drovik_destroy_repo", &error, 1, "string",
                                             Utf8Arg(repoId).get());
    g_clear_error(&error);
    return ret;
}

void DrovikRpcClient::sync(const QString &repoId)
{
    if (!mClient)
        return;
    drovrpc_client_call__int(mClient, "drovik_sync", nullptr, 2, "string", Utf8Arg(repoId).get(),
                             "string", static_cast<const char *>(nullptr));
}

void DrovikRpcClient::setRepoAutoSync(const QString &repoId, bool enabled)
{
    if (!mClient)
        return;
    GError *error = nullptr;
    drovrpc_client_call__int(mClient, "drovik_set_repo_property", &error, 3, "string",
                             Utf8Arg(repoId).get(), "string", "auto-sync", "string",
                             boolText(enabled));
    g_clear_error(&error);
}

int DrovikRpcClient::getRepoProperty(const QString &repoId, const QString &key, QString *value)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    char *ret = drovrpc_client_call__string(mClient, "drovik_get_repo_property", &error, 2,
                                            "string", Utf8Arg(repoId).get(), "string",
                                            Utf8Arg(key).get());
    if (error) {
        g_error_free(error);
        return -1;
    }
    *value = takeText(ret);
    return 0;
}

int DrovikRpcClient::setRepoProperty(const QString &repoId, const QString &key, const QString &value)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(mClient, "drovik_set_repo_property", &error, 3,
                                             "string", Utf8Arg(repoId).get(), "string",
                                             Utf8Arg(key).get(), "string", Utf8Arg(value).get());
    if (error) {
        g_error_free(error);
        return -1;
    }
    return ret;
}

int DrovikRpcClient::setRepoToken(const QString &repoId, const QString &token)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(mClient, "drovik_set_repo_token", &error, 2, "string",
                                             Utf8Arg(repoId).get(), "string", Utf8Arg(token).get());
    if (error) {
        g_error_free(error);
        return -1;
    }
    return ret;
}

bool DrovikRpcClient::setServerProperty(const QString &url, const QString &key, const QString &value)
{
    GError *error = nullptr;
    if (mClient)
        drovrpc_client_call__int(mClient, "drovik_set_server_property", &error, 3, "string",
                                 Utf8Arg(url).get(), "string", Utf8Arg(key).get(), "string",
                                 Utf8Arg(value).get());
    if (!mClient || error) {
        qWarning("Unable to set server property %s %s", qUtf8Printable(url), qUtf8Printable(key));
        g_clear_error(&error);
        return false;
    }
    return true;
}

int DrovikRpcClient::getPathSyncStatus(const QString &repoId, const QString &path, bool isDir,
                                       QString *status)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    char *ret = drovrpc_client_call__string(mClient, "drovik_get_path_sync_status", &error, 3,
                                            "string", Utf8Arg(repoId).get(), "string",
                                            Utf8Arg(path).get(), "int", isDir ? 1 : 0);
    if (error) {
        qWarning("failed to get path status: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    *status = takeText(ret);
    return 0;
}

int DrovikRpcClient::markFileLockState(const QString &repoId, const QString &path, bool locked)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    drovrpc_client_call__int(mClient, locked ? "drovik_mark_file_locked" : "drovik_mark_file_unlocked",
                             &error, 2, "string", Utf8Arg(repoId).get(), "string",
                             Utf8Arg(path).get());
    if (error) {
        qWarning("failed to mark file lock state: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    return 0;
}

int DrovikRpcClient::checkPathForClone(const QString &path, QString *errorText)
{
    if (!mClient) {
        setErrorText(errorText, nullptr);
        return -1;
    }
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(mClient, "drovik_check_path_for_clone", &error, 1,
                                             "string", Utf8Arg(path).get());
    if (ret == 0 && !error)
        return 0;
    if (error && errorText)
        *errorText = QString::fromUtf8(error->message);
    g_clear_error(&error);
    return -1;
}

int DrovikRpcClient::callIntWithErrorText(const char *fname, QString *errorText, const QString &a,
                                          const QString &b, int nArgs)
{
    if (!mClient) {
        setErrorText(errorText, nullptr);
        return -1;
    }
    GError *error = nullptr;
    const Utf8Arg argA(a), argB(b);
    const int ret = nArgs == 1
        ? drovrpc_client_call__int(mClient, fname, &error, 1, "string", argA.get())
        : drovrpc_client_call__int(mClient, fname, &error, 2, "string", argA.get(), "string", argB.get());
    if (ret < 0)
        setErrorText(errorText, error);
    g_clear_error(&error);
    return ret;
}

int DrovikRpcClient::cancelCloneTask(const QString &repoId, QString *errorText)
{
    return callIntWithErrorText("drovik_cancel_clone_task", errorText, repoId);
}

int DrovikRpcClient::removeCloneTask(const QString &repoId, QString *errorText)
{
    return callIntWithErrorText("drovik_remove_clone_task", errorText, repoId);
}

int DrovikRpcClient::unsyncReposByAccount(const QUrl &serverUrl, const QString &email,
                                          QString *errorText)
{
    return callIntWithErrorText("drovik_unsync_repos_by_account", errorText, serverUrl.toString(),
                                email, 2);
}

int DrovikRpcClient::removeRepoTokensByAccount(const QUrl &serverUrl, const QString &email,
                                               QString *errorText)
{
    return callIntWithErrorText("drovik_remove_repo_tokens_by_account", errorText,
                                serverUrl.toString(), email, 2);
}

int DrovikRpcClient::updateReposServerHost(const QUrl &oldServerUrl, const QString &newServerUrl,
                                           QString *errorText)
{
    return callIntWithErrorText("drovik_update_repos_server_host", errorText,
                                oldServerUrl.toString(), newServerUrl, 2);
}

int DrovikRpcClient::download(const QString &repoId, int repoVersion, const QString &repoName,
                              const QString &worktreeParent, const QString &token,
                              const QString &password, const QString &magic, const QString &email,
                              const QString &randomKey, int encVersion, const QString &moreInfo,
                              QString *errorText)
{
    return cloneOrDownload("drovik_download",
                           {repoId, repoName, worktreeParent, token, password, magic, email,
                            randomKey, moreInfo},
                           repoVersion, encVersion, errorText);
}

int DrovikRpcClient::clone(const QString &repoId, int repoVersion, const QString &repoName,
                           const QString &worktree, const QString &token, const QString &password,
                           const QString &magic, const QString &email, const QString &randomKey,
                           int encVersion, const QString &moreInfo, QString *errorText)
{
    return cloneOrDownload("drovik_clone",
                           {repoId, repoName, worktree, token, password, magic, email, randomKey,
                            moreInfo},
                           repoVersion, encVersion, errorText);
}

// texts: repo id, name, worktree, token, password, magic, e-mail, random key,
// more info; the daemon's order puts the two ints second and tenth.
int DrovikRpcClient::cloneOrDownload(const char *fname, const QList<QString> &texts,
                                     int repoVersion, int encVersion, QString *errorText)
{
    if (!mClient) {
        setErrorText(errorText, nullptr);
        return -1;
    }
    QList<Utf8Arg> a;
    for (const QString &text : texts)
        a.append(Utf8Arg(text));
    GError *error = nullptr;
    char *ret = drovrpc_client_call__string(
        mClient, fname, &error, 11, "string", a[0].get(), "int", repoVersion, "string", a[1].get(),
        "string", a[2].get(), "string", a[3].get(), "string", a[4].get(), "string", a[5].get(),
        "string", a[6].get(), "string", a[7].get(), "int", encVersion, "string", a[8].get());
    g_free(ret);
    if (error) {
        if (errorText)
            *errorText = QString::fromUtf8(error->message);
        g_error_free(error);
        return -1;
    }
    return 0;
}

bool DrovikRpcClient::delFileSyncErrorById(int id)
{
    if (!mClient)
        return false;
    GError *error = nullptr;
    drovrpc_client_call__int(mClient, "drovik_del_file_sync_error_by_id", &error, 1, "int", id);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

bool DrovikRpcClient::addDelConfirmation(const QString &confirmationId, bool resync)
{
    if (!mClient)
        return false;
    GError *error = nullptr;
    const int ret = drovrpc_client_call__int(mClient, "drovik_add_del_confirmation", &error, 2,
                                             "string", Utf8Arg(confirmationId).get(), "int",
                                             resync ? 1 : 0);
    if (error) {
        qWarning("failed to add del confirmation: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    return ret == 0;
}

bool DrovikRpcClient::getSyncNotification(json_t **object)
{
    if (!mClient)
        return false;
    GError *error = nullptr;
    json_t *ret = drovrpc_client_call__json(mClient, "drovik_get_sync_notification", &error, 0);
    if (error) {
        qWarning("failed to get sync notification: %s\n", error->message ? error->message : "");
        g_error_free(error);
        return false;
    }
    if (!ret)
        return false;
    *object = ret;
    return true;
}
