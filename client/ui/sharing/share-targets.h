#pragma once
// The shares of one library folder with users or with groups, for the two
// dialogs that manage them: loads the user's groups and the existing shares
// into the shared-items model, checks and sends a new share, and sends the
// permission changes and removals made in the table. Changes show in the
// table at once and come back out when the server refuses them. One share,
// update or remove request runs at a time. Every request uses the account
// given here. Groups are known by id: two groups may share a name.
#include <QHash>
#include <QObject>
#include <functional>

#include "client/api/account.h"
#include "client/api/requests-search.h"
#include "client/api/requests-shares.h"
#include "client/ui/sharing/request-holder.h"
#include "client/ui/sharing/share-operation-owner.h"

class SharedItemsTableModel;

class ShareTargets : public QObject, public ShareOperationOwner
{
    Q_OBJECT
public:
    // `warn` shows a message over the dialog; `confirm` asks a Yes/Cancel
    // question and answers true for Yes.
    ShareTargets(const Account &account, const QString &repoId, const QString &path, bool groupMode,
                 std::function<void(const QString &)> warn, std::function<bool(const QString &)> confirm,
                 QObject *parent);

    SharedItemsTableModel *model() const { return mModel; }
    bool groupMode() const { return mGroupMode; }
    // Switches between user and group shares (the share dialog's sections).
    void setGroupMode(bool groupMode);
    const QHash<int, DrovikGroup> &knownGroups() const { return mGroups; }
    // The groups with this exact name.
    QList<DrovikGroup> groupsNamed(const QString &name) const;

    // Groups first (group mode), then the shares.
    void load();
    void fetchSharedItems();

    // Why the share cannot be sent; empty when it can. A group is named by
    // id; 0 when the typed text matched none.
    QString checkUserShare(const DrovikUser &user, const QString &typed, SharePermission permission) const;
    QString checkGroupShare(int groupId, const QString &typed, SharePermission permission) const;
    // Checks, then sends; false (after a warning) when nothing was sent.
    bool shareWithUser(const DrovikUser &user, const QString &typed, SharePermission permission);
    bool shareWithGroup(int groupId, const QString &typed, SharePermission permission);

    bool isInProgress() const override { return mShareRequest.running(); }
    void showWarning(const QString &text) override { mWarn(text); }

signals:
    void groupsLoaded(const QList<DrovikGroup> &groups);
    void sharesLoaded();
    // A fetch failed; the dialog closes.
    void loadFailed(const QString &message);
    // The status line under the table.
    void status(const QString &text);
    // The table's row to select after an update.
    void currentRowChanged(const QModelIndex &index);

private:
    void sendShare(const DrovikUser &user, int groupId, SharePermission permission,
                   PrivateShareRequest::ShareOperation operation);
    void onUpdateGroup(int groupId, SharePermission permission);
    void onUpdateUser(const DrovikUser &user, SharePermission permission);
    void onRemoveGroup(int groupId, SharePermission permission);
    void onRemoveUser(const DrovikUser &user, SharePermission permission);
    void finished(bool ok, PrivateShareRequest::ShareOperation operation, const DrovikUser &user, int groupId,
                  SharePermission permission, const ApiError &error);

    Account mAccount;
    QString mRepoId;
    QString mPath;
    bool mGroupMode;
    std::function<void(const QString &)> mWarn;
    std::function<bool(const QString &)> mConfirm;
    QHash<int, DrovikGroup> mGroups;
    SharedItemsTableModel *mModel;
    RequestHolder<PrivateShareRequest> mShareRequest;
    RequestHolder<FetchGroupsRequest> mGroupsRequest;
    RequestHolder<GetPrivateShareItemsRequest> mItemsRequest;
};
