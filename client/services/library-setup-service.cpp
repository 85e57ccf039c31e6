/*
 * Checks a library setup request and passes it to the daemon over RPC. fromDownloadInfo() fills a
 * request from the server's data, and the caller adds the rest. start() then runs refusal() on it,
 * asks mRpc for the current client and forwards the fields as a download or a clone.
 */
#include "client/services/library-setup-service.h"

#include <QDir>

#include "client/api/requests-repos.h"
#include "client/daemon-link/rpc-client.h"

LibrarySetupRequest LibrarySetupRequest::fromDownloadInfo(const RepoDownloadInfo &info)
{
    // Kind, folder and password keep their defaults, so refusal() turns the result down until the
    // caller sets a folder; a kind left alone means Clone.
    LibrarySetupRequest request;
    request.repoId = info.repo_id;
    request.repoVersion = info.repo_version;
    request.repoName = info.repo_name;
    request.token = info.token;
    request.magic = info.magic;
    request.email = info.email;
    request.randomKey = info.random_key;
    request.encVersion = info.enc_version;
    request.moreInfo = info.more_info;
    return request;
}

LibrarySetupService::LibrarySetupService(RpcSource rpc, QObject *parent) : QObject(parent), mRpc(std::move(rpc)) {}

QString LibrarySetupService::refusal(const LibrarySetupRequest &request)
{
    if (request.repoId.isEmpty())
        return tr("The server did not name the library to sync");
    if (request.folder.isEmpty())
        return tr("No folder was chosen for the library");
    // The daemon would resolve a relative path against its own working folder.
    if (!QDir::isAbsolutePath(request.folder))
        return tr("\"%1\" is not a full folder path").arg(request.folder);
    return QString();
}

int LibrarySetupService::start(const LibrarySetupRequest &request, QString *errorText) const
{
    // Checked before the client is fetched, so a bad request gets its reason even when no daemon
    // can be asked.
    const QString refused = refusal(request);
    if (!refused.isEmpty()) {
        qWarning("library %s not set up: %s", qUtf8Printable(request.repoId), qUtf8Printable(refused));
        if (errorText)
            *errorText = refused;
        return -1;
    }
    // An empty source and a null client end alike: -1 with *errorText untouched, so text left
    // there by the caller would remain.
    DrovikRpcClient *rpc = mRpc ? mRpc() : nullptr;
    if (!rpc)
        return -1;
    const LibrarySetupRequest &r = request;
    if (r.kind == LibrarySetupRequest::Download)
        return rpc->download(r.repoId, r.repoVersion, r.repoName, r.folder, r.token, r.password, r.magic, r.email,
                             r.randomKey, r.encVersion, r.moreInfo, errorText);
    return rpc->clone(r.repoId, r.repoVersion, r.repoName, r.folder, r.token, r.password, r.magic, r.email,
                      r.randomKey, r.encVersion, r.moreInfo, errorText);
}
