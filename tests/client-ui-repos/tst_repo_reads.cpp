// The library tree reads the daemon on a thread of its own: no daemon call
// on the GUI thread for the first build, a refresh pass (asked for or from
// the timer) or the local list; a reply older than one applied is dropped;
// the tab's first build of a long list shows every library with its state.
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repos-tab.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"
#include "ui-test-env.h"

namespace {

class ReadsView : public RepoTreeViewLink
{
public:
    bool isCategoryExpanded(const QModelIndex &) const override { return true; }
    bool actionsEnabled() const override { return true; }
    void applyDefaultExpansion() override {}
};

RepoItem *rowOf(const RepoTreeModel &model, const QString &id)
{
    RepoItem *found = nullptr;
    model.forEachRepoItem([&](RepoItem *item) {
        if (!found && item->repo().id == id)
            found = item;
    });
    return found;
}

} // namespace

class TestRepoReads : public QObject
{
    Q_OBJECT

private slots:
    void noDaemonCallOnTheGuiThread_data();
    void noDaemonCallOnTheGuiThread();
    void olderPassIsDropped();
    void replacedListIsDropped();
    void firstBuildShowsEveryLibrary();

private:
    UiTestEnv mEnv;
};

void TestRepoReads::noDaemonCallOnTheGuiThread_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("first build") << "build";
    QTest::newRow("refresh pass") << "refresh";
    QTest::newRow("timer pass") << "timer";
    QTest::newRow("local list") << "local";
}

void TestRepoReads::noDaemonCallOnTheGuiThread()
{
    QFETCH(QString, entry);
    FakeRepoState daemon;
    daemon.sync("a");
    daemon.sync("b", LocalRepo::SYNC_STATE_ING).syncStateStr = "uploading";
    daemon.properties["a/is-readonly"] = "false";
    ReadsView view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    const std::vector<ServerRepo> repos = {serverRepo("a", "A", 1, "r"), serverRepo("b", "B", 2),
                                           serverRepo("c", "C", 3)};
    if (entry != "local") {
        model.setRepos(repos);
        QVERIFY(settled(model));
    }
    if (entry == "build") {
        // The read-only mark was read and written too, off the GUI thread.
        QCOMPARE(daemon.properties.value("a/is-readonly"), QString("true"));
    } else if (entry == "refresh") {
        daemon.repos["b"].syncState = LocalRepo::SYNC_STATE_DONE;
        model.refreshLocalRepos();
        QVERIFY(settled(model));
        QCOMPARE(rowOf(model, "b")->localRepo().syncState, int(LocalRepo::SYNC_STATE_DONE));
    } else if (entry == "timer") {
        const int before = daemon.calls;
        QTRY_VERIFY_WITH_TIMEOUT(daemon.calls > before, 3 * RepoTreeModel::kRefreshMsec);
        QVERIFY(settled(model));
    } else {
        QSignalSpy listed(&model, &RepoTreeModel::localReposListed);
        model.setLocalRepos();
        QVERIFY(!model.hasRepos()); // nothing waited for the daemon
        QVERIFY(listed.wait());
        QCOMPARE(listed.at(0).at(0).toBool(), true);
        QVERIFY(settled(model));
    }
    QVERIFY(rowOf(model, "a")->localRepo().isValid());
    QCOMPARE(rowOf(model, "b")->localRepo().syncStateStr.isEmpty(), false);
    QVERIFY(daemon.calls > 0);
    QCOMPARE(int(daemon.guiThreadCalls), 0);
}

// The reading thread answers in order; a reply that lands after a newer
// one (a slower reader) must not take the rows back. Handed in directly.
void TestRepoReads::olderPassIsDropped()
{
    FakeRepoState daemon;
    daemon.sync("a", LocalRepo::SYNC_STATE_ING);
    ReadsView view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    model.setRepos({serverRepo("a", "A"), serverRepo("b", "B")});
    QVERIFY(settled(model));
    RepoStateQuery query;
    query.rowIds = {"a", "b"};
    query.pass = 1000;
    const RepoStateReply older = RepoStateReader::readNow(&daemon, query);
    daemon.repos["a"].syncState = LocalRepo::SYNC_STATE_DONE;
    daemon.sync("b");
    query.pass = 1001;
    const RepoStateReply newer = RepoStateReader::readNow(&daemon, query);

    QSignalSpy applied(&model, &RepoTreeModel::localStateApplied);
    model.applyReply(newer);
    model.applyReply(older);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(rowOf(model, "a")->localRepo().syncState, int(LocalRepo::SYNC_STATE_DONE));
    QVERIFY(rowOf(model, "b")->localRepo().isValid());
}

// Two server lists in a row: the daemon's answer to the first lands while
// the second's is out, and is dropped.
void TestRepoReads::replacedListIsDropped()
{
    FakeRepoState daemon;
    daemon.sync("b");
    QSemaphore gate;
    daemon.listGate = &gate;
    ReadsView view;
    RepoTreeModel model(nullptr, &daemon);
    model.setTreeView(&view);
    QSignalSpy applied(&model, &RepoTreeModel::localStateApplied);
    model.setRepos({serverRepo("a", "A")});
    model.setRepos({serverRepo("a", "A"), serverRepo("b", "B")});
    gate.release();
    QTRY_COMPARE(int(daemon.listCalls), 2); // the first reply is on its way
    QTest::qWait(20);
    QVERIFY(model.isReading());
    QCOMPARE(applied.count(), 0);
    QVERIFY(!rowOf(model, "b")->localRepo().isValid());
    gate.release();
    QVERIFY(settled(model));
    QVERIFY(applied.count() >= 1);
    QVERIFY(rowOf(model, "b")->localRepo().isValid());
}

void TestRepoReads::firstBuildShowsEveryLibrary()
{
    FakeRepoState daemon;
    std::vector<ServerRepo> repos;
    for (int i = 0; i < 1000; i++) {
        const QString id = QString("r%1").arg(i, 4, 10, QChar('0'));
        repos.push_back(serverRepo(id, "Library " + id, 1700000000 + i));
        if (i % 5 == 0)
            daemon.sync(id);
    }
    ReposTab tab(nullptr, nullptr, &daemon);
    tab.resize(420, 760);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.refreshRepos(repos);
    QVERIFY(settled(*tab.model()));
    QCOMPARE(tab.stack()->currentIndex(), int(ReposTab::PageRepos));
    RepoCategoryItem *all = tab.model()->category(RepoTreeModel::ALL);
    QCOMPARE(all->rowCount(), 1000);
    int synced = 0;
    for (int i = 0; i < all->rowCount(); i++)
        synced += repoItemOf(all->child(i))->localRepo().isValid() ? 1 : 0;
    QCOMPARE(synced, 200);
    QCOMPARE(tab.model()->categoryCountText(RepoTreeModel::ALL), QString("200/1000"));
    const QModelIndex allRows = tab.proxy()->index(0, 0);
    QCOMPARE(tab.proxy()->rowCount(allRows), 1000);
    QCOMPARE(int(daemon.guiThreadCalls), 0);
}

ZELVORA_TEST_MAIN(TestRepoReads)
#include "tst_repo_reads.moc"
