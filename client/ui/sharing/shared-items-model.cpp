/*
 * Holds two lists, shares with groups and shares with users, and presents the one chosen by the
 * current mode as a table of name and permission. An edit in the permission column arrives in
 * setData(), which backs up the list, emits a signal for the parent to send the request, and then
 * changes the row without waiting for the answer. shareOperationFailed() puts the backup back. The
 * order backup, signal, change must be kept, as must the refusal of edits while the parent reports
 * a running operation.
 */
#include "client/ui/sharing/shared-items-model.h"

#include <QSize>

#include "client/ui/sharing/share-operation-owner.h"

namespace {

constexpr int kRowHeight = 40;

// Two users are the same account when their e-mails are.
bool sameUser(const DrovikUser &a, const DrovikUser &b)
{
    return a.email == b.email;
}

} // namespace

// The share type is 1 for groups and 0 for users, the same values ShareTargets::setGroupMode()
// passes to setGroupShare().
SharedItemsTableModel::SharedItemsTableModel(bool groupShare, QObject *parent)
    : QAbstractTableModel(parent), mShareType(groupShare ? 1 : 0)
{
}

void SharedItemsTableModel::setShareInfo(const QList<GroupShareInfo> &groupShares,
                                         const QList<UserShareInfo> &userShares)
{
    beginResetModel();
    mGroupShares = groupShares;
    mUserShares = userShares;
    endResetModel();
}

// Matches by e-mail. If the user is already listed, just the permission of that row changes and
// its other data stays; otherwise the share is appended at the end.
void SharedItemsTableModel::addOrUpdateUserShare(const UserShareInfo &share)
{
    // Must come before the change, or a refused share would stay in the table after
    // shareOperationFailed().
    mUserSharesBackup = mUserShares;
    beginResetModel();
    bool found = false;
    for (UserShareInfo &row : mUserShares) {
        if (sameUser(row.user, share.user)) {
            row.permission = share.permission;
            found = true;
        }
    }
    if (!found)
        mUserShares.append(share);
    endResetModel();
}

// Works as addOrUpdateUserShare() does, but matches by group id, so two groups with the same name
// keep separate rows.
void SharedItemsTableModel::addOrUpdateGroupShare(const GroupShareInfo &share)
{
    mGroupSharesBackup = mGroupShares;
    beginResetModel();
    bool found = false;
    for (GroupShareInfo &row : mGroupShares) {
        if (row.group.id == share.group.id) {
            row.permission = share.permission;
            found = true;
        }
    }
    if (!found)
        mGroupShares.append(share);
    endResetModel();
}

int SharedItemsTableModel::userRow(const DrovikUser &user) const
{
    for (int i = 0; i < mUserShares.size(); ++i)
        if (sameUser(mUserShares[i].user, user))
            return i;
    return -1;
}

int SharedItemsTableModel::groupRow(int groupId) const
{
    for (int i = 0; i < mGroupShares.size(); ++i)
        if (mGroupShares[i].group.id == groupId)
            return i;
    return -1;
}

// Returns a default-constructed share when the user is not listed, so its permission means nothing
// then; checkUserShare() asks hasUserShare() first.
UserShareInfo SharedItemsTableModel::getUserShare(const DrovikUser &user) const
{
    const int row = userRow(user);
    return row >= 0 ? mUserShares[row] : UserShareInfo();
}

GroupShareInfo SharedItemsTableModel::getGroupShare(int groupId) const
{
    const int row = groupRow(groupId);
    return row >= 0 ? mGroupShares[row] : GroupShareInfo();
}

// A user who is not listed gives row -1, which qMax turns into 0, the first row. In an empty table
// index() returns an invalid index.
QModelIndex SharedItemsTableModel::indexOfUserShare(const DrovikUser &user) const
{
    return index(qMax(userRow(user), 0), NameColumn);
}

QModelIndex SharedItemsTableModel::indexOfGroupShare(int groupId) const
{
    return index(qMax(groupRow(groupId), 0), NameColumn);
}

// Replaces the whole list of the current mode, so a removed row returns to its old position and a
// changed permission to its old value. The operation passed in is not used.
void SharedItemsTableModel::shareOperationFailed(int)
{
    beginResetModel();
    if (isGroupShare())
        mGroupShares = mGroupSharesBackup;
    else
        mUserShares = mUserSharesBackup;
    endResetModel();
}

// The name column takes the width the permission column leaves. dataChanged with an empty role
// list stands for all roles, including the size hint that data() computes from this width. An
// empty table has no last row to name, hence the check.
void SharedItemsTableModel::onResize(const QSize &size)
{
    mNameColumnWidth = size.width() - kPermissionColumnWidth;
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, NameColumn), index(rows - 1, NameColumn), {});
}

int SharedItemsTableModel::rowCount(const QModelIndex &) const
{
    return isGroupShare() ? int(mGroupShares.size()) : int(mUserShares.size());
}

int SharedItemsTableModel::columnCount(const QModelIndex &) const
{
    return 2;
}

SharePermission SharedItemsTableModel::rowPermission(int row) const
{
    return isGroupShare() ? mGroupShares[row].permission : mUserShares[row].permission;
}

// Emits nothing itself; setData() announces the change afterwards.
void SharedItemsTableModel::setRowPermission(int row, SharePermission permission)
{
    if (isGroupShare())
        mGroupShares[row].permission = permission;
    else
        mUserShares[row].permission = permission;
}

QVariant SharedItemsTableModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the list of the current mode, as the accesses below index it
    // directly.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    const bool nameColumn = index.column() == NameColumn;
    switch (role) {
    case Qt::DisplayRole:
        if (nameColumn)
            return isGroupShare() ? mGroupShares[row].group.name : mUserShares[row].user.name;
        return rowPermission(row) == READ_ONLY ? tr("Read Only") : tr("Read Write");
    case Qt::EditRole:
        // The editor gets the permission as a number, the same form in which setData() takes the
        // choice back.
        return nameColumn ? QVariant() : QVariant(int(rowPermission(row)));
    case Qt::ToolTipRole:
        if (!nameColumn)
            return tr("Click to edit");
        if (isGroupShare()) {
            const QString &owner = mGroupShares[row].group.owner;
            return owner.isEmpty() ? QVariant() : QVariant(tr("Created by %1").arg(owner));
        } else {
            const DrovikUser &user = mUserShares[row].user;
            // The contact address is preferred, with the account's e-mail as fallback.
            return user.contact_email.isEmpty() ? user.email : user.contact_email;
        }
    case Qt::SizeHintRole:
        return QSize(nameColumn ? mNameColumnWidth : kPermissionColumnWidth, kRowHeight);
    default:
        return QVariant();
    }
}

// QObject::parent() is spelled out because the item model's own parent(index) hides it. A parent
// that is not a ShareOperationOwner, or none, refuses nothing.
bool SharedItemsTableModel::ownerRefuses()
{
    auto *owner = dynamic_cast<ShareOperationOwner *>(QObject::parent());
    if (!owner || !owner->isInProgress())
        return false;
    owner->showWarning(tr("The previous operation is still in progres"));
    return true;
}

void SharedItemsTableModel::backUpCurrentList()
{
    if (isGroupShare())
        mGroupSharesBackup = mGroupShares;
    else
        mUserSharesBackup = mUserShares;
}

bool SharedItemsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Comes before the backup: an edit during a running request would overwrite the list that
    // request needs if it fails.
    if (ownerRefuses())
        return false;
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    const int choice = value.toInt();
    const int row = index.row();
    const SharePermission current = rowPermission(row);
    backUpCurrentList();
    // The signal goes out while the row still exists, since its arguments are read from that row.
    // The row is then removed even if the user cancelled; the handler has queued the restore for
    // later.
    if (choice == kRemoveShare) {
        if (isGroupShare())
            emit removeShareItem(mGroupShares[row].group.id, current);
        else
            emit removeShareItem(mUserShares[row].user, current);
        removeRows(row, 1);
        return true;
    }
    // A choice other than kRemoveShare and READ_ONLY counts as READ_WRITE. Picking the permission
    // the row already has succeeds without a request.
    const SharePermission wanted = choice == READ_ONLY ? READ_ONLY : READ_WRITE;
    if (wanted == current)
        return true;
    if (isGroupShare())
        emit updateShareItem(mGroupShares[row].group.id, wanted);
    else
        emit updateShareItem(mUserShares[row].user, wanted);
    // For a row changed from READ_ONLY to READ_WRITE, the signal has carried READ_WRITE, the row
    // shows it from here on, and the backup still holds READ_ONLY for a failure.
    setRowPermission(row, wanted);
    emit dataChanged(index, index, {});
    return true;
}

QVariant SharedItemsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == NameColumn)
        return isGroupShare() ? tr("Group") : tr("User");
    if (section == PermissionColumn)
        return tr("Permission");
    return QVariant();
}

// The count is ignored. An out-of-range row returns false before beginRemoveRows(), which must be
// paired with endRemoveRows().
bool SharedItemsTableModel::removeRows(int row, int, const QModelIndex &parent)
{
    // One row at a time: the editor removes the share it was opened on.
    if (row < 0 || row >= rowCount())
        return false;
    beginRemoveRows(parent, row, row);
    if (isGroupShare())
        mGroupShares.removeAt(row);
    else
        mUserShares.removeAt(row);
    endRemoveRows();
    return true;
}

Qt::ItemFlags SharedItemsTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    // Just the permission column can be edited, so an editor does not open on a name.
    if (index.column() == PermissionColumn)
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    return QAbstractTableModel::flags(index);
}
