// The library tree model and its sort and filter proxy over a fake daemon:
// rebuilds from the server's list, refresh passes, filter counts, order.
#include <QSignalSpy>
#include <QTest>

#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-tree-model.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"

namespace {

// Answers what the model asks of its view. The two flags are public so that a test can change them
// between passes: a category reported as collapsed is skipped by a refresh, and actions turned off
// change which libraries the rebuild lists.
class AllExpanded : public RepoTreeViewLink
{
public:
    bool actions = true;
    bool expanded = true;
    bool isCategoryExpanded(const QModelIndex &) const override { return expanded; }
    bool actionsEnabled() const override { return actions; }
    void applyDefaultExpansion() override {}
};

// Searches the ALL category only, since a library can also have a row under another category.
// Returns null when the library has no row there, so callers may chain on the result only for ids
// they expect to be listed.
RepoItem *allDataRow(RepoTreeModel &model, const QString &id)
{
    RepoCategoryItem *all = model.category(RepoTreeModel::ALL);
    for (int i = 0; i < all->rowCount(); i++) {
        auto *item = repoItemOf(all->child(i));
        if (item && item->repo().id == id)
            return item;
    }
    return nullptr;
}

// Gives the names in the order the proxy shows them. It takes the proxy's first top-level row to
// be the ALL category, which holds as long as that category is visible.
QStringList proxyNames(const RepoFilterProxyModel &proxy)
{
    QStringList names;
    const QModelIndex all = proxy.index(0, 0);
    for (int i = 0; i < proxy.rowCount(all); i++)
        names << proxy.index(i, 0, all).data().toString();
    return names;
}

} // namespace

class TestRepoTree : public QObject
{
    Q_OBJECT

private slots:
    void emptyListLeavesFourEmptyCategories();
    void rebuildMergesEntriesAndPermissions();
    void recentlyUpdatedHoldsTheTenNewest();
    void syncedLibrariesLeftOutWhenActionsOff();
    void readonlyMarkFollowsTheServer();
    void refreshUpdatesChangedRowsOnly();
    void failedReadsKeepTheRowsState();
    void collapsedCategoryIsNotRefreshed();
    void syncInitializingLastsOnePass();
    void cloneTaskAttachesToUnsyncedRow();
    void animationCounterWraps();
    void filterCounts_data();
    void filterCounts();
    void proxyOrdersByStatusThenMode();
    void proxyCategoriesAndFlags();
};

void TestRepoTree::emptyListLeavesFourEmptyCategories()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({});
    // The daemon is read on another thread, so rows and counts are checked only after the model
    // has settled; the other tests wait in the same way after each list or refresh.
    QVERIFY(settled(model));
    QCOMPARE(model.rowCount(), 4);
    for (int index : {RepoTreeModel::ALL, RepoTreeModel::PERSONAL, RepoTreeModel::GROUP,
                      RepoTreeModel::SHARED})
        QCOMPARE(model.categoryCountText(index), QString("0/0"));
    // These two categories have no count, so their text is empty and not "0/0".
    QCOMPARE(model.categoryCountText(RepoTreeModel::RECENTLY_UPDATED), QString());
    QCOMPARE(model.categoryCountText(RepoTreeModel::SYNCED), QString());
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
}

void TestRepoTree::rebuildMergesEntriesAndPermissions()
{
    FakeRepoState daemon;
    daemon.sync("b");
    RepoTreeModel model(nullptr, &daemon);
    // Set before the list, because the rebuild needs the user to see that "c" is the user's own
    // library and so writable despite its "r".
    model.setCurrentUser("me@example.com");
    // "a" listed twice, read-only once: writable. "c" owned by the user but
    // listed "r": writable. "d" read-only everywhere.
    model.setRepos({serverRepo("a", "A", 1, "r", "srepo"), serverRepo("b", "B", 2),
                    serverRepo("a", "A2", 3, "rw", "grepo"),
                    serverRepo("c", "C", 4, "r", "repo", "me@example.com"),
                    serverRepo("d", "D", 5, "r", "srepo")});
    QVERIFY(settled(model));
    QCOMPARE(model.category(RepoTreeModel::ALL)->rowCount(), 4);
    // The five entries make four rows: the two for "a" are merged, and the row carries the name
    // from the second one.
    QCOMPARE(allDataRow(model, "a")->repo().name, QString("A2"));
    QVERIFY(!allDataRow(model, "a")->repo().readonly);
    QVERIFY(!allDataRow(model, "c")->repo().readonly);
    QVERIFY(allDataRow(model, "d")->repo().readonly);
    QVERIFY(allDataRow(model, "b")->localRepo().isValid());
    QVERIFY(!allDataRow(model, "a")->localRepo().isValid());
    // Synced libraries over all libraries: only "b" is known to the daemon.
    QCOMPARE(model.categoryCountText(RepoTreeModel::ALL), QString("1/4"));
}

void TestRepoTree::recentlyUpdatedHoldsTheTenNewest()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    // The second, shorter list goes into the same model, so rows left over from the first would
    // push the count above 4.
    for (int count : {25, 4}) {
        std::vector<ServerRepo> repos;
        // Neither 25 nor 4 shares a factor with 7, so (i * 7) % count gives each time from 0 to
        // count - 1 exactly once, but out of order: 0, 7, 14, 21, 3 and so on for 25. The rows
        // must therefore be sorted, not just cut off after ten.
        for (int i = 0; i < count; i++)
            repos.push_back(serverRepo(QString::number(i), QString("L%1").arg(i), (i * 7) % count));
        model.setRepos(repos);
        QVERIFY(settled(model));
        RepoCategoryItem *recent = model.category(RepoTreeModel::RECENTLY_UPDATED);
        QCOMPARE(recent->rowCount(), qMin(count, 10));
        // One above the highest time in the list, so the first row always passes the order check.
        qint64 previous = count;
        for (int i = 0; i < recent->rowCount(); i++) {
            const qint64 mtime = repoItemOf(recent->child(i))->repo().mtime;
            QVERIFY(mtime <= previous);
            // For 25 libraries the ten newest have the times 15 to 24, so 15 is the lowest
            // allowed. For 4 the bound is negative and each row passes.
            QVERIFY(mtime >= count - 10);
            previous = mtime;
        }
    }
}

void TestRepoTree::syncedLibrariesLeftOutWhenActionsOff()
{
    FakeRepoState daemon;
    daemon.sync("s");
    AllExpanded view;
    // Must be set before the list arrives, since it is the rebuild that leaves synced libraries
    // out of ALL. "s" is dropped there but still counts among the recently updated ones.
    view.actions = false;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("s", "S", 9), serverRepo("n", "N", 1)});
    QVERIFY(settled(model));
    QCOMPARE(model.category(RepoTreeModel::ALL)->rowCount(), 1);
    QVERIFY(allDataRow(model, "n"));
    QCOMPARE(model.category(RepoTreeModel::RECENTLY_UPDATED)->rowCount(), 2);
}

void TestRepoTree::readonlyMarkFollowsTheServer()
{
    FakeRepoState daemon;
    daemon.sync("s");
    daemon.sync("t");
    // Both marks start as "false", so the "true" for "s" below can only have been written by the
    // model, while "t" is already right for a writable library.
    daemon.properties["s/is-readonly"] = "false";
    daemon.properties["t/is-readonly"] = "false";
    RepoTreeModel model(nullptr, &daemon);
    model.setRefreshIntervalForTests(0); // the calls counted are this test's
    const std::vector<ServerRepo> repos = {serverRepo("s", "S", 1, "r"), serverRepo("t", "T", 2, "rw"),
                                           serverRepo("n", "N", 3, "r")};
    model.setRepos(repos);
    QVERIFY(settled(model));
    QCOMPARE(daemon.properties.value("s/is-readonly"), QString("true"));
    QCOMPARE(daemon.properties.value("t/is-readonly"), QString("false"));
    // The daemon does not have "n", so no mark is written for it although the server lists it as
    // read-only.
    QVERIFY(!daemon.properties.contains("n/is-readonly"));
    // The marks are known now: the next list asks about none of them.
    daemon.calls = 0;
    model.setRepos(repos);
    QVERIFY(settled(model));
    QCOMPARE(int(daemon.calls), 2); // the list and the clone tasks
}

void TestRepoTree::refreshUpdatesChangedRowsOnly()
{
    FakeRepoState daemon;
    daemon.sync("a");
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A"), serverRepo("b", "B")});
    QVERIFY(settled(model));
    QSignalSpy changed(&model, &RepoTreeModel::repoStatusChanged);
    QSignalSpy sortAgain(&model, &RepoTreeModel::sortAgain);
    // Nothing has changed at the daemon, so this pass must stay silent: a signal here would mean
    // repaints and sorting on each pass.
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(sortAgain.count(), 0); // nothing moved

    // Two rows change in one pass, "a" by its state and "b" by becoming synced. Each is reported
    // once, but the request to sort again comes once for the whole pass.
    daemon.repos["a"].syncState = LocalRepo::SYNC_STATE_ING;
    daemon.sync("b");
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(sortAgain.count(), 1);
    QCOMPARE(allDataRow(model, "a")->localRepo().syncState, int(LocalRepo::SYNC_STATE_ING));
    QCOMPARE(model.categoryCountText(RepoTreeModel::ALL), QString("2/2"));

    // The daemon answers and no longer knows "b", so the row loses its local state. A failed read,
    // tested next, must not have this effect.
    daemon.repos.remove("b");
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(!allDataRow(model, "b")->localRepo().isValid());
}

void TestRepoTree::failedReadsKeepTheRowsState()
{
    FakeRepoState daemon;
    daemon.sync("a");
    CloneTask task;
    task.repoId = "b";
    task.state = "fetch";
    daemon.tasks = {task};
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A"), serverRepo("b", "B")});
    QVERIFY(settled(model));
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(allDataRow(model, "b")->cloneTask().isValid());

    // From here on the reads fail. A failure is not the same as an answer of "no such library" or
    // "no tasks", so "a" keeps its local state and "b" its download, which still blocks a new
    // sync.
    daemon.failing = true;
    QSignalSpy changed(&model, &RepoTreeModel::repoStatusChanged);
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(allDataRow(model, "a")->localRepo().isValid());
    QCOMPARE(allDataRow(model, "b")->cloneTask().state, QString("fetch"));
    QVERIFY(!allDataRow(model, "b")->canSync());
}

void TestRepoTree::collapsedCategoryIsNotRefreshed()
{
    FakeRepoState daemon;
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setRefreshIntervalForTests(0); // the calls counted are this test's passes
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A")});
    QVERIFY(settled(model));
    // Collapsed only after the first build, so the row exists and what is tested is the refresh
    // alone. The daemon then gains "a", which the row must not show until the category is expanded
    // again.
    view.expanded = false;
    daemon.sync("a");
    daemon.calls = 0;
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(!allDataRow(model, "a")->localRepo().isValid());
    QCOMPARE(daemon.calls, 1); // the clone tasks only
    view.expanded = true;
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(allDataRow(model, "a")->localRepo().isValid());
}

void TestRepoTree::syncInitializingLastsOnePass()
{
    FakeRepoState daemon;
    daemon.sync("a");
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A")});
    QVERIFY(settled(model));
    // The daemon reports "a" as done throughout. The mark covers that for the next pass only,
    // showing a running sync in its place, and the pass after it goes back to the daemon's state.
    model.markSyncInitializing("a");
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QCOMPARE(allDataRow(model, "a")->localRepo().syncStateStr, QString("sync initializing"));
    QCOMPARE(allDataRow(model, "a")->localRepo().syncState, int(LocalRepo::SYNC_STATE_ING));
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QCOMPARE(allDataRow(model, "a")->localRepo().syncState, int(LocalRepo::SYNC_STATE_DONE));
}

void TestRepoTree::cloneTaskAttachesToUnsyncedRow()
{
    FakeRepoState daemon;
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A"), serverRepo("b", "B")});
    QVERIFY(settled(model));
    QVERIFY(allDataRow(model, "a")->canSync());
    // Only a download still running keeps the library from being synced; one that failed, finished
    // or was canceled leaves its task on the row but allows a new try.
    const struct {
        const char *state;
        bool canSync;
    } cases[] = {{"fetch", false}, {"error", true}, {"done", true}, {"canceled", true}};
    for (const auto &c : cases) {
        CloneTask task;
        task.repoId = "a";
        task.state = c.state;
        daemon.tasks = {task};
        model.refreshLocalRepos();
        QVERIFY(settled(model));
        QCOMPARE(allDataRow(model, "a")->cloneTask().state, QString(c.state));
        QCOMPARE(allDataRow(model, "a")->canSync(), c.canSync);
        // Tasks are matched by library id, so the other row must stay without one.
        QVERIFY(!allDataRow(model, "b")->cloneTask().isValid());
    }
    // An empty task list that was read successfully clears the task from the row, unlike a failed
    // read, which keeps it.
    daemon.tasks.clear();
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(!allDataRow(model, "a")->cloneTask().isValid());
}

void TestRepoTree::animationCounterWraps()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    QSignalSpy repaint(&model, &QAbstractItemModel::dataChanged);
    // Starts at 1 and so makes one call fewer than kAnimationSteps, which leaves the counter on
    // its last value, 199. The next call takes it back to 0.
    for (int i = 1; i < RepoTreeModel::kAnimationSteps; i++)
        model.updateVariable();
    QCOMPARE(model.data(model.index(0, 0), RepoSyncAnimationRole).toInt(), 199);
    model.updateVariable();
    QCOMPARE(model.animationStep(), 0);
    // Each step, the wrapping one included, announces exactly one data change.
    QCOMPARE(repaint.count(), RepoTreeModel::kAnimationSteps);
}

void TestRepoTree::filterCounts_data()
{
    QTest::addColumn<QString>("text");
    // Written as in the category title, synced over matching. The daemon has no libraries in this
    // test, so the first number is 0 in each row and only the second one varies.
    QTest::addColumn<QString>("count");
    // Names: "Photos 2024", "photo backup", "c++ notes", "Notes (old)", "cpp".
    QTest::newRow("empty") << QString("") << QString("0/5");
    QTest::newRow("case-insensitive") << QString("PHOTO") << QString("0/2");
    // Words may have other text between them but must come in the order typed: "Photos 2024"
    // matches, "photo backup" has no 2024, and the reversed words in the next row find nothing.
    QTest::newRow("words in order") << QString("photo 2024") << QString("0/1");
    QTest::newRow("words out of order") << QString("2024 photo") << QString("0/0");
    QTest::newRow("plus is literal") << QString("c++") << QString("0/1");
    QTest::newRow("parenthesis is literal") << QString("(") << QString("0/1");
    // As a pattern character the dot would match all five names; taken literally it matches none.
    QTest::newRow("dot is literal") << QString(".") << QString("0/0");
    // Outer spaces are ignored and inner runs only separate words, so this finds "Notes (old)"
    // across the parenthesis, while "c++ notes" lacks the second word.
    QTest::newRow("extra spaces") << QString("  notes   old ") << QString("0/1");
}

void TestRepoTree::filterCounts()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({serverRepo("1", "Photos 2024"), serverRepo("2", "photo backup"),
                    serverRepo("3", "c++ notes"), serverRepo("4", "Notes (old)"),
                    serverRepo("5", "cpp")});
    QVERIFY(settled(model));
    // The model gets the text as typed and has to cope with the outer spaces itself, whereas the
    // proxy below is given the trimmed form.
    model.setFilterText(text);
    QCOMPARE(model.categoryCountText(RepoTreeModel::ALL), count);

    RepoFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterText(text.trimmed());
    // The part after the slash, so "0/2" gives 2. The proxy must show as many rows as the model
    // counts, or the title would disagree with the list under it.
    const int expected = count.section('/', 1).toInt();
    QCOMPARE(proxy.rowCount(proxy.index(0, 0)), expected);
}

void TestRepoTree::proxyOrdersByStatusThenMode()
{
    FakeRepoState daemon;
    // One library for each status. Names and times are picked to work against the status order:
    // "Zsynced" has to come before "b paused" in each mode, even when sorted by descending time,
    // where 1 would otherwise follow 3.
    daemon.sync("synced", LocalRepo::SYNC_STATE_DONE);
    daemon.sync("syncing", LocalRepo::SYNC_STATE_ING).syncStateStr = "uploading";
    daemon.sync("paused", LocalRepo::SYNC_STATE_DISABLED);
    daemon.sync("broken", LocalRepo::SYNC_STATE_ERROR).syncErrorStr = "Permission denied";
    CloneTask failed;
    failed.repoId = "failed";
    failed.state = "error";
    failed.errorStr = "Server error";
    // A finished task does not lift its library: "Done lib" is ranked together with "a server",
    // which has no task at all.
    CloneTask done;
    done.repoId = "done";
    done.state = "done";
    done.stateStr = "Done";
    daemon.tasks = {failed, done};
    AllExpanded view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("server", "a server", 5), serverRepo("synced", "Zsynced", 1),
                    serverRepo("syncing", "y syncing", 2), serverRepo("paused", "b paused", 3),
                    serverRepo("broken", "x broken", 4), serverRepo("failed", "w failed", 6),
                    serverRepo("done", "Done lib", 7)});
    QVERIFY(settled(model));
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    RepoFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);

    // Libraries that are syncing or have an error come first in each mode. They are compared as a
    // set because their order among themselves is not fixed here.
    const QSet<QString> reporting = {"y syncing", "x broken", "w failed"};
    const struct {
        int mode;
        // The rows after the first three. Only the last two move with the mode: by name the
        // capital D sorts before the small a, and by time 5 comes before 7, each pair reversed in
        // the descending mode.
        QStringList tail;
    } cases[] = {
        {RepoFilterProxyModel::SORT_NAME_ASC, {"Zsynced", "b paused", "Done lib", "a server"}},
        {RepoFilterProxyModel::SORT_NAME_DESC, {"Zsynced", "b paused", "a server", "Done lib"}},
        {RepoFilterProxyModel::SORT_MTIME_ASC, {"Zsynced", "b paused", "a server", "Done lib"}},
        {RepoFilterProxyModel::SORT_MTIME_DESC, {"Zsynced", "b paused", "Done lib", "a server"}},
    };
    for (const auto &c : cases) {
        proxy.setSortMode(c.mode);
        proxy.invalidate();
        // Always ascending, because the direction is part of the sort mode; the status order must
        // not turn around with it.
        proxy.sort(0, Qt::AscendingOrder);
        const QStringList names = proxyNames(proxy);
        QCOMPARE(QSet<QString>(names.begin(), names.begin() + 3), reporting);
        QCOMPARE(names.mid(3), c.tail);
    }
}

void TestRepoTree::proxyCategoriesAndFlags()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({serverRepo("a", "alpha"), serverRepo("b", "beta")});
    QVERIFY(settled(model));
    RepoFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);
    proxy.sort(0, Qt::AscendingOrder);
    // Reads the proxy anew on each call, so it can be used both before and after a category is
    // hidden.
    auto titles = [&] {
        QStringList out;
        for (int i = 0; i < proxy.rowCount(); i++)
            out << proxy.index(i, 0).data().toString();
        return out;
    };
    QCOMPARE(titles(), QStringList({"All data", "Personal", "Group", "Shared"}));

    // categoryVisible() hands out a reference, so this writes the model's own flag. The proxy is
    // then invalidated to make it filter its rows again.
    model.categoryVisible(RepoTreeModel::PERSONAL) = false;
    proxy.invalidate();
    QCOMPARE(titles(), QStringList({"All data", "Group", "Shared"}));

    // Goes through the categories still visible and the libraries below them: neither kind of row
    // may be edited in place.
    for (int row = 0; row < proxy.rowCount(); row++) {
        QVERIFY(!(proxy.flags(proxy.index(row, 0)) & Qt::ItemIsEditable));
        const QModelIndex parent = proxy.index(row, 0);
        for (int i = 0; i < proxy.rowCount(parent); i++)
            QVERIFY(!(proxy.flags(proxy.index(i, 0, parent)) & Qt::ItemIsEditable));
    }
}

ZELVORA_TEST_MAIN(TestRepoTree)
#include "tst_repo_tree.moc"
