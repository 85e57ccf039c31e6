// The library tree reads the daemon on a thread of its own: no daemon call
// on the GUI thread for the first build, a refresh pass (asked for or from
// the timer) or the local list; a reply older than one applied is dropped;
// the tab's first build of a long list shows every library with its state;
// a file dropped on a library goes by what the tree last read, never by a
// call of its own.
#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/repos/repo-drop.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/window-services.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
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
    void dropGoesByTheTreesReads_data();
    void dropGoesByTheTreesReads();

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
    ReposTab tab(mEnv.windows(), nullptr, nullptr, &daemon);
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

void TestRepoReads::dropGoesByTheTreesReads_data()
{
    QTest::addColumn<bool>("daemonAway");
    QTest::newRow("daemon answers: copied into the folder") << false;
    QTest::newRow("daemon away: neither copied nor uploaded") << true;
}

void TestRepoReads::dropGoesByTheTreesReads()
{
    QFETCH(bool, daemonAway);
    QTemporaryDir dir;
    const QString worktree = dir.filePath("Notes");
    QVERIFY(QDir().mkpath(worktree));
    const QString file = dir.filePath("plan.txt");
    QFile source(file);
    QVERIFY(source.open(QIODevice::WriteOnly) && source.write("plan") == 4);
    source.close();
    FakeRepoState daemon;
    daemon.sync("notes").worktree = worktree;
    RecordingPrompts prompts;
    ScopedUserPrompts inUse(prompts);
    WindowServices services = mEnv.windows();
    services.prompts = nullptr;  // the recording ones
    ReposTab tab(services, nullptr, nullptr, &daemon);
    tab.resize(420, 600);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.refreshRepos({serverRepo("notes", "Notes")});
    QVERIFY(settled(*tab.model()));
    if (daemonAway) {
        daemon.edit([&] { daemon.failing = true; });
        tab.model()->refreshLocalRepos();
        QVERIFY(settled(*tab.model()));
    }

    RepoTreeView *view = tab.treeView();
    const QModelIndex row = view->model()->index(0, 0, view->model()->index(0, 0));
    QVERIFY(repoItemOf(view->getRepoItem(row)));
    QSignalSpy copied(view->drop(), &RepoDrop::copyFinished);
    // What the view's drop handler does with the row under the drop (an
    // application hands drops on only while a drag is under way).
    view->dropFileOn(row, file);
    const QString copy = QDir(worktree).filePath("plan.txt");
    if (daemonAway) {
        QCOMPARE(prompts.texts("warning"), QStringList{"The sync service is not answering. Please try again."});
        QTest::qWait(100);
        QVERIFY(copied.isEmpty() && !QFile::exists(copy));
    } else {
        QVERIFY2(copied.wait(5000), qPrintable(prompts.lines().join("; ")));
        QCOMPARE(copied.first().at(0).toString(), copy);
        QCOMPARE(copied.first().at(1).toString(), QString());
        QVERIFY(prompts.lines().isEmpty());
    }
    QCOMPARE(int(daemon.guiThreadCalls), 0);
}

ZELVORA_TEST_MAIN(TestRepoReads)
#include "tst_repo_reads.moc"
