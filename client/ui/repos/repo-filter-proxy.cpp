/*
 * Decides which rows of the library tree a view gets and in what order. Qt's proxy base calls
 * filterAcceptsRow and lessThan for source rows, and both go back to the RepoTreeModel item to
 * tell a category from a library. setFilterText affects both: it sets the expression for library
 * names and the flag that makes categories sort by match count. Storing a sort mode moves no row
 * by itself; lessThan reads it at the next sort.
 */
#include "client/ui/repos/repo-filter-proxy.h"

#include "client/ui/repos/repo-filter.h"
#include "client/ui/repos/repo-row-state.h"
#include "client/ui/repos/repo-status.h"
#include "client/ui/repos/repo-tree-model.h"

namespace {

QStandardItem *itemAt(const QAbstractItemModel *model, const QModelIndex &index)
{
    auto *tree = qobject_cast<const RepoTreeModel *>(model);
    return tree ? tree->itemFromIndex(index) : nullptr;
}

// -1 when a decides before b, 1 when b before a, 0 when the rule is silent.
int preferTrue(bool a, bool b)
{
    return a == b ? 0 : (a ? -1 : 1);
}

// By the modified time the rows show.
bool lessBySortMode(int mode, const RepoItem &a, const RepoItem &b)
{
    // Each comparison is strict, so equal keys give false both ways, as a sort requires. Names
    // compare by character code: "Zoo" comes before "apple".
    switch (mode) {
    case RepoFilterProxyModel::SORT_NAME_ASC:
        return a.repo().name < b.repo().name;
    case RepoFilterProxyModel::SORT_NAME_DESC:
        return a.repo().name > b.repo().name;
    case RepoFilterProxyModel::SORT_MTIME_ASC:
        return repoRowModifiedTime(a) < repoRowModifiedTime(b);
    case RepoFilterProxyModel::SORT_MTIME_DESC:
        return repoRowModifiedTime(a) > repoRowModifiedTime(b);
    default:
        return false;
    }
}

} // namespace

RepoFilterProxyModel::RepoFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void RepoFilterProxyModel::setSourceModel(QAbstractItemModel *source)
{
    QSortFilterProxyModel::setSourceModel(source);
    if (auto *tree = qobject_cast<RepoTreeModel *>(source))
        connect(tree, &RepoTreeModel::repoStatusChanged, this,
                &RepoFilterProxyModel::onRepoStatusChanged);
}

void RepoFilterProxyModel::setFilterText(const QString &text)
{
    // The flag is set before invalidate(), which sorts again and reads it in lessThan; setting the
    // expression alone would only filter again.
    filtering = !text.isEmpty();
    invalidate();
    setFilterRegularExpression(repoFilterExpression(text));
}

void RepoFilterProxyModel::onRepoStatusChanged(const QModelIndex &source_index)
{
    const QModelIndex index = mapFromSource(source_index);
    // A row that is filtered out has no proxy index, so there is nothing to repaint for it.
    if (index.isValid())
        emit dataChanged(index, index, {});
}

Qt::ItemFlags RepoFilterProxyModel::flags(const QModelIndex &index) const
{
    return QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
}

bool RepoFilterProxyModel::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const
{
    auto *tree = qobject_cast<RepoTreeModel *>(sourceModel());
    if (!tree)
        return false;
    QStandardItem *item = tree->itemFromIndex(tree->index(source_row, 0, source_parent));
    // A category is kept by its switch alone, even when none of its libraries match the text.
    if (auto *category = categoryItemOf(item))
        return tree->categoryVisible(category->categoryIndex());
    if (repoItemOf(item))
        return QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent);
    return false;
}

bool RepoFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    QStandardItem *leftItem = itemAt(sourceModel(), left);
    QStandardItem *rightItem = itemAt(sourceModel(), right);
    if (auto *a = categoryItemOf(leftItem)) {
        auto *b = categoryItemOf(rightItem);
        if (!b)
            return false;
        if (filtering)
            return a->matchedRepoCount() > b->matchedRepoCount();
        if (a->categoryIndex() == b->categoryIndex())
            return a->name() < b->name();
        return a->categoryIndex() < b->categoryIndex();
    }
    auto *a = repoItemOf(leftItem);
    auto *b = repoItemOf(rightItem);
    if (!a || !b)
        return false;
    const bool aStatus = !repoStatusText(*a).isEmpty();
    const bool bStatus = !repoStatusText(*b).isEmpty();
    if (aStatus || bStatus)
        return preferTrue(aStatus, bStatus) < 0;
    const LocalRepo &la = a->localRepo();
    const LocalRepo &lb = b->localRepo();
    // A zero from preferTrue falls through to the next rule. With a synchronized and b not, d is
    // -1 and a sorts first; swapped, d is 1 and the answer is false.
    if (int d = preferTrue(la.syncState == LocalRepo::SYNC_STATE_DONE,
                           lb.syncState == LocalRepo::SYNC_STATE_DONE))
        return d < 0;
    if (int d = preferTrue(la.isValid(), lb.isValid()))
        return d < 0;
    return lessBySortMode(sort_mode, *a, *b);
}
