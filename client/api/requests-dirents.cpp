/*
 * Builds the HTTP calls that list and change the entries of a library, and turns their replies
 * into Qt signals. A constructor fixes the URL, method and parameters, send() starts the call, and
 * requestSuccess() reports the outcome, often with the library id kept since construction. The
 * folder listing takes a longer path: its body is joined and parsed on a pool thread and comes
 * back through a future watcher. The lock holder query sends no call of its own but runs such a
 * listing and searches the result.
 */
#include "client/api/requests-dirents.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "client/api/json-body.h"
#include "client/utils/json-utils.h"
#include "client/utils/paths.h"

namespace {

// Length in characters of the "oid" header that a listing reply must carry; a missing header reads
// as length 0 and so fails the same check.
constexpr int kObjectIdLength = 40;

// "a/b.txt" becomes "/a/b.txt", "/a/b.txt" stays as it is, and an empty path becomes "/".
QString withLeadingSlash(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

// Carries the result from the pool thread to the request's thread. ok tells an unreadable body
// (false, no entries) from an empty folder (true, no entries).
struct ParsedListing {
    bool ok = false;
    QList<DrovDirent> dirents;
};

// Runs on a pool thread: a folder of 100,000 entries takes long enough to
// parse that the window would freeze on the GUI thread.
ParsedListing parseListing(const QByteArray &body)
{
    ParsedListing parsed;
    json_error_t error;
    JsonHolder json(json_loadb(body.constData(), size_t(body.size()), 0, &error));
    if (!json) {
        qDebug("GetDirentsRequest: failed to parse json:%s\n", error.text);
        return parsed;
    }
    parsed.ok = true;
    parsed.dirents = DrovDirent::listFromJSON(json.get());
    // A name is one path component; the browser joins names onto local
    // folders, so an entry with any other name is not shown at all.
    const qsizetype before = parsed.dirents.size();
    // Filtering here, before the result leaves the worker, means that receivers of success() get
    // only names that passed isValidName(). The count taken before is needed for the warning: 10
    // entries before and 8 after log 2 dropped.
    parsed.dirents.removeIf([](const DrovDirent &entry) { return !DrovDirent::isValidName(entry.name); });
    if (parsed.dirents.size() != before)
        qWarning("GetDirentsRequest: dropped %lld entries with invalid names",
                 static_cast<long long>(before - parsed.dirents.size()));
    return parsed;
}

} // namespace

GetDirentsRequest::GetDirentsRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/", repoId)), METHOD_GET,
                       account.token),
      mRepoId(repoId), mPath(path)
{
    setUrlParam(QStringLiteral("p"), path);
    // A listing of 100,000 entries is 33 MB: copied off the reply in one go
    // it held the GUI thread for hundreds of milliseconds.
    setReadAsItArrives(true);
    // Adds the library id to failures reported by the base, so that a receiver of listingFailed()
    // can tell which listing went wrong.
    connect(this, &DrovikApiRequest::failed, this,
            [this](const ApiError &error) { emit listingFailed(error, mRepoId); });
}

// Checks the headers at once, then leaves the body to a pool thread. Returning from here does not
// mean the request is finished: success() or listingFailed() follows when the watcher reports the
// parse done.
void GetDirentsRequest::requestSuccess(QNetworkReply &reply)
{
    const QByteArray oid = reply.rawHeader("oid");
    if (QString::fromUtf8(oid).size() != kObjectIdLength) {
        emit listingFailed(ApiError::fromJsonError(), mRepoId);
        return;
    }
    // Only the exact value "r" counts as read-only; "rw" or a missing header gives false. The
    // value is kept in a member because the reply is not at hand when the parse ends.
    mCurrentReadonly = reply.rawHeader("dir_perm") == "r";
    // The watcher is a child of the request: a request deleted before the
    // parse ends hears nothing of it.
    auto *watcher = new QFutureWatcher<ParsedListing>(this);
    // Connected before setFuture(), so the end of the parse cannot slip by unheard. With this as
    // context the lambda runs in the request's thread, where emitting its signals is in order.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deferred, because the watcher is still emitting finished() at this point; it stays
        // usable for result() below.
        watcher->deleteLater();
        const ParsedListing parsed = watcher->result();
        if (!parsed.ok) {
            emit listingFailed(ApiError::fromJsonError(), mRepoId);
            return;
        }
        emit success(mCurrentReadonly, parsed.dirents, mRepoId);
    });
    // QPromise can be moved but not copied. The shared pointer lets the job be copied and keeps
    // the promise alive until the job has run, even when the request is gone by then.
    auto promise = std::make_shared<QPromise<ParsedListing>>();
    watcher->setFuture(promise->future());
    // takeBody() runs here, on the calling thread, while the lambda is being built. The job
    // captures the pieces and the promise but not this, so it never touches a request that may
    // have been deleted meanwhile.
    QThreadPool::globalInstance()->start([promise, pieces = takeBody()] {
        promise->start();
        QByteArray body;
        qsizetype size = 0;
        for (const QByteArray &piece : pieces)
            size += piece.size();
        // The total is summed first so that joining allocates once: pieces of 3, 5 and 2 bytes
        // reserve 10. Growing step by step could copy a large body several times.
        body.reserve(size);
        for (const QByteArray &piece : pieces)
            body += piece;
        // The result has to be added before finish(); a finished future takes no more results, and
        // the watcher reads this one as soon as it hears of the end.
        promise->addResult(parseListing(body));
        promise->finish();
    });
}

// The folder to create goes into the query, the operation into the form. createParents is sent in
// both cases, as the text "true" or "false".
CreateDirectoryRequest::CreateDirectoryRequest(const Account &account, const QString &repoId, const QString &path,
                                               bool createParents)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/", repoId)), METHOD_POST,
                       account.token),
      mRepoId(repoId), mPath(path)
{
    setUrlParam(QStringLiteral("p"), path);
    setFormParam(QStringLiteral("operation"), QStringLiteral("mkdir"));
    setFormParam(QStringLiteral("create_parents"), createParents ? QStringLiteral("true") : QStringLiteral("false"));
}

// The reply is not read; the id given at construction tells the receiver which library changed.
void CreateDirectoryRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

// isRepo is tested first and wins over isFile, so a library rename goes to the library's own URL
// whatever isFile says.
RenameDirentRequest::RenameDirentRequest(const Account &account, const QString &repoId, const QString &path,
                                         const QString &newName, bool isFile, bool isRepo)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment(isRepo   ? "api2/repos/%1/"
                                                              : isFile ? "api2/repos/%1/file/"
                                                                       : "api2/repos/%1/dir/",
                                                              repoId)),
                       METHOD_POST, account.token),
      mIsFile(isFile), mIsRepo(isRepo), mRepoId(repoId), mPath(path), mNewName(newName)
{
    // A library rename names its operation in the query as "op", while entries use the form field
    // "operation". The early return keeps path and "newname" out of the library call.
    if (isRepo) {
        setUrlParam(QStringLiteral("op"), QStringLiteral("rename"));
        setFormParam(QStringLiteral("repo_name"), newName);
        return;
    }
    setUrlParam(QStringLiteral("p"), path);
    setFormParam(QStringLiteral("operation"), QStringLiteral("rename"));
    setFormParam(QStringLiteral("newname"), newName);
}

void RenameDirentRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

RemoveDirentRequest::RemoveDirentRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/repos/%1/file/", repoId)), METHOD_DELETE,
                       account.token),
      mRepoId(repoId), mPath(path)
{
    setUrlParam(QStringLiteral("p"), path);
}

void RemoveDirentRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

RemoveRepoRequest::RemoveRepoRequest(const Account &account, const QString &repoId)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/repos/%1/", repoId)), METHOD_DELETE,
                       account.token),
      mRepoId(repoId)
{
}

void RemoveRepoRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

// Unlike the single delete, the folder and names travel in a JSON body, such as
// {"repo_id":"r","parent_dir":"/docs","dirents":["a.txt","b.txt"]}. The names are relative to
// parentPath.
RemoveDirentsRequest::RemoveDirentsRequest(const Account &account, const QString &repoId,
                                           const QString &parentPath, const QStringList &filenames)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/repos/batch-delete-item/")), METHOD_DELETE,
                       account.token),
      mRepoId(repoId), mParentPath(parentPath), mFilenames(filenames)
{
    setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    setHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    json_t *body = json_object();
    // json_object_set_new() takes over the reference to the new value, so the values need no
    // release of their own.
    json_object_set_new(body, "repo_id", jsonString(repoId));
    json_object_set_new(body, "parent_dir", jsonString(parentPath));
    json_object_set_new(body, "dirents", jsonStringArray(filenames));
    setRequestBody(compactJsonBody(body));
}

void RemoveDirentsRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

// Lock and unlock share one URL and differ only in "operation". The path goes into the form here,
// not into the query.
LockFileRequest::LockFileRequest(const Account &account, const QString &repoId, const QString &path, bool lock)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/file/", repoId)), METHOD_PUT,
                       account.token),
      mLock(lock), mRepoId(repoId), mPath(path)
{
    setFormParam(QStringLiteral("p"), withLeadingSlash(path));
    setFormParam(QStringLiteral("operation"), lock ? QStringLiteral("lock") : QStringLiteral("unlock"));
}

void LockFileRequest::requestSuccess(QNetworkReply &)
{
    emit success(mRepoId);
}

GetFileDetailRequest::GetFileDetailRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/file/detail/", repoId)), METHOD_GET,
                       account.token)
{
    setUrlParam(QStringLiteral("p"), path);
}

void GetFileDetailRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    // Valid JSON that is no object, such as an array, has no members to read; the wrapper then
    // gets null, and success() is still emitted.
    emit success(JsonWrapper(json_is_object(json.get()) ? json.get() : nullptr).getString("type"));
}

// The URL given to the base is not requested, because send() is overridden to start the inner
// listing of the parent folder instead.
GetFileLockInfoRequest::GetFileLockInfoRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/", repoId)), METHOD_GET,
                       account.token),
      mPath(path), mListing(new GetDirentsRequest(account, repoId, getParentPath(path)))
{
    connect(mListing, &GetDirentsRequest::success, this, &GetFileLockInfoRequest::onGetDirentsSuccess);
    connect(mListing, &DrovikApiRequest::failed, this, [this](const ApiError &error) { emit failed(error); });
}

// The listing has no parent, so it is released here. The QPointer is null if it was already
// deleted, and deleteLater() lets a signal it is still delivering finish first.
GetFileLockInfoRequest::~GetFileLockInfoRequest()
{
    if (mListing)
        mListing->deleteLater();
}

void GetFileLockInfoRequest::send()
{
    mListing->send();
}

// Compares the last component of the path with the entry names and stops at the first match. An
// entry without a lock owner and a name not in the folder both give found = false.
void GetFileLockInfoRequest::onGetDirentsSuccess(bool, const QList<DrovDirent> &dirents)
{
    const QString name = getBaseName(mPath);
    for (const DrovDirent &entry : dirents) {
        if (entry.name != name)
            continue;
        const QString &owner = entry.getLockOwnerDisplayString();
        emit success(!owner.isEmpty(), owner);
        return;
    }
    emit success(false, QString());
}

StarFileRequest::StarFileRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/starredfiles/")), METHOD_POST, account.token)
{
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("p"), path);
}

void StarFileRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

// Same URL as starring, told apart by DELETE; the library id and path go into the query instead of
// the form.
UnstarFileRequest::UnstarFileRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/starredfiles/")), METHOD_DELETE, account.token)
{
    setUrlParam(QStringLiteral("repo_id"), repoId);
    setUrlParam(QStringLiteral("p"), path);
}

void UnstarFileRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

// The source is in the query and the target in the form: moving "/a/x.txt" to folder "/b" sends
// p=/a/x.txt and dst_dir=/b, with no separate file name.
MoveFileRequest::MoveFileRequest(const Account &account, const QString &repoId, const QString &path,
                                 const QString &dstRepoId, const QString &dstDirPath)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/file/", repoId)), METHOD_POST,
                       account.token)
{
    setUrlParam(QStringLiteral("p"), path);
    setFormParam(QStringLiteral("operation"), QStringLiteral("move"));
    setFormParam(QStringLiteral("dst_repo"), dstRepoId);
    setFormParam(QStringLiteral("dst_dir"), dstDirPath);
}

void MoveFileRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}
