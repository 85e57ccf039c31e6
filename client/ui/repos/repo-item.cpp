/*
 * Holds the two kinds of row in the library tree and the helpers that tell them apart. data()
 * answers the display role only, with the name; other state is read through typed getters once
 * repoItemOf or categoryItemOf has checked type().
 */
#include "client/ui/repos/repo-item.h"

namespace {

constexpr Qt::ItemFlags kFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

} // namespace

RepoItem::RepoItem(const ServerRepo &repo, const LocalRepo &local) : mRepo(repo), mLocalRepo(local)
{
    setFlags(kFlags);
}

QVariant RepoItem::data(int role) const
{
    return role == Qt::DisplayRole ? QVariant(mRepo.name) : QVariant();
}

bool RepoItem::canSync() const
{
    if (mLocalRepo.isValid())
        return false;
    if (!mCloneTask.isValid())
        return true;
    // A finished, failed or canceled clone task does not block a new sync; a task in another state
    // does.
    const QString &state = mCloneTask.state;
    return state == QLatin1String("canceled") || state == QLatin1String("error")
           || state == QLatin1String("done");
}

RepoCategoryItem::RepoCategoryItem(int categoryIndex, const QString &name, int groupId)
    : mCategoryIndex(categoryIndex), mName(name), mGroupId(groupId)
{
    setFlags(kFlags);
}

QVariant RepoCategoryItem::data(int role) const
{
    return role == Qt::DisplayRole ? QVariant(mName) : QVariant();
}

int RepoCategoryItem::matchedRepoCount() const
{
    if (isGroupCategory()) {
        int sum = 0;
        for (int i = 0; i < rowCount(); i++) {
            if (auto *category = categoryItemOf(child(i)))
                sum += category->matchedRepoCount();
        }
        return sum;
    }
    // Zero is a real count and -1 means not counted yet: a group over one category with 0 matches
    // and one uncounted with 3 rows returns 3.
    return mMatched >= 0 ? mMatched : rowCount();
}

RepoItem *repoItemOf(QStandardItem *item)
{
    return item && item->type() == RepoItem::kType ? static_cast<RepoItem *>(item) : nullptr;
}

RepoCategoryItem *categoryItemOf(QStandardItem *item)
{
    return item && item->type() == RepoCategoryItem::kType ? static_cast<RepoCategoryItem *>(item)
                                                            : nullptr;
}
