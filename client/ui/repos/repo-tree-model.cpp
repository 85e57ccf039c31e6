/*
 * Keeps the library tree: builds category and library rows from a server or daemon list, then
 * keeps their sync state current from replies of the reading thread. A rebuild replaces every item
 * and sends a list query; a timer sends lighter passes for the rows on screen. Replies come back
 * through applyReply, which drops outdated ones by pass number before any row is touched.
 * Categories outside the tree are owned here rather than by the base model, so clearing and
 * walking treat them separately.
 */
#include "client/ui/repos/repo-tree-model.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "client/ui/repos/repo-filter.h"
#include "client/ui/repos/repo-state-source.h"

namespace {

// The title is only marked for translation here; makeCategories translates it when it builds the
// items, so a static table can hold it.
struct CategorySpec {
    int index;
    const char *title;
    int groupId;
};

// In the order they are made; All data, Personal, Group and Shared are the
// rows of the tree.
const CategorySpec kCategories[] = {
    {RepoTreeModel::RECENTLY_UPDATED, QT_TRANSLATE_NOOP("RepoTreeModel", "Recently Updated"), -1},
    {RepoTreeModel::ALL, QT_TRANSLATE_NOOP("RepoTreeModel", "All data"), -1},
    {RepoTreeModel::PERSONAL, QT_TRANSLATE_NOOP("RepoTreeModel", "Personal"), -1},
    {RepoTreeModel::SUB_LIBRARIES, QT_TRANSLATE_NOOP("RepoTreeModel", "Sub Libraries"), -1},
    {RepoTreeModel::SHARED, QT_TRANSLATE_NOOP("RepoTreeModel", "Shared"), -1},
    {RepoTreeModel::SHARED_WITH_ALL, QT_TRANSLATE_NOOP("RepoTreeModel", "Shared with all"), -1},
    {RepoTreeModel::GROUP, QT_TRANSLATE_NOOP("RepoTreeModel", "Group"), 0},
    {RepoTreeModel::SYNCED, QT_TRANSLATE_NOOP("RepoTreeModel", "Synced Libraries"), -1},
};

// The order of the top-level rows. A category missing here never enters the model, so
// clearCategories has to delete it and forEachRepoItem does not reach it.
const int kTreeRows[] = {RepoTreeModel::ALL, RepoTreeModel::PERSONAL, RepoTreeModel::GROUP,
                         RepoTreeModel::SHARED};

// The given source is read on the thread as it is; the applet's daemon
// through a connection of the thread's own.
RepoStateThread *readingThread(RepoStateSource *source, QObject *parent)
{
    if (source)
        return new RepoStateThread(source, nullptr, parent);
    std::unique_ptr<RepoStateSource> own = RepoStateSource::ownConnection();
    // Taken before the move: within a single call the order of evaluating arguments is not fixed,
    // and get() might run on an emptied pointer.
    RepoStateSource *reader = own.get();
    return new RepoStateThread(reader, std::move(own), parent);
}

} // namespace

RepoTreeModel::RepoTreeModel(QObject *parent, RepoStateSource *source)
    : QStandardItemModel(parent),
      mSource(source),
      mReads(readingThread(source, this)),
      mRefreshTimer(new QTimer(this)),
      mAnimationTimer(new QTimer(this))
{
    // The categories must exist before the timers and replies can reach the slots, which look them
    // up.
    initialize();
    connect(mReads, &RepoStateThread::replied, this, &RepoTreeModel::applyReply);
    connect(mRefreshTimer, &QTimer::timeout, this, &RepoTreeModel::refreshLocalRepos);
    connect(mAnimationTimer, &QTimer::timeout, this, &RepoTreeModel::updateVariable);
    mRefreshTimer->start(kRefreshMsec);
    mAnimationTimer->start(kAnimationMsec);
}

RepoTreeModel::~RepoTreeModel()
{
    // Deleting it waits for a read under way, so the source is no longer in use when the rest is
    // torn down, and no further reply can arrive.
    delete mReads; // ends the reading thread first
    clearCategories();
}

void RepoTreeModel::setRefreshIntervalForTests(int msec)
{
    // Zero or a negative interval stops the periodic passes; explicit list requests still go out.
    if (msec > 0)
        mRefreshTimer->start(msec);
    else
        mRefreshTimer->stop();
}

// Categories that are rows belong to the model; the others are ours.
void RepoTreeModel::clearCategories()
{
    // The items outside the model go first, while model() still tells the two kinds apart; clear()
    // then deletes the rest. The map is emptied as well, because its pointers would dangle.
    for (RepoCategoryItem *category : std::as_const(mCategories)) {
        if (!category->model())
            delete category;
    }
    mCategories.clear();
    clear();
}

void RepoTreeModel::initialize()
{
    makeCategories();
    appendTreeRows();
}

// Drops every row (a reset of the views) and makes new category items.
void RepoTreeModel::makeCategories()
{
    clearCategories();
    for (const CategorySpec &spec : kCategories)
        mCategories.insert(spec.index,
                           new RepoCategoryItem(spec.index, tr(spec.title), spec.groupId));
    // A rebuild therefore also makes every category visible again and drops the filter text and
    // tool tips.
    for (int key = 0; key < MAX_INDEX; key++)
        mVisible[key] = true;
    mFilterText.clear();
    mToolTips.clear();
}

void RepoTreeModel::appendTreeRows()
{
    for (int index : kTreeRows)
        appendRow(mCategories.value(index));
    // Comes after the rows are appended, since expansion needs rows to act on; without a view
    // there is nothing to expand.
    if (mView)
        mView->applyDefaultExpansion();
}

// Shows the server's list at once with the local records already known, then asks the daemon for
// fresh ones. The order matters: logging and knownLocalRepos() read the old rows that rebuild()
// deletes, and newQuery() has to pick its row ids from the new ones. Raising mListPass makes the
// reply to any earlier list query stale.
void RepoTreeModel::setRepos(const std::vector<ServerRepo> &repos)
{
    mListLastKnown = false;
    logRemovedRows(repos);
    const QHash<QString, bool> readonly = rebuild(repos, knownLocalRepos());
    RepoStateQuery query = newQuery(true);
    query.serverReadonly = readonly;
    query.knownMarks = mReadonlyMarks;
    mListPass = query.pass;
    send(query);
}

// Builds the tree from the daemon's own list, for which there are no rows to show until the reply
// comes. mLocalBuildPass marks that reply for applyLocalBuild; a later setRepos raises mListPass
// above it, and the local build is then dropped.
void RepoTreeModel::setLocalRepos()
{
    const RepoStateQuery query = newQuery(true);
    mListPass = mLocalBuildPass = query.pass;
    send(query);
}

void RepoTreeModel::applyLocalBuild(const RepoStateReply &reply)
{
    // A failed list leaves the present rows alone and only reports the failure.
    if (!reply.listed) {
        emit localReposListed(false);
        return;
    }
    std::vector<ServerRepo> repos;
    for (const LocalRepo &local : std::as_const(reply.repos)) {
        ServerRepo repo;
        repo.id = local.id;
        repo.name = local.name;
        repo.description = local.description;
        repo.encrypted = local.encrypted;
        repo.mtime = local.lastSyncTime;
        repo.type = QStringLiteral("repo");
        repo.owner = mCurrentUser;
        // Full permission makes mergePermissions count the library as writable even when no
        // current user is set.
        repo.permission = QStringLiteral("rw");
        repos.push_back(repo);
    }
    // The records come out of a hash in no fixed order, so without sorting the rows could change
    // places between builds.
    std::sort(repos.begin(), repos.end(), [](const ServerRepo &a, const ServerRepo &b) { return a.name < b.name; });
    rebuild(repos, mergeListed(reply.repos));
    // The new rows on screen get their sync state next.
    mRefreshWanted = true;
    emit localReposListed(true);
}

void RepoTreeModel::setListLastKnown(bool lastKnown)
{
    if (lastKnown == mListLastKnown)
        return;
    mListLastKnown = lastKnown;
    // An empty role list tells views that any data may have changed, so each library row is
    // painted again.
    forEachRepoItem([this](RepoItem *item) {
        const QModelIndex index = indexFromItem(item);
        emit dataChanged(index, index, {});
    });
}

QHash<QString, bool> RepoTreeModel::rebuild(const std::vector<ServerRepo> &repos,
                                            const QHash<QString, LocalRepo> &local)
{
    // Deletes every item, so no RepoItem pointer may be held across a rebuild. The local records
    // are passed in as a separate hash, which survives it.
    makeCategories();
    // The library rows are filled before the categories become rows, so that
    // a long list reaches the views as a reset and four insertions.
    const QMap<QString, bool> writable = mergePermissions(repos);
    fillAllData(repos, writable, local);
    const std::vector<ServerRepo> distinct = distinctRepos(repos, writable);
    fillRecentlyUpdated(distinct, local);
    appendTreeRows();
    // Opens the way for noticeUnlistedRepos: before the first build mListedIds is empty, and every
    // clone task would look unlisted.
    mRebuilt = true;
    mListedIds.clear();
    QHash<QString, bool> readonly;
    for (const ServerRepo &repo : distinct) {
        mListedIds.insert(repo.id);
        readonly.insert(repo.id, repo.readonly);
    }
    emit categoryCountsChanged();
    return readonly;
}

void RepoTreeModel::logRemovedRows(const std::vector<ServerRepo> &repos) const
{
    QMap<QString, QString> types;
    for (const ServerRepo &repo : repos)
        types.insert(repo.id, repo.type);
    // A row counts as removed when its id is gone or when the type last listed for that id
    // differs, so a library that changes type is logged too.
    forEachRepoItem([&](RepoItem *item) {
        const ServerRepo &old = item->repo();
        auto it = types.constFind(old.id);
        if (it != types.constEnd() && *it == old.type)
            return;
        auto *category = categoryItemOf(item->parent());
        qDebug("remove repo %s(%s) from \"%s\"\n", qUtf8Printable(old.name),
               qUtf8Printable(old.id), category ? qUtf8Printable(category->name()) : "");
    });
}

// A library is writable when any of its entries gives "rw"; the owner can
// always write, whatever the entry says.
QMap<QString, bool> RepoTreeModel::mergePermissions(const std::vector<ServerRepo> &repos) const
{
    QMap<QString, bool> writable;
    for (const ServerRepo &repo : repos) {
        // The check for an empty user keeps an entry without an owner from matching when no user
        // is set.
        const bool owner = !mCurrentUser.isEmpty() && repo.owner == mCurrentUser;
        const bool rw = owner || repo.permission == QLatin1String("rw");
        // Entries add up: "r" followed by "rw" gives true, and so does the reverse order.
        writable[repo.id] = writable.value(repo.id, false) || rw;
    }
    return writable;
}

QHash<QString, LocalRepo> RepoTreeModel::knownLocalRepos() const
{
    QHash<QString, LocalRepo> known;
    // Visits the items in the tree only, and skips invalid records so that a lookup miss means not
    // synced.
    forEachRepoItem([&](RepoItem *item) {
        if (item->localRepo().isValid())
            known.insert(item->repo().id, item->localRepo());
    });
    return known;
}

// The list holds no sync task state, so a row keeps the state it showed
// until a pass reads it.
QHash<QString, LocalRepo> RepoTreeModel::mergeListed(QHash<QString, LocalRepo> listed) const
{
    const QHash<QString, LocalRepo> previous = knownLocalRepos();
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        // A library that had no valid record before keeps the listed one as it is.
        auto old = previous.constFind(it.key());
        if (old == previous.constEnd())
            continue;
        it->syncState = old->syncState;
        it->syncStateStr = old->syncStateStr;
        it->syncErrorStr = old->syncErrorStr;
        it->rtState = old->rtState;
        it->transferPercentage = old->transferPercentage;
        it->transferRate = old->transferRate;
        it->hasDataTransfer = old->hasDataTransfer;
    }
    return listed;
}

RepoItem *RepoTreeModel::buildItem(const ServerRepo &repo, const QHash<QString, LocalRepo> &local)
{
    auto it = local.constFind(repo.id);
    // The new item has no owner yet; the caller must append it to a category or delete it.
    return new RepoItem(repo, it == local.constEnd() ? LocalRepo() : *it);
}

void RepoTreeModel::announce(RepoItem *)
{
    emit activeRepoChanged();
}

void RepoTreeModel::fillAllData(const std::vector<ServerRepo> &repos,
                                const QMap<QString, bool> &writable,
                                const QHash<QString, LocalRepo> &local)
{
    RepoCategoryItem *all = mCategories.value(ALL);
    QHash<QString, RepoItem *> rows;
    // Synced libraries are listed when there is no view or when the view has its actions enabled;
    // otherwise All data holds only libraries without a local record.
    const bool listSynced = !mView || mView->actionsEnabled();
    for (ServerRepo repo : repos) {
        repo.readonly = !writable.value(repo.id);
        // A library listed more than once gets one row, which takes the latest entry. Its
        // read-only flag is the merged one, so it does not depend on which entry came last.
        if (RepoItem *row = rows.value(repo.id)) {
            row->setRepo(repo);
            continue;
        }
        RepoItem *item = buildItem(repo, local);
        if (item->localRepo().isValid() && !listSynced) {
            // Not yet in any category, so it must be deleted here.
            delete item;
            continue;
        }
        all->appendRow(item);
        rows.insert(repo.id, item);
        announce(item);
    }
}

// One record per library; a group's entry never replaces an earlier one.
std::vector<ServerRepo> RepoTreeModel::distinctRepos(const std::vector<ServerRepo> &repos,
                                                     const QMap<QString, bool> &writable) const
{
    std::vector<ServerRepo> distinct;
    QHash<QString, size_t> at;
    for (ServerRepo repo : repos) {
        repo.readonly = !writable.value(repo.id);
        auto it = at.constFind(repo.id);
        if (it == at.constEnd()) {
            // Remembers the position in the result, which stays right because nothing is sorted
            // until all entries are in. A group entry followed by a personal one is replaced by
            // it; in the reverse order the personal one stays.
            at.insert(repo.id, distinct.size());
            distinct.push_back(repo);
        } else if (!repo.isGroupRepo()) {
            distinct[*it] = repo;
        }
    }
    // Newest first; the stable sort keeps libraries with equal times in list order, so they do not
    // swap places between builds.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const ServerRepo &a, const ServerRepo &b) { return a.mtime > b.mtime; });
    return distinct;
}

void RepoTreeModel::fillRecentlyUpdated(const std::vector<ServerRepo> &distinct,
                                        const QHash<QString, LocalRepo> &local)
{
    RepoCategoryItem *recent = mCategories.value(RECENTLY_UPDATED);
    const size_t count = std::min<size_t>(distinct.size(), kRecentCount);
    for (size_t i = 0; i < count; i++) {
        // A second item for the same library, separate from the one under All data, because an
        // item can have only one parent. Both have to be updated when the record changes.
        auto *item = buildItem(distinct[i], local);
        recent->appendRow(item);
        announce(item);
    }
}

void RepoTreeModel::forEachRepoItem(const std::function<void(RepoItem *)> &visit) const
{
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        // Descends through categories but not below a library row. The count is read again on each
        // step, yet a visitor must not remove rows, since the rows after it would shift and one
        // would be skipped.
        for (int i = 0; i < parent->rowCount(); i++) {
            QStandardItem *child = parent->child(i);
            if (RepoItem *item = repoItemOf(child))
                visit(item);
            else if (child)
                walk(child);
        }
    };
    walk(invisibleRootItem());
}

bool RepoTreeModel::isExpanded(const RepoItem *item) const
{
    QStandardItem *parent = item->parent();
    // A library row has a category as parent; without one, or without a view, nothing counts as
    // expanded.
    if (!parent || !mView)
        return false;
    const QModelIndex index = indexFromItem(parent);
    return index.isValid() && mView->isCategoryExpanded(index)
           && mView->isRowVisible(indexFromItem(item));
}

QList<RepoItem *> RepoTreeModel::itemsOnScreen() const
{
    QList<RepoItem *> items;
    if (!mView)
        return items;
    // The view may be unable to name its rows, in which case every visible row of an expanded
    // category is taken. An empty answer is a real one and does not lead to that fallback.
    if (const auto rows = mView->rowsOnScreen()) {
        for (const QModelIndex &index : *rows)
            if (RepoItem *item = repoItemOf(itemFromIndex(index)))
                items.append(item);
        return items;
    }
    forEachRepoItem([&](RepoItem *item) {
        if (isExpanded(item))
            items.append(item);
    });
    return items;
}

RepoStateQuery RepoTreeModel::newQuery(bool list)
{
    RepoStateQuery query;
    query.pass = ++mNextPass;
    query.list = list;
    // A closed gate leaves the row ids out, but the query still reads the clone tasks and, if
    // asked, the list.
    if (!mRefreshGate || mRefreshGate()) {
        for (RepoItem *item : itemsOnScreen())
            query.rowIds.append(item->repo().id);
    }
    return query;
}

void RepoTreeModel::send(const RepoStateQuery &query)
{
    // Each query gets one reply, which takes the count down again in applyReply; sending past this
    // method would upset the count.
    mOutstanding++;
    emit mReads->readRequested(query);
}

void RepoTreeModel::refreshLocalRepos()
{
    // A closed gate returns without noting a wanted refresh; the next timer tick asks again.
    if (mRefreshGate && !mRefreshGate())
        return;
    // One pass at a time: a slow daemon gets no queue of passes.
    if (mOutstanding > 0) {
        mRefreshWanted = true;
        return;
    }
    mRefreshWanted = false;
    send(newQuery(false));
}

void RepoTreeModel::applyReply(const RepoStateReply &reply)
{
    // Counted for stale replies too, or refreshes would wait forever for a pass that had already
    // come back.
    mOutstanding = qMax(0, mOutstanding - 1);
    // An older pass landing after a newer one, or a list that a newer one
    // replaces, would take the rows back.
    const bool stale = reply.pass <= mLastApplied || (reply.list && reply.pass < mListPass);
    // If list pass 5 is under way when pass 7 asks for a new list, reply 5 is dropped because
    // mListPass is 7, while a plain row pass 6 is still applied.
    if (!stale) {
        mLastApplied = reply.pass;
        // Every pass asks for the clone tasks, so their success serves as the sign that the daemon
        // answers.
        mDaemonAnswered = reply.haveTasks;
        mEverListed = mEverListed || reply.listed;
        bool changed = false;
        if (reply.pass == mLocalBuildPass)
            applyLocalBuild(reply);
        else if (reply.list)
            changed = applyList(reply);
        // Runs after the list, so a row's own, later read overrides what the list said. After a
        // local build the new rows may have no entry in this reply, and they keep their records
        // until the refresh below.
        applyRows(reply, changed);
        emit localStateApplied();
    }
    // Makes up for a refresh held back while passes were outstanding, once the last one is in.
    if (mRefreshWanted && mOutstanding == 0)
        refreshLocalRepos();
}

void RepoTreeModel::forEachListedItem(const std::function<void(RepoItem *)> &visit) const
{
    forEachRepoItem(visit);
    // Recently Updated holds items of its own that the tree walk cannot reach. The model() check
    // would keep them from being visited twice if that category became a row.
    if (RepoCategoryItem *recent = mCategories.value(RECENTLY_UPDATED); recent && !recent->model()) {
        for (int i = 0; i < recent->rowCount(); i++)
            if (RepoItem *item = repoItemOf(recent->child(i)))
                visit(item);
    }
}

void RepoTreeModel::setItemLocal(RepoItem *item, const LocalRepo &local)
{
    // A library that was newly synced or unsynced may have another mark at the daemon, so
    // forgetting it makes the next list ask again.
    if (local.isValid() != item->localRepo().isValid())
        mReadonlyMarks.remove(item->repo().id);
    item->setLocalRepo(local);
    // Items outside the tree have no valid index to announce; the record is updated all the same.
    if (!item->model())
        return;
    const QModelIndex index = indexFromItem(item);
    emit dataChanged(index, index, {});
    emit repoStatusChanged(index);
}

// The rows take the daemon's list; a failed list keeps every row's record,
// so a restarting daemon does not show every library as not synced.
bool RepoTreeModel::applyList(const RepoStateReply &reply)
{
    if (!reply.listed)
        return false;
    const QHash<QString, LocalRepo> listed = mergeListed(reply.repos);
    const bool listSynced = !mView || mView->actionsEnabled();
    RepoCategoryItem *all = mCategories.value(ALL);
    QList<RepoItem *> leaving;
    bool changed = false;
    forEachListedItem([&](RepoItem *item) {
        // A library missing from the list gets an invalid record, which turns its row into one
        // that is not synced.
        const LocalRepo local = listed.value(item->repo().id);
        if (local.isValid() && !listSynced && item->parent() == all) {
            // Only collected here, because removing a row during the walk would shift the ones
            // still to visit.
            leaving.append(item);
        } else if (!(local == item->localRepo())) {
            setItemLocal(item, local);
            changed = true;
        }
    });
    for (RepoItem *item : std::as_const(leaving))
        all->removeRow(item->row());
    // After the rows: a row that became synced drops its library's old mark.
    mReadonlyMarks = reply.marks;
    return changed || !leaving.isEmpty();
}

// The order is made again only when a row changed: a long list is not
// sorted once a second for nothing.
void RepoTreeModel::applyRows(const RepoStateReply &reply, bool changed)
{
    if (reply.haveTasks && mRebuilt)
        noticeUnlistedRepos(reply.tasks);
    for (RepoItem *item : itemsOnScreen())
        changed = refreshItem(item, reply) || changed;
    emit categoryCountsChanged();
    if (changed)
        emit sortAgain();
}

void RepoTreeModel::noticeUnlistedRepos(const QList<CloneTask> &tasks)
{
    for (const CloneTask &task : tasks) {
        if (task.repoId.isEmpty() || mListedIds.contains(task.repoId) || mReportedUnlisted.contains(task.repoId))
            continue;
        // Ended tasks are passed over without being noted, so a new download of the same library
        // is still reported. The ids noted below limit the signal to once per library.
        if (task.state == QLatin1String("canceled") || task.state == QLatin1String("error"))
            continue;
        mReportedUnlisted.insert(task.repoId);
        emit unlistedRepoSeen(task.repoId);
    }
}

bool RepoTreeModel::refreshItem(RepoItem *item, const RepoStateReply &reply)
{
    // Set by markSyncInitializing. One pass is passed over so that a reply does not at once
    // replace the text shown for the sync just asked for; the next pass updates the row as usual.
    if (item->isSyncNowPending()) {
        item->setSyncNowPending(false);
        return false;
    }
    bool changed = false;
    // A failed read (no entry) keeps what the row showed: the daemon may be
    // restarting.
    const auto read = reply.rows.constFind(item->repo().id);
    if (read != reply.rows.constEnd() && !(*read == item->localRepo())) {
        setItemLocal(item, *read);
        changed = true;
    }
    // Without the task list the clone task the row shows stays.
    const CloneTask kept = item->cloneTask();
    // Cleared first, so a task missing from the list is dropped and a synced library holds none.
    item->setCloneTask(CloneTask());
    if (item->localRepo().isValid())
        return changed;
    const QModelIndex index = indexFromItem(item);
    // Without a task list the loop runs over the kept task alone and puts it back, so the
    // comparison at the end reports no change. If several tasks name the library, the last one
    // stays.
    for (const CloneTask &task : reply.haveTasks ? reply.tasks : QList<CloneTask>{kept}) {
        if (task.repoId != item->repo().id)
            continue;
        item->setCloneTask(task);
        emit dataChanged(index, index, {});
        emit repoStatusChanged(index);
    }
    return changed || !(item->cloneTask() == kept);
}

void RepoTreeModel::markSyncInitializing(const QString &repoId)
{
    forEachRepoItem([&](RepoItem *item) {
        LocalRepo local = item->localRepo();
        if (!local.isValid() || local.id != repoId)
            return;
        // Shows the sync as running before the daemon reports it. The record is a copy, so it has
        // to be set back on the item.
        local.syncState = LocalRepo::SYNC_STATE_ING;
        local.syncStateStr = tr("sync initializing");
        item->setLocalRepo(local);
        item->setSyncNowPending(true);
    });
    emit categoryCountsChanged();
}

void RepoTreeModel::updateVariable()
{
    // Wraps to 0 after the last step, so the value stays below kAnimationSteps.
    mAnimationStep = (mAnimationStep + 1) % kAnimationSteps;
    const int rows = rowCount();
    // Covers the top-level rows only; an empty model would give an invalid last index, hence the
    // check.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0), {});
}

void RepoTreeModel::setFilterText(const QString &text)
{
    mFilterText = text;
    const QRegularExpression expression = repoFilterExpression(text);
    for (int row = 0; row < rowCount(); row++) {
        RepoCategoryItem *category = categoryItemOf(item(row));
        // Group categories keep their own count and are not matched here. Rows are not hidden
        // either: this only counts the names that match.
        if (!category || category->isGroupCategory())
            continue;
        int matched = 0;
        for (int i = 0; i < category->rowCount(); i++) {
            if (auto *repo = repoItemOf(category->child(i)); repo && repo->repo().name.contains(expression))
                matched++;
        }
        category->setMatchedRepos(matched);
    }
    emit categoryCountsChanged();
}

bool &RepoTreeModel::categoryVisible(int key)
{
    // An absent key has to be inserted as true, because operator[] alone would create it as false.
    // The reference lets the caller change the flag in place.
    if (!mVisible.contains(key))
        mVisible.insert(key, true);
    return mVisible[key];
}

QString RepoTreeModel::categoryCountText(int categoryIndex) const
{
    // Looks through top-level rows only, so a category that is not in the tree gives an empty
    // text.
    for (int row = 0; row < rowCount(); row++) {
        RepoCategoryItem *category = categoryItemOf(item(row));
        if (!category || category->categoryIndex() != categoryIndex)
            continue;
        int synced = 0;
        for (int i = 0; i < category->rowCount(); i++) {
            QStandardItem *child = category->child(i);
            if (auto *repo = repoItemOf(child)) {
                synced += repo->localRepo().isValid() ? 1 : 0;
                continue;
            }
            // A child that is no library row is taken as a group whose own children are the
            // libraries, one level down.
            for (int j = 0; child && j < child->rowCount(); j++) {
                auto *grand = repoItemOf(child->child(j));
                synced += grand && grand->localRepo().isValid() ? 1 : 0;
            }
        }
        // Two synced libraries and a matched count of 5 give "2/5".
        return QStringLiteral("%1/%2").arg(synced).arg(category->matchedRepoCount());
    }
    return QString();
}

QVariant RepoTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::ToolTipRole)
        return mToolTips.contains(index.row()) ? QVariant(mToolTips.value(index.row())) : QVariant();
    // The step belongs to the model, not to an item, so every valid index gives the same value and
    // advancing the animation writes to no item.
    if (role == RepoSyncAnimationRole)
        return mAnimationStep;
    return QStandardItemModel::data(index, role);
}
