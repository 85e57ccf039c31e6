#pragma once
// The cloud file browser window: one library of one account on the server
// (or, in library-list mode, the user's libraries as entries), with a tool
// row, a clickable path, and a stack of pages: loading, the file table, the
// failure text, an empty-folder text, the logged-out page, search results,
// the advanced search form and the office view. The file browser manager
// makes one window per account and library.
//
// The window's work is spread over files by concern: construction and
// widgets here (file-browser-dialog.cpp), navigation and listings
// (-navigation.cpp), opening files (-open.cpp), entry operations
// (-entries.cpp), transfers (-transfers.cpp), sharing and folder sync
// (-sharing.cpp).
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStack>
#include <QStringList>
#include <vector>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/dirent.h"
#include "client/api/server-repo.h"
#include "client/ui/file-browser/file-table-host.h"

class CustomSizeGrip;
class DrovikApiRequest;
class FileBrowserAdvanceSearch;
class FileBrowserSearchModel;
class FileBrowserSearchView;
class FileSearchResult;
struct SearchArguments;
class DataManager;
class DataManagerNotify;
class DrovMenu;
class FileNetworkTask;
class FileUploadTask;
class FileTableModel;
class FileTableView;
class LoadingView;
class LogoutView;
class QAction;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QToolBar;
class QToolButton;
class SearchBar;
class TitleWidget;

class FileBrowserDialog : public QDialog, public FileTableHost
{
    Q_OBJECT
public:
    // The pages of the stack.
    enum Page {
        LOADING_VIEW = 0,
        TABLE_VIEW = 1,
        LOADING_FAILED_VIEW = 2,
        EMPTY_VIEW = 3,
        LOGOUT_VIEW = 4,
        SEARCH_VIEW = 5,
        ADVANCED_SEARCH_VIEW = 6,
        OFFICE_VIEW = 7,
    };

    FileBrowserDialog(const Account &account, const ServerRepo &repo, const QString &path,
                      QWidget *parent = nullptr, bool repoDummy = false);
    ~FileBrowserDialog() override;

    const Account &account() const { return account_; }
    const ServerRepo &repo() const { return repo_; }
    const QString &currentPath() const { return current_path_; }
    bool isRepoDummy() const { return repo_dummy_; }
    int currentPage() const;

    // Navigation (file-browser-navigation.cpp).
    void enterPath(const QString &path);
    bool fetchDirents(bool force);
    void forceRefresh();
    void showLoading();
    void updateTable(const QList<DrovDirent> &dirents);
    void fetchDummyRepos();
    // A transfer of an encrypted library failed: when the server refused
    // it for the missing password, asks for it and starts the transfer
    // again. True when that retry was started.
    bool askPasswordAndRetry(FileNetworkTask *task, bool is_file_locked);

    // Opening files (file-browser-open.cpp).
    void openFile(const DrovDirent &dirent);
    static bool isOfficeFile(const QString &name);
    void openOfficeFile(const DrovDirent &dirent, const QString &path, int returnPage);
    void openOfficeInWeb(const ServerRepo &repo, const QString &path, int returnPage);
    void downloadFile(const QString &path, bool is_file_locked);
    void fixCachedFilesPermissions(const QList<DrovDirent> &dirents);

    // Opens the entry of that name once the folder shown is listed (a
    // link to a file of a library that is not synced here).
    void openWhenListed(const QString &name);

    void createDirectory(const QString &name);
    void updateShareButtonsVisibility();

    // FileTableHost
    const Account &tableAccount() const override { return account_; }
    const ServerRepo &tableRepo() const override { return repo_; }
    const QString &tablePath() const override { return current_path_; }
    bool tableReadonly() const override { return current_readonly_; }
    bool tableListsLibraries() const override { return repo_dummy_; }
    void setFilesToBePasted(bool is_copy, const QMap<QString, int> &names) override;
    bool hasFilesToBePasted() const override;
    Account clipboardAccount() const override { return clipboard_account_; }
    void retryUploadCachedFile(const DrovDirent &dirent) override;
    void openCacheFolder() override;

    // Tests look at the window through these.
    FileTableView *tableView() const { return table_view_; }
    FileTableModel *tableModel() const { return table_model_; }
    QStackedWidget *stack() const { return stack_; }
    QToolButton *backwardButton() const { return backward_button_; }
    QToolButton *forwardButton() const { return forward_button_; }
    QToolButton *uploadButton() const { return upload_button_; }
    QToolButton *homeButton() const { return home_button_; }
    QToolButton *refreshButton() const { return refresh_button_; }
    QButtonGroup *pathButtons() const { return path_button_group_; }
    QList<QWidget *> pathLabels() const { return path_labels_; }
    QList<QToolButton *> shareFilterButtons() const;
    QList<QToolButton *> modeButtons() const;
    SearchBar *searchBar() const { return search_bar_; }
    QLabel *loadingFailedView() const { return loading_failed_view_; }
    FileBrowserSearchView *searchView() const { return search_view_; }
    FileBrowserAdvanceSearch *advancedSearch() const { return advanced_search_; }
    static void clearClipboardForTests();

signals:
    void aboutToClose();

public slots:
    void done(int result) override;
    bool init();
    void onDirentClicked(const DrovDirent &dirent);
    void onRefresh();
    void goForward();
    void goBackward();
    void goHome(bool underRepo);
    void goHome();
    void onNavigatorClick(int id);
    void refreshDummyAfterDelay();
    void showDone();
    void quit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // listings
    void onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents, const QString &path);
    void onGetDirentsFailed(const ApiError &error, const QString &path);
    void onFileAutoUpdated(const QString &repo_id, const QString &path);
    void onAccountInfoUpdated();
    // entry operations
    void onMkdirButtonClicked();
    void onGetDirentLock(const DrovDirent &dirent);
    void onGetDirentRename(const DrovDirent &dirent, QString new_name = QString());
    void onGetDirentRemove(const DrovDirent &dirent);
    void onGetDirentRemove(const QList<const DrovDirent *> &dirents);
    void onGetDirentsPaste();
    void onItemsDropped(const QString &targetDirName);
    void onDirectoryCreateSuccess(const QString &path);
    void onDirectoryCreateFailed(const ApiError &error);
    void onFileLockSuccess(const QString &path, bool lock);
    void onFileLockFailed(const ApiError &error);
    void onDirentRenameSuccess(const QString &path, const QString &new_name, bool is_lib);
    void onDirentRenameFailed(const ApiError &error);
    void onDirentRemoveSuccess(const QString &path, const QString &repo_id);
    void onDirentRemoveFailed(const ApiError &error);
    void onDirentsRemoveSuccess(const QString &parent_path, const QStringList &filenames);
    void onDirentsRemoveFailed(const ApiError &error);
    void onDirentsCopySuccess();
    void onDirentsCopyFailed(const ApiError &error);
    void onDirentsMoveSuccess();
    void onDirentsMoveFailed(const ApiError &error);
    // transfers
    void uploadFileOrMkdir();
    void chooseFileToUpload();
    void chooseDirectoryToUpload();
    void uploadOrUpdateMutipleFile(const QStringList &paths);
    void uploadOrUpdateFile(const QString &path);
    void onGetDirentUpdate(const DrovDirent &dirent);
    void onUploadFinished(bool success);
    void onDownloadFinished(bool success, bool is_file_locked = false);
    void onDirentSaveAs(const QList<const DrovDirent *> &dirents);
    void onDeleteLocalVersion(const DrovDirent &dirent);
    void onLocalVersionSaveAs(const DrovDirent &dirent);
    void onCancelDownload(const DrovDirent &dirent);
    // sharing and folder sync
    void onGetDirentShare(const DrovDirent &dirent);
    void onGetDirentShareToUserOrGroup(const DrovDirent &dirent, bool to_group);
    void onGetDirentShareDrovik(const DrovDirent &dirent);
    void onGetDirentUploadLink(const DrovDirent &dirent);
    void onGetSyncSubdirectory(const QString &folder_name);
    void onGetSyncWithExisting(const QString &folder_name);
    void onCreateSubrepoSuccess(const ServerRepo &repo);
    void onCreateSubrepoFailed(const ApiError &error);
    void onOfficeViewLoaded(bool ok);
    // search
    void doSearch(const QString &text);
    void doRealSearch();
    void onSearchFailed(const ApiError &error);
    void toggleAdvancedSearch();
    void startAdvancedSearch();
    void hideAdvancedSearch();

private:
    void createToolBar();
    void createStatusBar();
    void createLoadingFailedView();
    void createEmptyView();
    void createFileTable();
    void createAdvanceSearch();
    void createSearchView();
    void sendSearch(const SearchArguments &arguments);
    void onSearchSuccess(const std::vector<FileSearchResult> &results);
    void connectTable();
    void connectData();
    void placeWindow();
    void setListMode(int mode);
    void toggleShareFilter(int which);
    void rebuildPathBar();
    bool askLibraryPassword();
    bool isShownFolder(const QString &path) const;
    QString entryPath(const QString &name) const;
    // transfers
    void uploadFile(const QString &localPath, const QString &name, bool overwrite);
    void uploadMultipleFiles(const QStringList &paths, bool overwrite);
    void showUploadTask(FileNetworkTask *task);
    bool retryWithPassword(FileUploadTask *task);
    bool handleFileDrop(QObject *watched, QEvent *event);
    void setOfficeViewMode(bool on);
    void showOfficePage(const QUrl &url);
    void releaseOfficeView();
    void openLocally(const DrovDirent &dirent, const QString &path);
    static QString saveAsFolder();

    Account account_;
    CustomSizeGrip *size_grips_[4] = {};
    ServerRepo repo_;
    QString current_path_;
    QStringList current_path_parts_;
    bool current_readonly_ = false;
    QStack<QString> forward_history_;
    QStack<QString> backward_history_;
    bool repo_dummy_ = false;

    QToolBar *nav_toolbar_ = nullptr;
    QToolBar *search_toolbar_ = nullptr;
    QToolButton *backward_button_ = nullptr;
    QToolButton *forward_button_ = nullptr;
    QToolButton *go_home_button_ = nullptr;
    QToolButton *list_mode_button_ = nullptr;
    QToolButton *medium_mode_button_ = nullptr;
    QToolButton *large_mode_button_ = nullptr;
    QToolButton *share_own_button_ = nullptr;
    QToolButton *shared_group_button_ = nullptr;
    QToolButton *shared_me_button_ = nullptr;
    bool show_own_repos_ = true;
    bool show_group_repos_ = true;
    bool show_shared_repos_ = true;
    QToolButton *advanced_search_button_ = nullptr;
    QButtonGroup *path_button_group_ = nullptr;
    QList<QWidget *> path_labels_;
    // The tool bar's actions of the path widgets; deleting one deletes
    // its widget.
    QList<QAction *> path_actions_;
    QWidget *status_bar_ = nullptr;
    QHBoxLayout *status_bar_layout_ = nullptr;
    QToolButton *home_button_ = nullptr;
    QToolButton *upload_button_ = nullptr;
    DrovMenu *upload_menu_ = nullptr;
    QAction *upload_file_action_ = nullptr;
    QAction *upload_directory_action_ = nullptr;
    QAction *mkdir_action_ = nullptr;
    QLabel *stretch_label_ = nullptr;
    QToolButton *refresh_button_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    LoadingView *loading_view_ = nullptr;
    QLabel *loading_failed_view_ = nullptr;
    LogoutView *logout_view_ = nullptr;
    QLabel *empty_view_ = nullptr;
    FileTableView *table_view_ = nullptr;
    FileTableModel *table_model_ = nullptr;
    SearchBar *search_bar_ = nullptr;
    FileBrowserSearchView *search_view_ = nullptr;
    FileBrowserSearchModel *search_model_ = nullptr;
    FileBrowserAdvanceSearch *advanced_search_ = nullptr;
    QPointer<DrovikApiRequest> search_request_;
    // When the search bar was last edited and a quick search waits; 0 none.
    qint64 search_edit_time_ = 0;
    QWidget *office_view_ = nullptr;
    // Both made with the first office document shown (WebEngine builds).
    QWebEngineProfile *office_profile_ = nullptr;
    QWebEnginePage *office_page_ = nullptr;
    TitleWidget *title_widget_ = nullptr;
    DataManager *data_mgr_ = nullptr;
    DataManagerNotify *data_mgr_notify_ = nullptr;
    int office_return_page_ = -1;
    bool password_dialog_shown_ = false;
    int page_before_advanced_search_ = 0;
    bool sync_with_existing_ = false;
    ServerRepo sub_repo_;
    QString open_when_listed_;
    QTimer *search_timer_ = nullptr;
    // The connections made once per window (failures, auto-update,
    // account information); init() runs again for each library chosen.
    bool data_connected_ = false;

    // The copy/cut clipboard shared by every window.
    static bool clipboard_is_copy_;
    static QMap<QString, int> clipboard_names_;
    static QString clipboard_path_;
    static QString clipboard_repo_id_;
    static Account clipboard_account_;
};
