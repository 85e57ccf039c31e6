#pragma once
// The cloud file browser window: one library of one account on the server
// (or, in library-list mode, the user's libraries as entries), with a tool
// row, a clickable path, and a stack of pages: loading, the file table, the
// failure text, an empty-folder text, the logged-out page, search results,
// the advanced search form and the office view. The file browser manager
// makes one window per account and library, with the application's
// services (which outlive the window).
//
// The window renders its FileBrowserController (place, histories, listing,
// entry operations) and forwards the user's intents to it. Its own work is
// spread over files by concern: construction and widgets here
// (file-browser-dialog.cpp), the path bar, pages and navigation buttons
// (-navigation.cpp), the name prompts of entry operations (-entries.cpp),
// opening files (-open.cpp), the files chosen for and the progress of
// its BrowserTransfers (-transfers.cpp), the pages of its BrowserSearch
// (-search.cpp) and the office view (-office.cpp). Sharing and folder sync
// are its BrowserSharing's alone.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "client/api/account.h"
#include "client/api/dirent.h"
#include "client/api/server-repo.h"
#include "client/ui/file-browser/file-browser-controller.h"

class BrowserSearch;
class BrowserSharing;
class BrowserTransfers;
class CustomSizeGrip;
class FileBrowserAdvanceSearch;
class FileBrowserSearchModel;
class FileBrowserSearchView;
class DataManager;
class DrovMenu;
class FileNetworkTask;
class FileTableModel;
class FileTableView;
class LoadingView;
class OfficeLink;
class OfflineNote;
class LogoutView;
class QAction;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QToolBar;
class QToolButton;
class SearchBar;
class TitleWidget;
class WindowPrompts;
class FileSearchResult;
struct WindowServices;

class FileBrowserDialog : public QDialog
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
    // The smallest size the window may be given.
    static constexpr int kMinWidth = 900;
    static constexpr int kMinHeight = 470;

    // services: its data manager and prompts are set.
    FileBrowserDialog(const WindowServices &services, const Account &account, const ServerRepo &repo,
                      const QString &path, QWidget *parent = nullptr, bool repoDummy = false);
    ~FileBrowserDialog() override;

    FileBrowserController *controller() const { return controller_; }
    BrowserTransfers *transfers() const { return transfers_; }
    int currentPage() const;

    // Opening files (file-browser-open.cpp).
    void openFile(const DrovDirent &dirent);
    void openOfficeFile(DrovDirent dirent, const QString &path, int returnPage);
    void openOfficeInWeb(const ServerRepo &repo, const QString &path, int returnPage);

    // Tests look at the window through these.
    FileTableView *tableView() const { return table_view_; }
    FileTableModel *tableModel() const;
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
    OfflineNote *offlineNote() const { return offline_note_; }
    FileBrowserSearchView *searchView() const { return search_view_; }
    FileBrowserAdvanceSearch *advancedSearch() const { return advanced_search_; }

signals:
    void aboutToClose();

public slots:
    void done(int result) override;
    void onRefresh();
    void goBackward();
    void goHome();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // the controller's state
    void showLoading();
    void showListing();
    void showListingFailed(bool signedOut);
    void rebuildPathBar();
    void onRenaming(bool busy);
    // entry operations: the names asked for
    void onMkdirButtonClicked();
    void onGetDirentRename(const DrovDirent &dirent);
    // transfers
    void uploadFileOrMkdir();
    void chooseFileToUpload();
    void chooseDirectoryToUpload();
    void onGetDirentUpdate(const DrovDirent &dirent);
    void showUploadProgress(FileNetworkTask *task);
    void onDirentSaveAs(const QList<const DrovDirent *> &dirents);
    void onLocalVersionSaveAs(const DrovDirent &dirent);
    // the office view
    void onOfficeViewLoaded(bool ok);
    // search
    void showSearching(bool quick);
    void showSearchFailed();
    void toggleAdvancedSearch();
    void startAdvancedSearch();
    void hideAdvancedSearch();
    void openSearchResult(const FileSearchResult &hit);
    void showSearchResultFolder(const FileSearchResult &hit);

private:
    void createToolBar();
    void createNavigationButtons();
    void createModeButtons();
    void createLibraryFilterButtons();
    void createSearchBar();
    void createStatusBar();
    void createLoadingFailedView();
    void createEmptyView();
    void createFileTable();
    void createAdvanceSearch();
    void createSearchView();
    void createTransfers();
    void createSearch();
    void createOfficeLink();
    void createStack();
    void createLayout();
    QWidget *createTopBar();
    void connectTable();
    void connectController();
    void placeWindow();
    void setListMode(int mode);
    void toggleShareFilter(int which);
    void setNavigationEnabled(bool enabled);
    void showLibraryFilters();
    bool handleFileDrop(QObject *watched, QEvent *event);
    void setOfficeViewMode(bool on);
    void showOfficePage(const QUrl &url);
    void releaseOfficeView();
    // How the user opens the office document: 1 online, 2 with a local
    // application; 0 when the user gave up choosing.
    int officeOpenMode(const QString &name);
    WindowPrompts &prompts() const;

    const WindowServices &services_;
    CustomSizeGrip *size_grips_[4] = {};
    DataManager *data_mgr_ = nullptr;
    FileBrowserController *controller_ = nullptr;
    BrowserTransfers *transfers_ = nullptr;
    BrowserSearch *search_ = nullptr;
    BrowserSharing *sharing_ = nullptr;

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
    OfflineNote *offline_note_ = nullptr;
    LogoutView *logout_view_ = nullptr;
    QLabel *empty_view_ = nullptr;
    FileTableView *table_view_ = nullptr;
    SearchBar *search_bar_ = nullptr;
    FileBrowserSearchView *search_view_ = nullptr;
    FileBrowserSearchModel *search_model_ = nullptr;
    FileBrowserAdvanceSearch *advanced_search_ = nullptr;
    OfficeLink *office_link_ = nullptr;
    QWidget *office_view_ = nullptr;
    // Both made with the first office document shown (WebEngine builds).
    QWebEngineProfile *office_profile_ = nullptr;
    QWebEnginePage *office_page_ = nullptr;
    TitleWidget *title_widget_ = nullptr;
    int office_return_page_ = -1;
    int page_before_advanced_search_ = 0;
};
