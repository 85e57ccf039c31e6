#pragma once
// The shares of one library folder with users or with groups (one list of
// each; the share type picks the one shown). Edits change the rows at once
// and emit a signal for the owner to send; the owner reports a failure with
// shareOperationFailed, which brings back the rows before the last change.
// The model's Qt parent, when it is a ShareOperationOwner, can refuse edits
// while one of its requests runs.
#include <QAbstractTableModel>
#include <QList>

#include "client/api/requests-shares.h"

class SharedItemsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, PermissionColumn = 1 };
    // The editor's choice that removes the share.
    static constexpr int kRemoveShare = 2;
    // The permission column's width; the name column takes the rest.
    static constexpr int kPermissionColumnWidth = 300;

    SharedItemsTableModel(bool groupShare, QObject *parent);

    bool isGroupShare() const { return mShareType == 1; }
    // 0 user shares, 1 group shares; the views follow at the next reset.
    void setGroupShare(int type) { mShareType = type == 1 ? 1 : 0; }

    void setShareInfo(const QList<GroupShareInfo> &groupShares, const QList<UserShareInfo> &userShares);
    void addOrUpdateUserShare(const UserShareInfo &share);
    void addOrUpdateGroupShare(const GroupShareInfo &share);
    bool hasUserShare(const DrovikUser &user) const { return userRow(user) >= 0; }
    bool hasGroupShare(int groupId) const { return groupRow(groupId) >= 0; }
    UserShareInfo getUserShare(const DrovikUser &user) const;
    GroupShareInfo getGroupShare(int groupId) const;
    QModelIndex indexOfUserShare(const DrovikUser &user) const;
    QModelIndex indexOfGroupShare(int groupId) const;
    void shareOperationSuccess() {}
    void shareOperationFailed(int operation);
    int nameColumnWidth() const { return mNameColumnWidth; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void updateShareItem(int groupId, SharePermission permission);
    void updateShareItem(const DrovikUser &user, SharePermission permission);
    void removeShareItem(int groupId, SharePermission permission);
    void removeShareItem(const DrovikUser &user, SharePermission permission);

public slots:
    void onResize(const QSize &size);

private:
    int userRow(const DrovikUser &user) const;
    int groupRow(int groupId) const;
    SharePermission rowPermission(int row) const;
    void setRowPermission(int row, SharePermission permission);
    void backUpCurrentList();
    bool ownerRefuses();

    int mShareType;
    QList<UserShareInfo> mUserShares;
    QList<UserShareInfo> mUserSharesBackup;
    QList<GroupShareInfo> mGroupShares;
    QList<GroupShareInfo> mGroupSharesBackup;
    int mNameColumnWidth = 300;
};
