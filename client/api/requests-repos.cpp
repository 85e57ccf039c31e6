/*
 * Builds the server calls that list, read, create and unlock libraries, and turns their replies
 * into signals. A constructor fixes the address, the method and the parameters; requestSuccess
 * later parses the body where one is needed, then emits success with typed data or ends in
 * failParse or failJson. Download and creation replies both pass through
 * RepoDownloadInfo::fromDict, which also packs extra JSON text for the daemon. Tokens for many
 * libraries are gathered by GetRepoTokensRequest, which runs one SingleBatchRepoTokensRequest
 * after another and merges their maps.
 */
#include "client/api/requests-repos.h"

#include "client/utils/json-utils.h"

namespace {

// Empty rather than null: the JSON writer leaves null texts out.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The name a library's owner is recorded under: the display name.
QString displayName(const Account &account)
{
    return account.accountInfo.name;
}

} // namespace

// Copies the reply's fields and builds more_info beside them. A key missing from the reply reads
// as empty text, zero or false, except enc_version. The read-only flag and the user name come from
// the caller, not from the reply.
RepoDownloadInfo RepoDownloadInfo::fromDict(const QVariantMap &dict, const QUrl &url, bool readOnly,
                                            const QString &username)
{
    RepoDownloadInfo info;
    info.repo_version = dict.value(QStringLiteral("repo_version")).toInt();
    info.email = dict.value(QStringLiteral("email")).toString();
    info.token = dict.value(QStringLiteral("token")).toString();
    info.repo_id = dict.value(QStringLiteral("repo_id")).toString();
    info.repo_name = dict.value(QStringLiteral("repo_name")).toString();
    info.magic = dict.value(QStringLiteral("magic")).toString();
    info.random_key = dict.value(QStringLiteral("random_key")).toString();
    info.encrypted = dict.value(QStringLiteral("encrypted")).toInt() != 0;
    // A reply without this key counts as version 1, not as the 0 that toInt would give for a
    // missing value.
    info.enc_version = dict.contains(QStringLiteral("enc_version")) ? dict.value(QStringLiteral("enc_version")).toInt()
                                                                     : 1;
    info.readonly = readOnly;

    // Cuts the address down to the server root: the path /api2/repos/ID/download-info/ becomes /
    // and the query is dropped, while scheme, host and port stay.
    QUrl server(url);
    server.setPath(QStringLiteral("/"));
    server.setQuery(QString());
    QVariantMap more;
    more.insert(QStringLiteral("is_readonly"), readOnly ? 1 : 0);
    more.insert(QStringLiteral("server_url"), server.toString(QUrl::FullyEncoded));
    // nonNull keeps this key and username in the JSON text even without a value: a reply with no
    // salt still yields an empty repo_salt.
    more.insert(QStringLiteral("repo_salt"), nonNull(dict.value(QStringLiteral("salt")).toString()));
    more.insert(QStringLiteral("username"), nonNull(username));
    const qint64 created = dict.value(QStringLiteral("repo_creation_timestamp")).toLongLong();
    // A missing or unreadable timestamp converts to 0 and is left out. A real one, such as
    // 1700000000, is stored as decimal text, not as a JSON number.
    if (created > 0)
        more.insert(QStringLiteral("repo_creation_timestamp"), QString::number(created));
    for (const char *key : {"pwd_hash_algo", "pwd_hash_params", "pwd_hash"}) {
        const QString value = dict.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty())
            more.insert(QString::fromLatin1(key), value);
    }
    info.more_info = mapToJSONString(more);
    return info;
}

ListReposRequest::ListReposRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repos/")), METHOD_GET, account.token)
{
}

void ListReposRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("ListReposRequest:", error);
    // Only a list of libraries is an answer: an error object or a proxy's
    // page read as an empty list would have every synced library unsynced.
    if (!json_is_array(json.get())) {
        qWarning("ListReposRequest: the reply is not a list\n");
        return failJson();
    }
    // Every element is checked before the list is converted. One that is not an object, or whose
    // id is missing, not text or empty, rejects the whole reply, because merely skipping it would
    // make that library look gone from the server.
    size_t i;
    json_t *item;
    json_array_foreach(json.get(), i, item)
    {
        const json_t *id = json_object_get(item, "id");
        if (!json_is_string(id) || json_string_length(id) == 0) {
            qWarning("ListReposRequest: a library without an id\n");
            return failJson();
        }
    }
    emit success(ServerRepo::listFromJSON(json.get()));
}

ListWebReposRequest::ListWebReposRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/repos/")), METHOD_GET, account.token)
{
}

void ListWebReposRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("ListWebReposRequest:", error);
    emit success(ServerRepo::listFolderInfoFromJSON(json_object_get(json.get(), "repos")));
}

DownloadRepoRequest::DownloadRepoRequest(const Account &account, const QString &repoId, bool readOnly)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/download-info/", repoId)), METHOD_GET,
                       account.token),
      mReadOnly(readOnly), mAccount(account)
{
}

void DownloadRepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    // The read-only state is the one given to the constructor; the reply is not asked for it.
    emit success(RepoDownloadInfo::fromDict(mapFromJSON(json.get()), url(), mReadOnly, displayName(mAccount)));
}

GetRepoRequest::GetRepoRequest(const Account &account, const QString &repoId)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/", repoId)), METHOD_GET, account.token),
      mRepoId(repoId)
{
}

void GetRepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    emit success(ServerRepo::fromJSON(json.get()));
}

CreateRepoRequest::CreateRepoRequest(const Account &account, const QString &name, const QString &desc,
                                     const QString &passwd)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repos/")), METHOD_POST, account.token),
      mAccount(account)
{
    setFormParam(QStringLiteral("name"), name);
    setFormParam(QStringLiteral("desc"), desc);
    // The test is for null, not for empty: a null text adds no passwd field, an empty but non-null
    // one does.
    if (!passwd.isNull()) {
        qWarning("Encrypted repo");
        setFormParam(QStringLiteral("passwd"), passwd);
    }
}

CreateRepoRequest::CreateRepoRequest(const Account &account, const QString &name, const QString &desc,
                                     int encVersion, const QString &repoId, const QString &magic,
                                     const QString &randomKey, const QString &pwdHashAlgo,
                                     const QString &pwdHashParams, const QString &pwdHash)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repos/")), METHOD_POST, account.token),
      mAccount(account)
{
    setKeyParams(name, desc, encVersion, repoId, magic, randomKey, pwdHashAlgo, pwdHashParams, pwdHash);
}

CreateRepoRequest::CreateRepoRequest(const Account &account, const QString &name, const QString &desc,
                                     int encVersion, const QString &repoId, const QString &magic,
                                     const QString &randomKey, const QString &salt, const QString &pwdHashAlgo,
                                     const QString &pwdHashParams, const QString &pwdHash)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repos/")), METHOD_POST, account.token),
      mAccount(account)
{
    setKeyParams(name, desc, encVersion, repoId, magic, randomKey, pwdHashAlgo, pwdHashParams, pwdHash);
    setFormParam(QStringLiteral("salt"), salt);
}

void CreateRepoRequest::setKeyParams(const QString &name, const QString &desc, int encVersion,
                                     const QString &repoId, const QString &magic, const QString &randomKey,
                                     const QString &pwdHashAlgo, const QString &pwdHashParams,
                                     const QString &pwdHash)
{
    setFormParam(QStringLiteral("name"), name);
    setFormParam(QStringLiteral("desc"), desc);
    setFormParam(QStringLiteral("enc_version"), QString::number(encVersion));
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("magic"), magic);
    setFormParam(QStringLiteral("random_key"), randomKey);
    // Each hash field is tested on its own and left out when empty, so a library without a
    // password hash adds none of the three keys.
    if (!pwdHashAlgo.isEmpty())
        setFormParam(QStringLiteral("pwd_hash_algo"), pwdHashAlgo);
    if (!pwdHashParams.isEmpty())
        setFormParam(QStringLiteral("pwd_hash_params"), pwdHashParams);
    if (!pwdHash.isEmpty())
        setFormParam(QStringLiteral("pwd_hash"), pwdHash);
}

void CreateRepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    // The creation reply is read as download information, the same type DownloadRepoRequest emits.
    // The flag is false because the account that creates a library may also write to it.
    emit success(RepoDownloadInfo::fromDict(mapFromJSON(json.get()), url(), false, displayName(mAccount)));
}

// Although it is a GET, this call makes the server create a library for the folder at path, so it
// must not be repeated freely like a plain read.
CreateSubrepoRequest::CreateSubrepoRequest(const Account &account, const QString &name, const QString &repoId,
                                           const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/sub_repo/", repoId)), METHOD_GET,
                       account.token)
{
    setUrlParam(QStringLiteral("p"), path);
    setUrlParam(QStringLiteral("name"), name);
}

void CreateSubrepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    emit success(JsonWrapper(json.get()).getString("sub_repo_id"));
}

GetDefaultRepoRequest::GetDefaultRepoRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/default-repo/")), METHOD_GET, account.token)
{
}

void GetDefaultRepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetDefaultRepoRequest: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    // Without this key it is unknown whether a default library exists, and that must not pass for
    // "no": a caller might then create one needlessly.
    if (!map.contains(QStringLiteral("exists")))
        return failJson();
    const bool exists = map.value(QStringLiteral("exists")).toBool();
    // The id is required only when exists is true. A reply with just exists set to false is valid
    // and gives success(false, null text).
    if (exists && !map.contains(QStringLiteral("repo_id")))
        return failJson();
    emit success(exists, exists ? map.value(QStringLiteral("repo_id")).toString() : QString());
}

CreateDefaultRepoRequest::CreateDefaultRepoRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/default-repo/")), METHOD_POST, account.token)
{
}

void CreateDefaultRepoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("CreateDefaultRepoRequest: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    if (!map.contains(QStringLiteral("repo_id")))
        return failJson();
    emit success(map.value(QStringLiteral("repo_id")).toString());
}

SetRepoPasswordRequest::SetRepoPasswordRequest(const Account &account, const QString &repoId,
                                               const QString &password)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/", repoId)), METHOD_POST, account.token)
{
    setFormParam(QStringLiteral("password"), password);
}

void SetRepoPasswordRequest::requestSuccess(QNetworkReply &)
{
    // Reaching this slot is the whole answer; the body of the reply is not read.
    emit success();
}

SingleBatchRepoTokensRequest::SingleBatchRepoTokensRequest(const Account &account, const QStringList &repoIds)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repo-tokens/")), METHOD_GET, account.token),
      mRepoIds(repoIds)
{
    setUrlParam(QStringLiteral("repos"), repoIds.join(QLatin1Char(',')));
}

void SingleBatchRepoTokensRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("SingleBatchRepoTokensRequest: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    // The reply maps library ids to tokens. An id the server leaves out simply gets no entry, and
    // no failure is reported for it.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        mRepoTokens.insert(it.key(), it.value().toString());
    emit success();
}

// A batch size below 1 is raised to 1. With 0, mid() would return no ids, the offset would never
// move, and empty batches would follow one another without end.
GetRepoTokensRequest::GetRepoTokensRequest(const Account &account, const QStringList &repoIds,
                                           int remainingRetries, int batchSize)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/repo-tokens/")), METHOD_GET, account.token),
      mAccount(account), mRepoIds(repoIds), mRemainingRetries(remainingRetries), mBatchSize(qMax(1, batchSize))
{
}

void GetRepoTokensRequest::send()
{
    startNextBatch();
}

void GetRepoTokensRequest::startNextBatch()
{
    // Reached after the last batch, but also at once for an empty list. In that case success is
    // emitted inside send(), so listeners must be connected before send() is called.
    if (mBatchOffset >= mRepoIds.size()) {
        emit success();
        return;
    }
    // mid() cuts the last slice short: 120 ids with a batch size of 50 go out as 50, 50 and 20.
    const QStringList ids = mRepoIds.mid(mBatchOffset, mBatchSize);
    // When batchSuccess leads here, the old batch is still in the middle of emitting its signal.
    // Deleting it directly would destroy the sender under its own call; deleteLater waits for the
    // event loop.
    if (mBatch)
        mBatch->deleteLater();
    mBatch = new SingleBatchRepoTokensRequest(mAccount, ids);
    mBatch->setParent(this);
    // A failed batch ends the run: its failure is passed on as this object's own and no further
    // batch is started. Tokens merged earlier stay readable.
    connect(mBatch, &SingleBatchRepoTokensRequest::failed, this, &GetRepoTokensRequest::failed);
    connect(mBatch, &SingleBatchRepoTokensRequest::success, this, &GetRepoTokensRequest::batchSuccess);
    mBatch->send();
}

void GetRepoTokensRequest::batchSuccess()
{
    const SingleBatchRepoTokensRequest *batch = mBatch;
    // Only the current batch may move the run on. A late signal from a replaced batch would
    // otherwise advance the offset twice and skip libraries.
    if (!batch || sender() != batch)
        return;
    for (auto it = batch->repoTokens().cbegin(); it != batch->repoTokens().cend(); ++it)
        mRepoTokens.insert(it.key(), it.value());
    // Advances by the ids asked for, not by the tokens received, so a library without a token
    // cannot stall the run. With 120 ids the offset goes 50, 100, 120, and the next call emits
    // success.
    mBatchOffset += int(batch->repoIds().size());
    startNextBatch();
}
