#pragma once
// What a cloud file browser window shows and does, without its widgets:
// the account, the library (or the library list) and the folder shown,
// the back and forward histories, the listing in the file table model and
// its refreshes, and the entry operations (new folder, rename, delete,
// lock, copy and move, the library made of a folder) through the data
// manager. The window renders the state these signals tell of and
// forwards the user's intents to the slots; what the controller asks of
// the user goes through the prompts handed in.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStack>
#include <QStringList>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/dirent.h"
#include "client/api/server-repo.h"
#include "client/ui/file-browser/file-table-host.h"

class DataManager;
class DataManagerNotify;
class FileTableModel;
class QWidget;
class UserPrompts;

class FileBrowserController : public QObject, public FileTableHost
{
    Q_OBJECT
public:
    // The library list filters, by the kind of library.
    enum LibraryFilter { OwnLibraries = 0, GroupLibraries = 1, SharedLibraries = 2 };

    struct Place {
        Account account;
        ServerRepo repo;
        QString path;
        // The user's libraries as entries instead of a library's folder.
        bool listsLibraries = false;
    };

    // promptParent: the window the prompts belong to (may be null).
    FileBrowserController(DataManager &data, UserPrompts &prompts, const Place &place, QWidget *promptParent,
                          QObject *parent = nullptr);
    ~FileBrowserController() override;

    FileTableModel *model() const { return model_; }
    const Account &account() const { return account_; }
    const ServerRepo &repo() const { return repo_; }
    const QString &currentPath() const { return current_path_; }
    // The components of the folder shown: "" for the root, then the names.
    QStringList pathParts() const;
    bool listsLibraries() const { return repo_dummy_; }
    bool isReadonly() const { return current_readonly_; }
    // The listing shown is the last one fetched, since the server could not
    // be reached: why (the error's text), and when that listing was fetched
    // (browser clock, ms). Every listing is asked of the server until one
    // arrives.
    bool isOffline() const { return !offline_reason_.isNull(); }
    const QString &offlineReason() const { return offline_reason_; }
    qint64 offlineListingTime() const { return offline_listing_msec_; }
    bool isShownFolder(const QString &path) const;
    // The library path of an entry of the folder shown, and where its copy
    // in the local file cache is or would be ("" for a name that would
    // leave the cache folder).
    QString entryPath(const QString &name) const;
    QString cachedCopyPath(const QString &name) const;
    // The commit an upload of the local file as that entry is based on:
    // the version its cached copy was made from when the file is that
    // copy, else none ("": the upload replaces the server's file).
    QString uploadBaseCommit(const QString &localPath, const QString &name) const;
    bool canGoBackward() const;
    bool canGoForward() const { return !forward_history_.isEmpty(); }
    bool libraryFilter(LibraryFilter which) const { return library_filters_[which]; }

    // Asks for the password of the encrypted library shown, and hands it to
    // the data manager. False when the user gave up, now or before, and
    // when this was deleted while the prompt was open (a caller that goes
    // on after false checks that it is still there).
    bool askLibraryPassword();

    // FileTableHost
    const Account &tableAccount() const override { return account_; }
    const ServerRepo &tableRepo() const override { return repo_; }
    const QString &tablePath() const override { return current_path_; }
    bool tableReadonly() const override { return current_readonly_; }
    bool tableListsLibraries() const override { return repo_dummy_; }
    void setFilesToBePasted(bool is_copy, const QMap<QString, int> &names) override;
    bool hasFilesToBePasted() const override;
    Account clipboardAccount() const override;
    void retryUploadCachedFile(const DrovDirent &dirent) override;
    void openCacheFolder() override;
    static void clearClipboardForTests();

signals:
    // A listing is on its way.
    void loading();
    // The model holds the listing of the folder shown.
    void listed();
    void listingFailed(bool signedOut);
    // The listing shown became the last known one, or a current one again.
    void offlineChanged();
    // Another library, folder or mode: the path shown changed.
    void locationChanged();
    // The user gave up the library's password: the window closes.
    void closeRequested();
    // A file of the folder shown is to be opened.
    void fileOpenRequested(const DrovDirent &dirent);
    // A rename is out (true) or has ended (false).
    void renaming(bool busy);
    // A short note for the user that needs no answer.
    void notice(const QString &text);
    // The library made of a folder is on the server, to be synced here.
    void subLibraryMade(const ServerRepo &repo, bool withExisting);

public slots:
    // Starts listing the place given at construction.
    void start();
    void enterPath(const QString &path);
    // A folder is entered, a library of the library list opened, a file
    // handed on to be opened.
    void openEntry(const DrovDirent &dirent);
    void goBackward();
    void goForward();
    // To the library's root (underRepo), or to the library list.
    void goHome(bool underRepo = false);
    // To the folder of the path bar's component (0: the library's root).
    void goToPathPart(int index);
    // Lists the folder shown from the server again.
    void refresh();
    // Fresh server information of an account: this window's copy of its
    // own takes it (the menus and searches ask it what the server offers).
    void takeServerInfo(const Account &account);
    void setLibraryFilter(LibraryFilter which, bool shown);
    // Opens the file of that name once the folder shown is listed.
    void openWhenListed(const QString &name);

    // Entry operations (file-browser-controller-entries.cpp). Names are
    // checked here; an empty or unchanged name does nothing.
    void createFolder(const QString &name);
    void renameEntry(const DrovDirent &dirent, const QString &newName);
    void toggleLock(const DrovDirent &dirent);
    // Deletes the library of a library-list entry, once the user agreed.
    void removeLibrary(const DrovDirent &dirent);
    void removeEntries(const QList<const DrovDirent *> &dirents);
    // Copies or moves the clipboard's entries into the folder shown.
    void paste();
    // Moves the clipboard's entries into a folder of the folder shown.
    void moveInto(const QString &folderName);
    // Makes a library of the folder, to be synced into a new local folder
    // or with an existing one.
    void makeSubLibrary(const QString &folderName, bool withExisting);

private slots:
    void onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents, const QString &path);
    void onGetDirentsFailed(const ApiError &error, const QString &path);
    void onFileAutoUpdated(const QString &repo_id, const QString &path);
    void listLibrariesAfterDelay();
    // entry operations
    void onDirectoryCreateSuccess(const QString &path);
    void onFileLockSuccess(const QString &path, bool lock);
    void onDirentRenameSuccess(const QString &path, const QString &new_name, bool is_lib);
    void onDirentRenameFailed();
    void onDirentRemoveSuccess(const QString &path, const QString &repo_id);
    void onDirentsRemoveSuccess(const QString &parent_path, const QStringList &filenames);
    void onDirentsMoveSuccess();

private:
    void connectData();
    void connectOnce();
    void connectEntryFailures();
    void warnOnFailure(void (DataManager::*failed)(const ApiError &), const QString &text);
    bool pasteAllowed();
    QString movedText() const;
    static FileBrowserController *showing(const Account &account, const QString &repoId, const QString &path);
    bool fetchDirents(bool force);
    void fetchLibraries();
    void showListing(const QList<DrovDirent> &dirents);
    bool showLastKnownListing(const QString &reason);
    void setOffline(const QString &reason, qint64 listingMsec);
    void fixCachedFilesPermissions(const QList<DrovDirent> &dirents);

    DataManager &data_;
    UserPrompts &prompts_;
    QPointer<QWidget> prompt_parent_;
    Account account_;
    ServerRepo repo_;
    QString current_path_;
    bool current_readonly_ = false;
    bool repo_dummy_ = false;
    QStack<QString> forward_history_;
    QStack<QString> backward_history_;
    bool library_filters_[3] = {true, true, true};
    // Set while the password is asked and after the user gave it up.
    bool password_asked_ = false;
    QString open_when_listed_;
    // The model holds the listing of the folder shown (none is on its way).
    bool listing_shown_ = false;
    QString offline_reason_; // null unless the listing shown is the last known
    qint64 offline_listing_msec_ = 0;
    // The last listing asked for got no answer: the cache is only a fallback.
    bool server_unreachable_ = false;
    bool sync_with_existing_ = false;
    FileTableModel *model_ = nullptr;
    DataManagerNotify *data_notify_ = nullptr;
    bool data_connected_ = false;
};
