// The browser's navigation: the place shown, its listing from the cache or
// the server, the histories, the library list and its filters, and the
// library password.
#include "client/ui/file-browser/file-browser-controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/services/desktop-open.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/entry-clipboard.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

// "/docs/" and "/docs" name the same folder.
QString folderKey(const QString &path)
{
    QString key = path.isEmpty() ? QStringLiteral("/") : path;
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// The library list is built a moment after it is asked for, so that a
// window shows its loading page instead of flickering.
constexpr int kLibraryListDelayMsec = 100;

// Every window's controller, for a move that empties another window's
// folder.
QList<FileBrowserController *> &liveControllers()
{
    static QList<FileBrowserController *> controllers;
    return controllers;
}

} // namespace

FileBrowserController::FileBrowserController(DataManager &data, UserPrompts &prompts, const Place &place,
                                             QWidget *promptParent, QObject *parent)
    : QObject(parent), data_(data), prompts_(prompts), prompt_parent_(promptParent), account_(place.account),
      repo_(place.repo), current_path_(place.path), current_readonly_(place.repo.readonly),
      repo_dummy_(place.listsLibraries)
{
    model_ = new FileTableModel(this, this);
    liveControllers().append(this);
}

FileBrowserController::~FileBrowserController()
{
    liveControllers().removeAll(this);
    delete data_notify_;
}

FileBrowserController *FileBrowserController::showing(const Account &account, const QString &repoId,
                                                      const QString &path)
{
    for (FileBrowserController *controller : liveControllers())
        if (controller->account_ == account && controller->repo_.id == repoId && !controller->repo_dummy_ &&
            controller->isShownFolder(path))
            return controller;
    return nullptr;
}

void FileBrowserController::start()
{
    connectData();
    if (repo_dummy_)
        fetchLibraries();
    else
        enterPath(current_path_);
}

// The notifier passes on the successes of this library (and, to every
// window, the renames of libraries); failures and the removal of entries
// come from the data manager itself.
void FileBrowserController::connectData()
{
    delete data_notify_;
    data_notify_ = new DataManagerNotify(repo_.id, &data_);
    connect(data_notify_, &DataManagerNotify::getDirentsSuccess, this, &FileBrowserController::onGetDirentsSuccess);
    connect(data_notify_, &DataManagerNotify::getDirentsFailed, this, &FileBrowserController::onGetDirentsFailed);
    DataManagerNotify *notify = data_notify_;
    connect(notify, &DataManagerNotify::createDirectorySuccess, this, &FileBrowserController::onDirectoryCreateSuccess);
    connect(notify, &DataManagerNotify::lockFileSuccess, this, &FileBrowserController::onFileLockSuccess);
    connect(notify, &DataManagerNotify::renameDirentSuccess, this, &FileBrowserController::onDirentRenameSuccess);
    connect(notify, &DataManagerNotify::removeDirentsSuccess, this, &FileBrowserController::onDirentsRemoveSuccess);
    connect(notify, &DataManagerNotify::copyDirentsSuccess, this, &FileBrowserController::refresh);
    connect(notify, &DataManagerNotify::moveDirentsSuccess, this, &FileBrowserController::onDirentsMoveSuccess);
    connect(notify, &DataManagerNotify::createSubrepoSuccess, this,
            [this](const ServerRepo &repo) { emit subLibraryMade(repo, sync_with_existing_); });
    connectOnce();
}

// The connections made once per window, whichever library it shows.
void FileBrowserController::connectOnce()
{
    if (data_connected_)
        return;
    data_connected_ = true;
    connect(AutoUpdateManager::instance(), &AutoUpdateManager::fileUpdated, this,
            &FileBrowserController::onFileAutoUpdated);
    // The removal of one entry or library reaches every window with its
    // library id; each window decides whether it shows it.
    connect(&data_, &DataManager::removeDirentSuccess, this, &FileBrowserController::onDirentRemoveSuccess);
    connectEntryFailures();
}

QStringList FileBrowserController::pathParts() const
{
    QStringList parts = current_path_.split(QLatin1Char('/'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool FileBrowserController::isShownFolder(const QString &path) const
{
    return folderKey(path) == folderKey(current_path_);
}

QString FileBrowserController::entryPath(const QString &name) const
{
    return pathJoin(current_path_, name);
}

bool FileBrowserController::canGoBackward() const
{
    // A library's root leads back to the library list.
    return !backward_history_.isEmpty() || (!repo_dummy_ && current_path_ == QLatin1String("/"));
}

// ---- moving -------------------------------------------------------------------

void FileBrowserController::enterPath(const QString &path)
{
    qDebug("[FileBrowser] enter path %s", qUtf8Printable(path));
    // One spelling per folder ("/docs", never "/docs/"): the listing cache
    // and the file cache key on it.
    current_path_ = folderKey(path);
    if (!fetchDirents(false))
        return;
    emit locationChanged();
}

void FileBrowserController::openEntry(const DrovDirent &dirent)
{
    if (dirent.isDir()) {
        backward_history_.push(current_path_);
        forward_history_.clear();
        enterPath(entryPath(dirent.name));
    } else if (dirent.isFile()) {
        emit fileOpenRequested(dirent);
    } else if (dirent.isRepo() && repo_dummy_) {
        repo_ = dirent.repo;
        current_readonly_ = repo_.readonly;
        qDebug("[FileBrowser] opening library %s (%s)", qUtf8Printable(repo_.id), qUtf8Printable(repo_.name));
        repo_dummy_ = false;
        connectData();
        enterPath(current_path_);
    }
}

void FileBrowserController::goBackward()
{
    if (current_path_ == QLatin1String("/") && !repo_dummy_ && backward_history_.isEmpty()) {
        goHome(false);
        return;
    }
    if (backward_history_.isEmpty())
        return;
    const QString path = backward_history_.pop();
    forward_history_.push(current_path_);
    enterPath(path);
}

void FileBrowserController::goForward()
{
    if (forward_history_.isEmpty())
        return;
    const QString path = forward_history_.pop();
    backward_history_.push(current_path_);
    enterPath(path);
}

void FileBrowserController::goHome(bool underRepo)
{
    if (underRepo) {
        if (current_path_ == QLatin1String("/"))
            return;
        backward_history_.push(current_path_);
    } else {
        repo_dummy_ = true;
        backward_history_.clear();
    }
    forward_history_.clear();
    enterPath(QStringLiteral("/"));
}

void FileBrowserController::goToPathPart(int index)
{
    const QStringList parts = pathParts();
    QString path = QStringLiteral("/");
    for (int i = 1; i <= index && i < parts.size(); ++i)
        path += parts.at(i) + QLatin1Char('/');
    backward_history_.push(current_path_);
    forward_history_.clear();
    enterPath(path);
}

void FileBrowserController::refresh()
{
    fetchDirents(true);
}

void FileBrowserController::takeServerInfo(const Account &account)
{
    if (account == account_)
        account_.serverInfo = account.serverInfo;
}

void FileBrowserController::setLibraryFilter(LibraryFilter which, bool shown)
{
    library_filters_[which] = shown;
}

// ---- listings -----------------------------------------------------------------

bool FileBrowserController::askLibraryPassword()
{
    if (password_asked_)
        return false;
    password_asked_ = true;
    QString password;
    // The prompt runs an event loop of its own: the window, and this with
    // it, may be closed and deleted before the prompt returns, so the
    // prompt gets copies of what it asks about. A password the server took
    // still counts for the library.
    const QPointer<FileBrowserController> alive(this);
    const Account account = account_;
    const ServerRepo repo = repo_;
    const bool given = browserPeers()->askLibraryPassword(account, repo, prompt_parent_, &password);
    if (given)
        DataManager::setRepoPasswordSet(repo.id, password);
    if (!alive || !given)
        return false;
    password_asked_ = false;
    return true;
}

bool FileBrowserController::fetchDirents(bool force)
{
    if (!password_asked_ && !repo_dummy_ && repo_.encrypted && !DataManager::isRepoPasswordSet(repo_.id)) {
        const QPointer<FileBrowserController> alive(this);
        if (!askLibraryPassword()) {
            if (alive)
                emit closeRequested();
            return false;
        }
    }
    if (repo_dummy_) {
        fetchLibraries();
        return true;
    }
    // Offline, the cache is only the fallback of a listing asked for.
    if (!force && !server_unreachable_) {
        QList<DrovDirent> dirents;
        bool readonly = false;
        if (data_.getDirentsFromCache(repo_.id, current_path_, &dirents, &readonly)) {
            current_readonly_ = readonly;
            showListing(dirents);
            return true;
        }
    }
    listing_shown_ = false;
    emit loading();
    data_.getDirents(repo_.id, current_path_);
    return true;
}

void FileBrowserController::showListing(const QList<DrovDirent> &dirents)
{
    model_->setDirents(dirents);
    listing_shown_ = true;
    if (!repo_dummy_)
        fixCachedFilesPermissions(dirents);
    emit listed();
    if (!open_when_listed_.isEmpty() && !repo_dummy_)
        openWhenListed(std::exchange(open_when_listed_, QString()));
}

void FileBrowserController::openWhenListed(const QString &name)
{
    if (const DrovDirent *dirent = listing_shown_ ? model_->direntByName(name) : nullptr) {
        const DrovDirent entry = *dirent;
        if (entry.isFile())
            emit fileOpenRequested(entry);
        return;
    }
    open_when_listed_ = name;
}

void FileBrowserController::onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents,
                                                const QString &path)
{
    if (repo_dummy_) {
        fetchLibraries();
        return;
    }
    // A reply for a folder the user has left is not shown: the table must
    // always be the folder that the path bar names, since rename, delete
    // and lock act on the entries shown there.
    if (!path.isNull() && !isShownFolder(path)) {
        qDebug("[FileBrowser] dropped the listing of %s", qUtf8Printable(path));
        return;
    }
    current_readonly_ = current_readonly;
    server_unreachable_ = false;
    setOffline(QString(), 0);
    showListing(dirents);
}

void FileBrowserController::onGetDirentsFailed(const ApiError &error, const QString &path)
{
    if (repo_dummy_ || (!path.isNull() && !isShownFolder(path)))
        return;
    // A server out of reach leaves the folder as last listed, marked as
    // such; an error the server sent (a folder gone, a refusal) does not.
    server_unreachable_ = error.type() == ApiError::NETWORK_ERROR || error.type() == ApiError::SSL_ERROR;
    if (server_unreachable_ && showLastKnownListing(error.toString().trimmed()))
        return;
    setOffline(QString(), 0); // the failure page says it all
    open_when_listed_.clear();
    listing_shown_ = false;
    emit listingFailed(error.httpErrorCode() == 401);
}

bool FileBrowserController::showLastKnownListing(const QString &reason)
{
    QList<DrovDirent> dirents;
    bool readonly = false;
    qint64 fetched = 0;
    if (!data_.getLastKnownDirents(repo_.id, current_path_, &dirents, &readonly, &fetched))
        return false;
    current_readonly_ = readonly;
    setOffline(reason.isEmpty() ? tr("The server did not answer.") : reason, fetched);
    showListing(dirents);
    return true;
}

void FileBrowserController::setOffline(const QString &reason, qint64 listingMsec)
{
    if (reason == offline_reason_ && listingMsec == offline_listing_msec_)
        return;
    offline_reason_ = reason;
    offline_listing_msec_ = listingMsec;
    emit offlineChanged();
}

void FileBrowserController::onFileAutoUpdated(const QString &repo_id, const QString &)
{
    if (repo_id == repo_.id && !repo_dummy_)
        refresh();
}

void FileBrowserController::fetchLibraries()
{
    setOffline(QString(), 0);
    listing_shown_ = false;
    emit loading();
    QTimer::singleShot(kLibraryListDelayMsec, this, &FileBrowserController::listLibrariesAfterDelay);
}

void FileBrowserController::listLibrariesAfterDelay()
{
    if (!repo_dummy_)
        return; // a library was chosen meanwhile
    QList<DrovDirent> dirents;
    for (const ServerRepo &repo : RepoService::instance()->serverRepos()) {
        if ((repo.type == QLatin1String("repo") && !library_filters_[OwnLibraries]) ||
            (repo.type == QLatin1String("srepo") && !library_filters_[SharedLibraries]) ||
            (repo.type == QLatin1String("grepo") && !library_filters_[GroupLibraries]))
            continue;
        bool listed = false;
        for (const DrovDirent &entry : dirents)
            listed = listed || (entry.repo.id == repo.id && entry.repo.size == repo.size &&
                                entry.repo.parentRepoId == repo.parentRepoId);
        if (listed)
            continue;
        DrovDirent entry = DrovDirent::dir(repo.name, repo);
        entry.type = DrovDirent::REPO;
        entry.readonly = repo.readonly;
        dirents.append(entry);
    }
    showListing(dirents);
}

// ---- the local copies of the folder shown -------------------------------------

void FileBrowserController::fixCachedFilesPermissions(const QList<DrovDirent> &dirents)
{
    // Only names with a local copy are looked at: a large folder must not
    // cost one file-system call per entry on the GUI thread.
    const QString folder = current_path_ == QLatin1String("/")
                               ? DataManager::getLocalCacheFolder(repo_.id)
                               : DataManager::getLocalCacheFilePath(repo_.id, current_path_);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (names.isEmpty())
        return;
    const QSet<QString> cached(names.cbegin(), names.cend());
    for (const DrovDirent &dirent : dirents)
        if (cached.contains(dirent.name) && !(dirent.is_locked && !dirent.locked_by_me))
            makeCachedCopyWritable(cachedCopyPath(dirent.name));
}

QString FileBrowserController::cachedCopyPath(const QString &name) const
{
    return DataManager::getLocalCacheFilePath(repo_.id, entryPath(name));
}

QString FileBrowserController::uploadBaseCommit(const QString &localPath, const QString &name) const
{
    const QString cached = cachedCopyPath(name);
    if (cached.isEmpty() || QFileInfo(localPath).canonicalFilePath() != QFileInfo(cached).canonicalFilePath())
        return QString();
    FileCache::CacheEntry entry;
    if (!FileCache::instance()->getCacheEntry(repo_.id, entryPath(name), account_.getSignature(), &entry))
        return QString();
    return entry.commit_id;
}

void FileBrowserController::retryUploadCachedFile(const DrovDirent &dirent)
{
    const QString local = cachedCopyPath(dirent.name);
    if (!local.isEmpty())
        AutoUpdateManager::instance()->uploadFile(local, true);
}

void FileBrowserController::openCacheFolder()
{
    const QString root = DataManager::getLocalCacheFolder(repo_.id);
    const QString folder = root.isEmpty() ? QString() : QDir::cleanPath(pathJoin(root, current_path_));
    if (folder.isEmpty() || !makeDirPath(folder)) {
        prompts_.warning(tr("Unable to create cache folder"), prompt_parent_);
        return;
    }
    openFolderOrTell(folder, prompts_, prompt_parent_);
}

// ---- the clipboard shared by every window -------------------------------------

void FileBrowserController::setFilesToBePasted(bool is_copy, const QMap<QString, int> &names)
{
    entryClipboard() = {is_copy, names, current_path_, repo_.id, account_};
}

bool FileBrowserController::hasFilesToBePasted() const
{
    return !entryClipboard().names.isEmpty();
}

Account FileBrowserController::clipboardAccount() const
{
    return entryClipboard().account;
}

void FileBrowserController::clearClipboardForTests()
{
    entryClipboard() = {};
}
