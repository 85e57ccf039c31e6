#pragma once
// The rows of the library tree: one category row per category and one
// library row per library, holding the server's record, the daemon's record
// (not valid when the library is not synced here) and the clone task while
// the daemon downloads it.
#include <QRect>
#include <QStandardItem>

#include "client/api/server-repo.h"
#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"

class DrovikRepoBaseItem : public QStandardItem
{
public:
    ~DrovikRepoBaseItem() override = default;
};

class RepoItem : public DrovikRepoBaseItem
{
public:
    static constexpr int kType = QStandardItem::UserType;

    // Takes the local record as read by the caller.
    RepoItem(const ServerRepo &repo, const LocalRepo &local);

    QVariant data(int role = Qt::UserRole + 1) const override;
    int type() const override { return kType; }

    const ServerRepo &repo() const { return mRepo; }
    void setRepo(const ServerRepo &repo) { mRepo = repo; }
    const LocalRepo &localRepo() const { return mLocalRepo; }
    void setLocalRepo(const LocalRepo &repo) { mLocalRepo = repo; }
    const CloneTask &cloneTask() const { return mCloneTask; }
    void setCloneTask(const CloneTask &task) { mCloneTask = task; }
    bool isSyncNowPending() const { return mSyncNowPending; }
    void setSyncNowPending(bool pending) { mSyncNowPending = pending; }

    // Neither synced here nor being downloaded.
    bool canSync() const;

    // Where the delegate painted the row's parts, for its click handling.
    QRect metaRect, syncRect, shareRect, moreRect;

private:
    ServerRepo mRepo;
    LocalRepo mLocalRepo;
    CloneTask mCloneTask;
    bool mSyncNowPending = false;
};

class RepoCategoryItem : public DrovikRepoBaseItem
{
public:
    static constexpr int kType = QStandardItem::UserType + 1;

    RepoCategoryItem(int categoryIndex, const QString &name, int groupId = -1);

    QVariant data(int role = Qt::UserRole + 1) const override;
    int type() const override { return kType; }

    int categoryIndex() const { return mCategoryIndex; }
    const QString &name() const { return mName; }
    int groupId() const { return mGroupId; }
    bool isGroupCategory() const { return mGroupId == 0; }
    void setMatchedRepos(int count) { mMatched = count; }
    // Rows counted as shown: the filter's matches, or all before a count.
    int matchedRepoCount() const;

private:
    int mCategoryIndex;
    QString mName;
    int mGroupId;
    int mMatched = -1;
};

// The item of an index of the tree model, or null.
RepoItem *repoItemOf(QStandardItem *item);
RepoCategoryItem *categoryItemOf(QStandardItem *item);
