#pragma once
// The libraries tab: a search field and a select menu (sort order and the
// categories shown) above the library tree, with loading, failed and
// logged-out pages. The tree is rebuilt from every list RepoService
// delivers; the model re-reads the daemon's state once a second. When the
// server cannot be reached the tree keeps what it showed (or the libraries
// synced here), under a line that says so.
#include <QList>
#include <QSet>
#include <vector>

#include "client/api/api-error.h"
#include "client/api/server-repo.h"
#include "client/ui/repos/repo-action.h"
#include "client/ui/tabs/tab-view.h"

class LoadingView;
class LogoutView;
class QAction;
class QLabel;
class QToolButton;
class RepoFilterProxyModel;
class RepoStateSource;
class RepoTreeModel;
class RepoTreeView;
class ReposTabSelectMenu;
class SearchBar;
struct WindowServices;

class ReposTab : public TabView
{
    Q_OBJECT
public:
    enum Page { PageLoading = 0, PageFailed, PageLoggedOut, PageRepos };
    // Codes of the select menu's entries; category entries use the
    // category index.
    enum MenuCode { SortBy = 8, SortNameAsc, SortNameDesc, SortMtimeAsc, SortMtimeDesc };

    // services: what the tab and its tree use of the application; they
    // outlive the tab. source: the daemon to read; the daemon itself when null.
    explicit ReposTab(const WindowServices &services, QWidget *parent = nullptr,
                      const ServerRepo *preselect = nullptr, RepoStateSource *source = nullptr);
    ~ReposTab() override;

    RepoTreeModel *model() const { return mModel; }
    RepoFilterProxyModel *proxy() const { return mProxy; }
    RepoTreeView *treeView() const { return mView; }
    SearchBar *searchBar() const { return mSearch; }
    // The line above the tree that says the list is offline, and why.
    QLabel *offlineText() const { return mOfflineText; }
    ReposTabSelectMenu *selectMenu() const { return mMenu; }
    QAction *menuEntry(int code) const;
    void showLoadingView();
    void updateCategoryCounts();

public slots:
    void refresh() override;
    void refreshRepos(const std::vector<ServerRepo> &repos);
    void refreshReposFailed(const ApiError &error);
    void onFilterTextChanged(const QString &text);
    void trigger_enable_action(int select, QAction *action);

signals:
    void activeRepoChanged();
    // A library action from the tree, with its library.
    void actionRequested(RepoAction action, const RepoTarget &target);

protected:
    void startRefresh() override;
    void stopRefresh() override;

private:
    void createTree(RepoStateSource *source);
    void createToolRow();
    void createMenu();
    void createPages();
    void createOfflineText();
    void showTree();
    void showOffline(const ApiError &error);
    void showKnownOffline(const ApiError &error);
    void onLocalReposListed(bool listed);
    void resort();
    void applyFilter(const QString &text);
    void applyCategoryChoices();

    bool mainWindowVisible() const;

    const WindowServices &mServices;
    const ServerRepo *mPreselect;
    RepoTreeModel *mModel;
    RepoFilterProxyModel *mProxy;
    RepoTreeView *mView;
    LoadingView *mLoadingView;
    QWidget *mFailedPage;
    QLabel *mFailedText;
    QLabel *mOfflineText;
    LogoutView *mLogoutView;
    SearchBar *mSearch;
    QToolButton *mShowButton;
    ReposTabSelectMenu *mMenu;
    // The server's last failure, while the daemon's list is awaited.
    ApiError mListError;
    // Categories the user switched off; a new library list keeps them off.
    QSet<int> mHiddenCategories;
    QList<QPair<int, QAction *>> mEntries;
};
