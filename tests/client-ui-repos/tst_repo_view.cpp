// The library tree view: the context menu offered per library, and actions
// that name the library whose menu was used, whatever another view selected,
// and the refresh pass that reads only the rows on screen; selecting a row
// reads nothing on the GUI thread, its actions following the tree's reads;
// what the user is told when no file manager opens a library's folder.
#include <QSignalSpy>
#include <QTest>

#include "client/services/service-hooks.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/repo-actions.h"
#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-tree-view.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-desktop.h"
#include "tests/support/recording-prompts.h"
#include "ui-test-env.h"

Q_DECLARE_METATYPE(RepoAction)

namespace {

// A model, its proxy and one view, as the tab builds them.
struct Tree {
    // The model is borrowed and must outlive the tree, so the tests declare it first. Expansion
    // here acts on the rows present now: a test that fills the model afterwards has to call
    // applyDefaultExpansion() again.
    Tree(RepoTreeModel *model, const WindowServices &services) : view(services)
    {
        proxy.setSourceModel(model);
        proxy.setDynamicSortFilter(true);
        view.setModel(&proxy);
        view.setItemDelegate(new RepoItemDelegate(services.settings, &view));
        // Ties the refresh pass to this view: which rows are shown in it decides what a pass reads
        // from the daemon.
        model->setTreeView(&view);
        view.applyDefaultExpansion();
        proxy.sort(0, Qt::AscendingOrder);
        view.resize(400, 600);
    }
    // Searches the children of the first top-level row, by displayed text. The result is a proxy
    // index, as the view expects; an unknown name gives an invalid one.
    QModelIndex indexOf(const QString &name) const
    {
        const QModelIndex all = proxy.index(0, 0);
        for (int i = 0; i < proxy.rowCount(all); i++)
            if (proxy.index(i, 0, all).data().toString() == name)
                return proxy.index(i, 0, all);
        return {};
    }
    RepoItem *item(const QString &name) const { return repoItemOf(view.getRepoItem(indexOf(name))); }

    // Declared before the view so that it is destroyed after it; the view uses the proxy as its
    // model.
    RepoFilterProxyModel proxy;
    RepoTreeView view;
};

// Separators become "-", so comparing the lists checks grouping and order as well as the wording.
QStringList menuTexts(DrovMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

} // namespace

class TestRepoView : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariants, which needs their types known to the
    // meta-object system before a spy is made.
    void initTestCase() { qRegisterMetaType<RepoAction>(); }
    void menuEntriesFollowTheLibrary();
    void actionsNameTheLibraryOfTheirMenu();
    void noSelectionDisablesLibraryActions();
    void passReadsTheRowsOnScreen();
    void selectedRowActionsFollowReadsOffTheGuiThread();
    void openLocalFolderSaysWhenNothingOpensIt_data();
    void openLocalFolderSaysWhenNothingOpensIt();

private:
    UiTestEnv mEnv;
};

void TestRepoView::menuEntriesFollowTheLibrary()
{
    FakeRepoState daemon;
    daemon.sync("synced");
    CloneTask fetching;
    fetching.repoId = "fetching";
    fetching.state = "fetch";
    daemon.tasks = {fetching};
    RepoTreeModel model(nullptr, &daemon);
    // Five rows that differ in what shapes the menu: read-only, writable, being cloned, shared
    // with the user ("srepo"), and already synced.
    model.setRepos({serverRepo("plain", "plain", 1, "r"), serverRepo("rw", "rw", 2, "rw"),
                    serverRepo("fetching", "fetching", 3, "r"),
                    serverRepo("shared", "shared", 4, "r", "srepo"),
                    serverRepo("synced", "synced", 5, "r")});
    QVERIFY(settled(model));
    Tree tree(&model, mEnv.windows());
    tree.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
    // The first settling came before there was a view. With the rows now on screen, this pass can
    // bring the synced state that the last case depends on.
    model.refreshLocalRepos();
    QVERIFY(settled(model));

    const struct {
        const char *name;
        QStringList menu;
    } cases[] = {
        {"plain", {"Download and synchronize", "Sync with existing folder", "Start setup wizard", "-",
                   "&View on cloud", "&Open cloud file browser", "Show &details"}},
        {"rw", {"Download and synchronize", "Sync with existing folder", "Start setup wizard", "-",
                "&View on cloud", "&Open cloud file browser", "Share", "Show &details"}},
        {"fetching", {"&View on cloud", "&Open cloud file browser", "Show &details", "&Cancel download"}},
        {"shared", {"Download and synchronize", "Sync with existing folder", "Start setup wizard", "-",
                    "&View on cloud", "&Open cloud file browser", "&Leave share", "Show &details"}},
        {"synced", {"&Open local folder", "&View on cloud", "&Open cloud file browser", "-", "Sync &now",
                    "&Unsync", "&Resync this library", "Enable auto sync", "Set sync &Interval", "-",
                    "Show &details"}},
    };
    for (const auto &c : cases) {
        RepoItem *item = tree.item(c.name);
        QVERIFY2(item, c.name);
        DrovMenu *menu = tree.view.createContextMenu(item);
        QCOMPARE(menuTexts(menu), c.menu);
        delete menu;
    }
}

void TestRepoView::actionsNameTheLibraryOfTheirMenu()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({serverRepo("a", "A", 1), serverRepo("b", "B", 2)});
    QVERIFY(settled(model));
    Tree first(&model, mEnv.windows());
    Tree second(&model, mEnv.windows());
    first.view.setCurrentIndex(first.indexOf("A"));
    QCOMPARE(first.view.target().repo.id, QString("a"));

    QSignalSpy secondSpy(&second.view, &RepoTreeView::actionRequested);
    QSignalSpy firstSpy(&first.view, &RepoTreeView::actionRequested);
    // Building the menu is enough to make B the second view's target; nothing was selected in that
    // view and the menu is never opened.
    DrovMenu *menu = second.view.createContextMenu(second.item("B"));
    second.view.action(RepoAction::Delete)->trigger();
    delete menu;
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(secondSpy.at(0).at(1).value<RepoTarget>().repo.id, QString("b"));
    // Both views share one model, so this shows that the request stayed with the view whose action
    // was triggered.
    QCOMPARE(firstSpy.count(), 0);

    // The first view still works on its own selection.
    first.view.action(RepoAction::Delete)->trigger();
    QCOMPARE(firstSpy.at(0).at(1).value<RepoTarget>().repo.id, QString("a"));
}

void TestRepoView::noSelectionDisablesLibraryActions()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({serverRepo("a", "A", 1)});
    QVERIFY(settled(model));
    Tree tree(&model, mEnv.windows());
    tree.view.setCurrentIndex(tree.indexOf("A"));
    // Checked while enabled first, so that the disabled state below is known to come from moving
    // to the category row.
    QVERIFY(tree.view.action(RepoAction::DownloadSync)->isEnabled());
    tree.view.setCurrentIndex(tree.proxy.index(0, 0)); // the category row
    for (RepoAction id : {RepoAction::DownloadSync, RepoAction::SyncNow, RepoAction::ViewOnCloud,
                          RepoAction::ShowDetails})
        QVERIFY(!tree.view.action(id)->isEnabled());
    QVERIFY(!tree.view.action(RepoAction::IgnoreMetadataError)->isVisible());
    // The last library stays in target() after the selection leaves it. The disabled actions are
    // therefore what keeps a user from acting on it.
    QCOMPARE(tree.view.target().repo.id, QString("a"));
}

void TestRepoView::passReadsTheRowsOnScreen()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRefreshIntervalForTests(0); // the calls counted are this test's passes
    Tree tree(&model, mEnv.windows());
    std::vector<ServerRepo> repos;
    // Numbers are padded to three digits, so 7 gives "r007" and "Library 007", and text order
    // equals number order.
    for (int i = 0; i < 300; i++)
        repos.push_back(serverRepo(QString("r%1").arg(i, 3, 10, QChar('0')),
                                   QString("Library %1").arg(i, 3, 10, QChar('0')), 1000 + i));
    model.setRepos(repos);
    QVERIFY(settled(model));
    tree.view.resize(400, 500);
    tree.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
    // The tree was built while the model was still empty. The category must be open now, or its
    // library rows would not be on screen to be read.
    tree.view.applyDefaultExpansion();
    QCoreApplication::processEvents();
    const QModelIndex all = tree.proxy.index(0, 0);
    RepoItem *top = repoItemOf(tree.view.getRepoItem(tree.proxy.index(0, 0, all)));
    RepoItem *bottom = repoItemOf(tree.view.getRepoItem(tree.proxy.index(299, 0, all)));
    QVERIFY(top && bottom);

    // Libraries synced elsewhere meanwhile: a pass shows it for the rows
    // on screen only.
    for (const ServerRepo &repo : repos)
        daemon.sync(repo.id);
    daemon.calls = 0;
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    const int calls = daemon.calls;
    // One call fetches the clone tasks, as the hidden view below shows, so more than 2 means at
    // least two further reads. Fewer than 20 is far from one per library, which would be 300.
    QVERIFY2(calls > 2 && calls < 20, qPrintable(QString::number(calls)));
    QVERIFY(top->localRepo().isValid());
    QVERIFY(!bottom->localRepo().isValid());

    // Brings the last row into view; the events are processed before the pass so that it works
    // from the new scroll position.
    tree.view.scrollToBottom();
    QCoreApplication::processEvents();
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QVERIFY(bottom->localRepo().isValid());

    // A hidden view reads nothing but the clone tasks.
    tree.view.hide();
    daemon.calls = 0;
    model.refreshLocalRepos();
    QVERIFY(settled(model));
    QCOMPARE(daemon.calls, 1);
}

// The actions of the selected row start from what the row knows and follow
// the state that the reading thread brings, also once it is synced or
// unsynced elsewhere; no daemon call is made on the GUI thread.
void TestRepoView::selectedRowActionsFollowReadsOffTheGuiThread()
{
    FakeRepoState daemon;
    RepoTreeModel model(nullptr, &daemon);
    model.setRefreshIntervalForTests(0); // the passes are the selection's
    model.setRepos({serverRepo("a", "A", 1), serverRepo("b", "B", 2)});
    QVERIFY(settled(model));
    Tree tree(&model, mEnv.windows());
    tree.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree.view));

    // Looks at both actions, since they must swap together: a synced row offers "sync now" and no
    // download.
    const auto synced = [&tree] {
        return tree.view.action(RepoAction::SyncNow)->isEnabled()
               && !tree.view.action(RepoAction::DownloadSync)->isEnabled();
    };
    tree.view.setCurrentIndex(tree.indexOf("A"));
    QVERIFY(!synced());
    daemon.edit([&] { daemon.sync("a"); });
    // Setting the current index to the row that is already current changes nothing in Qt, so the
    // selection goes to B and back to make A newly selected.
    tree.view.setCurrentIndex(tree.indexOf("B"));
    tree.view.setCurrentIndex(tree.indexOf("A"));
    QTRY_VERIFY(synced());
    QCOMPARE(tree.view.target().local.id, QString("a"));

    // Unsynced while selected: the next pass takes the actions back.
    daemon.edit([&] { daemon.repos.remove("a"); });
    model.refreshLocalRepos();
    QTRY_VERIFY(!synced());
    QVERIFY(tree.view.action(RepoAction::DownloadSync)->isEnabled());
    // Lets outstanding reads finish before the counters are checked, so a late call is counted
    // too.
    QVERIFY(settled(model));
    // Without this, zero calls on the GUI thread would also hold if nothing had been read at all.
    QVERIFY(daemon.calls > 0);
    QCOMPARE(int(daemon.guiThreadCalls), 0);
}

void TestRepoView::openLocalFolderSaysWhenNothingOpensIt_data()
{
    QTest::addColumn<bool>("opens");
    QTest::newRow("file manager opens it") << true;
    QTest::newRow("no file manager") << false;
}

void TestRepoView::openLocalFolderSaysWhenNothingOpensIt()
{
    QFETCH(bool, opens);
    RecordingDesktop desktop;
    desktop.canOpenUrl = opens;
    serviceHooks().desktop = &desktop;
    RecordingPrompts prompts;
    ScopedUserPrompts inUse(prompts);
    // No model is set: the target is filled in by hand below, so the action runs without any row
    // or daemon.
    RepoTreeView view(mEnv.windows());
    RepoActions actions(&view, mEnv.windows());
    RepoTarget target;
    target.local.id = "L1";
    target.local.worktree = "/home/u/Drovik/Notes";
    actions.run(RepoAction::OpenLocalFolder, target);
    // Done before the checks because a failing QCOMPARE returns at once, which would leave the
    // global hook pointing at a destroyed local object.
    resetServiceHooks();
    // Expected in both data rows: the folder is tried even when the desktop then reports that it
    // could not open it.
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile("/home/u/Drovik/Notes")});
    const QStringList warnings = prompts.texts("warning");
    QCOMPARE(warnings.size(), opens ? 0 : 1);
    // The list is empty when the folder opened, and first() must not be called on an empty list.
    if (!opens)
        QVERIFY2(warnings.first().contains("\"/home/u/Drovik/Notes\""), qPrintable(warnings.first()));
}

ZELVORA_TEST_MAIN(TestRepoView)
#include "tst_repo_view.moc"
