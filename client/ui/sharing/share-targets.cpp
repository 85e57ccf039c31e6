/*
 * Connects the shared-items model to the server requests. A new share enters through
 * shareWithUser() or shareWithGroup(), an edit made in the table through the model's signals; both
 * end in sendShare(), whose reply goes to finished(). The table changes before the reply arrives,
 * and on failure finished() has the model put its backup list back. The model keeps one backup per
 * list, so a second operation must not start while mShareRequest is running. Fetch and share
 * replies are acted on only while their request is still the one held.
 */
#include "client/ui/sharing/share-targets.h"

#include "client/api/api-error.h"
#include "client/ui/sharing/shared-items-model.h"

// The model is created as a child of this object, and that link matters: before an edit the model
// casts its parent to ShareOperationOwner to ask whether a request is running. With another kind
// of parent the cast gives null and edits are not held back.
ShareTargets::ShareTargets(const Account &account, const QString &repoId, const QString &path, bool groupMode,
                           std::function<void(const QString &)> warn, std::function<bool(const QString &)> confirm,
                           QObject *parent)
    : QObject(parent), mAccount(account), mRepoId(repoId), mPath(path), mGroupMode(groupMode),
      mWarn(std::move(warn)), mConfirm(std::move(confirm)), mModel(new SharedItemsTableModel(groupMode, this))
{
    // The signals are overloaded, by id for groups and by DrovikUser for users, so qOverload picks
    // the one meant. The handlers run directly inside the model's setData(), before the row itself
    // has changed.
    connect(mModel, qOverload<int, SharePermission>(&SharedItemsTableModel::updateShareItem), this,
            &ShareTargets::onUpdateGroup);
    connect(mModel, qOverload<const DrovikUser &, SharePermission>(&SharedItemsTableModel::updateShareItem), this,
            &ShareTargets::onUpdateUser);
    connect(mModel, qOverload<int, SharePermission>(&SharedItemsTableModel::removeShareItem), this,
            &ShareTargets::onRemoveGroup);
    connect(mModel, qOverload<const DrovikUser &, SharePermission>(&SharedItemsTableModel::removeShareItem), this,
            &ShareTargets::onRemoveUser);
}

// Keeps the mode here and in the model in step, since load() goes by one and the table by the
// other. It starts no request itself; load() does that.
void ShareTargets::setGroupMode(bool groupMode)
{
    mGroupMode = groupMode;
    mModel->setGroupShare(groupMode ? 1 : 0);
}

// The match is exact and case-sensitive and does no trimming; checkGroupShare() trims the typed
// text first.
QList<DrovikGroup> ShareTargets::groupsNamed(const QString &name) const
{
    QList<DrovikGroup> out;
    for (const DrovikGroup &group : mGroups)
        if (group.name == name)
            out << group;
    return out;
}

// In user mode the shares are fetched at once. In group mode they are fetched from the success
// handler of the groups request, so a failure there ends in loadFailed() with no shares requested.
void ShareTargets::load()
{
    if (!mGroupMode) {
        fetchSharedItems();
        return;
    }
    auto *request = new FetchGroupsRequest(mAccount);
    mGroupsRequest.reset(request);
    connect(request, &FetchGroupsRequest::success, this, [this](const QList<DrovikGroup> &groups) {
        // If load() ran again meanwhile, the holder has the newer request and this late reply is
        // dropped.
        if (!mGroupsRequest.holds(sender()))
            return;
        mGroupsRequest.reset();
        for (const DrovikGroup &group : groups)
            mGroups.insert(group.id, group);
        // Emitted after mGroups is filled, so a listener can already look the groups up through
        // knownGroups().
        emit groupsLoaded(groups);
        fetchSharedItems();
    });
    connect(request, &DrovikApiRequest::failed, this, [this] {
        if (!mGroupsRequest.holds(sender()))
            return;
        mGroupsRequest.reset();
        emit loadFailed(tr("Failed to get your groups and contacts information"));
    });
    request->send();
}

void ShareTargets::fetchSharedItems()
{
    auto *request = new GetPrivateShareItemsRequest(mAccount, mRepoId, mPath);
    mItemsRequest.reset(request);
    connect(request, &GetPrivateShareItemsRequest::success, this,
            [this](const QList<GroupShareInfo> &groupShares, const QList<UserShareInfo> &userShares) {
                if (!mItemsRequest.holds(sender()))
                    return;
                mItemsRequest.reset();
                mModel->setShareInfo(groupShares, userShares);
                emit sharesLoaded();
            });
    connect(request, &DrovikApiRequest::failed, this, [this] {
        if (!mItemsRequest.holds(sender()))
            return;
        mItemsRequest.reset();
        emit loadFailed(tr("Failed to get share information of the folder"));
    });
    request->send();
}

// The same user with a different permission passes: with READ_ONLY in the table, asking for
// READ_WRITE returns an empty string, and the existing row then gets the new permission instead of
// a second row being added.
QString ShareTargets::checkUserShare(const DrovikUser &user, const QString &typed, SharePermission permission) const
{
    if (typed.trimmed().isEmpty() || user.email.isEmpty())
        return tr("Please enter the username");
    if (mModel->hasUserShare(user) && mModel->getUserShare(user).permission == permission)
        return tr("Already shared to user %1").arg(typed.trimmed());
    return QString();
}

QString ShareTargets::checkGroupShare(int groupId, const QString &typed, SharePermission permission) const
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return tr("Please enter the group name");
    if (!mGroups.contains(groupId)) {
        // The id decides, not the text. If two known groups are named "dev" and the text was typed
        // without choosing one, the id is 0, groupsNamed() finds two, and the user is asked to
        // pick from the list.
        if (groupsNamed(text).size() > 1)
            return tr("Several groups are named \"%1\": please choose one from the list").arg(text);
        return tr("No such group \"%1\"").arg(text);
    }
    // A group already shared with the other permission gets the new one,
    // as a user does.
    if (mModel->hasGroupShare(groupId) && mModel->getGroupShare(groupId).permission == permission)
        return tr("Already shared to group %1").arg(text);
    return QString();
}

bool ShareTargets::shareWithUser(const DrovikUser &user, const QString &typed, SharePermission permission)
{
    const QString refusal = checkUserShare(user, typed, permission);
    // A refusal takes precedence over the message about a running operation. Either way the method
    // returns before the model is touched, which keeps the backup needed by the running request.
    if (!refusal.isEmpty() || isInProgress()) {
        mWarn(refusal.isEmpty() ? tr("The previous operation is still in progres") : refusal);
        return false;
    }
    sendShare(user, 0, permission, PrivateShareRequest::SHARE_ITEM);
    emit status(tr("User Share Process"));
    UserShareInfo share;
    share.user = user;
    share.permission = permission;
    // Shows the share before the server has answered. This call also makes the backup that
    // finished() falls back to on failure.
    mModel->addOrUpdateUserShare(share);
    return true;
}

bool ShareTargets::shareWithGroup(int groupId, const QString &typed, SharePermission permission)
{
    const QString refusal = checkGroupShare(groupId, typed, permission);
    if (!refusal.isEmpty() || isInProgress()) {
        mWarn(refusal.isEmpty() ? tr("The previous operation is still in progres") : refusal);
        return false;
    }
    sendShare(DrovikUser(), groupId, permission, PrivateShareRequest::SHARE_ITEM);
    emit status(tr("Group Share Process"));
    GroupShareInfo share;
    share.group = mGroups.value(groupId);
    share.permission = permission;
    mModel->addOrUpdateGroupShare(share);
    return true;
}

// Exactly one target is meaningful: group id 0 means the share is for the user, any other id means
// the group, and callers then pass an empty DrovikUser.
void ShareTargets::sendShare(const DrovikUser &user, int groupId, SharePermission permission,
                             PrivateShareRequest::ShareOperation operation)
{
    const bool toGroup = groupId != 0;
    auto *request = new PrivateShareRequest(mAccount, mRepoId, mPath, user, groupId, permission, toGroup, operation);
    mShareRequest.reset(request);
    // The captures are copies, which is required because user is a reference that may be gone by
    // the time the reply arrives.
    connect(request, &PrivateShareRequest::success, this, [=, this] {
        if (mShareRequest.holds(sender()))
            finished(true, operation, user, groupId, permission, ApiError());
    });
    connect(request, &DrovikApiRequest::failed, this, [=, this](const ApiError &error) {
        if (mShareRequest.holds(sender()))
            finished(false, operation, user, groupId, permission, error);
    });
    request->send();
}

void ShareTargets::finished(bool ok, PrivateShareRequest::ShareOperation operation, const DrovikUser &user,
                            int groupId, SharePermission permission, const ApiError &error)
{
    // Released first, so that isInProgress() already answers false while the signals and the
    // warning below are handled.
    mShareRequest.reset();
    if (!ok) {
        emit status(QString());
        // The rows are restored before the warning is shown, so the table behind the message
        // already matches the state before the edit.
        mModel->shareOperationFailed(operation);
        mWarn(tr("Share Operation Failed: %1").arg(error.toString()));
        return;
    }
    mModel->shareOperationSuccess();
    switch (operation) {
    case PrivateShareRequest::SHARE_ITEM: emit status(QString()); break;
    case PrivateShareRequest::UPDATE_SHARE_ITEM:
        // The row is looked up anew by group id or e-mail, since the request carries no row
        // number.
        emit currentRowChanged(groupId ? mModel->indexOfGroupShare(groupId) : mModel->indexOfUserShare(user));
        emit status(tr("Updated successfully"));
        break;
    case PrivateShareRequest::REMOVE_SHARE_ITEM: emit status(tr("Removed successfully")); break;
    }
    Q_UNUSED(permission);
}

// No check for a running request is needed here, because the model's setData() asks isInProgress()
// before it emits the signal. The same holds for the other three handlers.
void ShareTargets::onUpdateGroup(int groupId, SharePermission permission)
{
    emit status(tr("Update Share Operation"));
    sendShare(DrovikUser(), groupId, permission, PrivateShareRequest::UPDATE_SHARE_ITEM);
}

void ShareTargets::onUpdateUser(const DrovikUser &user, SharePermission permission)
{
    emit status(tr("Update Share Operation"));
    sendShare(user, 0, permission, PrivateShareRequest::UPDATE_SHARE_ITEM);
}

void ShareTargets::onRemoveGroup(int groupId, SharePermission permission)
{
    const QString name = mGroups.value(groupId).name;
    // The model takes the row out after this returns: a Cancel puts it back
    // once that has happened.
    if (!mConfirm(tr("Remove the share with group %1?").arg(name))) {
        QMetaObject::invokeMethod(this, [this] { mModel->shareOperationFailed(0); }, Qt::QueuedConnection);
        return;
    }
    emit status(tr("Removed Share Operation"));
    sendShare(DrovikUser(), groupId, permission, PrivateShareRequest::REMOVE_SHARE_ITEM);
}

// Follows the same course as onRemoveGroup(). The question shows the user's name, or the e-mail
// when the name is empty.
void ShareTargets::onRemoveUser(const DrovikUser &user, SharePermission permission)
{
    if (!mConfirm(tr("Remove the share with user %1?").arg(user.name.isEmpty() ? user.email : user.name))) {
        // Queued because setData() removes the row as soon as this handler returns; restoring the
        // backup right here would be undone by that removal.
        QMetaObject::invokeMethod(this, [this] { mModel->shareOperationFailed(0); }, Qt::QueuedConnection);
        return;
    }
    emit status(tr("Removed Share Operation"));
    sendShare(user, 0, permission, PrivateShareRequest::REMOVE_SHARE_ITEM);
}
