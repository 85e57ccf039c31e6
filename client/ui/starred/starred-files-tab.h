#pragma once
// The starred files tab: the current account's starred files, folders and
// libraries as cards, newest first, fetched in the form the server's version
// offers, again every 300 s while the tab is shown; with loading, failure
// (retry), empty and logged-out pages. One request at a time; a reply for
// an account that is no longer the current one is dropped.
#include <QPointer>
#include <vector>

#include "client/api/account.h"
#include "client/api/activity-records.h"
#include "client/api/api-error.h"
#include "client/ui/tabs/tab-view.h"

class AccountManager;
class GetStarredFilesRequest;
class GetStarredFilesRequestV2;
class QLabel;
class QTimer;
class StarredFilesListModel;
class StarredFilesListView;

class StarredFilesTab : public TabView
{
    Q_OBJECT
public:
    enum Page { PageLoading = 0, PageFailed, PageEmpty, PageLoggedOut, PageList };
    static constexpr int kRefreshMsec = 300000;

    explicit StarredFilesTab(AccountManager *accounts, QWidget *parent = nullptr);
    ~StarredFilesTab() override;

    StarredFilesListView *listView() const { return mView; }
    StarredFilesListModel *model() const { return mModel; }
    QTimer *refreshTimer() const { return mTimer; }
    bool inProgress() const { return mInProgress; }

public slots:
    void refresh() override;
    void refreshStarredFiles(const std::vector<StarredItem> &files);
    void refreshStarredFilesV2(const std::vector<StarredItem> &files);
    void refreshStarredFilesFailed(const ApiError &error);

protected:
    void startRefresh() override;
    void stopRefresh() override;

private:
    void releaseRequests();
    bool isCurrentReply() const;
    void showFiles(const std::vector<StarredItem> &files);

    AccountManager *mAccounts;
    StarredFilesListView *mView;
    StarredFilesListModel *mModel;
    QTimer *mTimer;
    bool mInProgress = false;
    // The account the request under way asks for.
    Account mAccount;
    QPointer<GetStarredFilesRequest> mRequest;
    QPointer<GetStarredFilesRequestV2> mRequestV2;
};
