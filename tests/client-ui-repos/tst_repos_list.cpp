// The libraries tab's list against the stand-in server and a fake daemon:
// a library the daemon starts to clone shows without the user asking for a
// new list, and a server that does not answer keeps what was known (the
// rows on screen, else the libraries synced here) under a line that says
// the list is offline and why, each row it alone feeds marked as last known.
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "api-test-env.h"
#include "client/services/repo-service.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repos-tab.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"

namespace {

QStringList rowNames(const ReposTab &tab)
{
    QStringList names;
    tab.model()->forEachRepoItem([&](RepoItem *item) {
        if (!names.contains(item->repo().name))
            names << item->repo().name;
    });
    names.sort();
    return names;
}

// An address where nothing listens: every request fails without an answer.
const QUrl kClosedServer(QStringLiteral("http://127.0.0.1:1"));

} // namespace

class TestReposList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { RepoService::instance()->setRetryInterval(600000); }
    void newLibraryShowsWithoutARefresh();
    void unreachableServerKeepsTheLocalRows();
    void unreachableServerKeepsTheListShown();
};

void TestReposList::newLibraryShowsWithoutARefresh()
{
    ApiTestEnv env;
    TestServer server;
    QVERIFY(server.url.isValid());
    TestApplet applet(env);
    server.newLibrary(QStringLiteral("Docs"));
    applet.accounts()->setCurrentAccount(Account(server.url, kUser, server.login()));
    FakeRepoState daemon;
    ReposTab tab(applet.windows(), nullptr, nullptr, &daemon);
    QTRY_COMPARE(rowNames(tab), QStringList({"Docs"}));

    // The first-run set-up makes the library on the server, then the daemon
    // starts to clone it: the tree follows with no refresh from the user.
    const QString id = server.newLibrary(QStringLiteral("My data"));
    CloneTask task;
    task.repoId = id;
    task.repoName = QStringLiteral("My data");
    task.state = QStringLiteral("fetch");
    daemon.edit([&] { daemon.tasks << task; });
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(tab), QStringList({"Docs", "My data"}), 10000);
    QVERIFY(tab.offlineText()->isHidden());
}

void TestReposList::unreachableServerKeepsTheLocalRows()
{
    ApiTestEnv env;
    TestApplet applet(env);
    applet.accounts()->setCurrentAccount(Account(kClosedServer, kUser, QStringLiteral("token")));
    FakeRepoState daemon;
    daemon.sync(QStringLiteral("r-local")).name = QStringLiteral("Local docs");
    ReposTab tab(applet.windows(), nullptr, nullptr, &daemon);
    QTRY_VERIFY(!tab.offlineText()->isHidden());
    QCOMPARE(tab.stack()->currentIndex(), int(ReposTab::PageRepos));
    QCOMPARE(rowNames(tab), QStringList({"Local docs"}));
    QVERIFY(tab.offlineText()->text().contains("Offline"));
    QVERIFY2(!tab.offlineText()->toolTip().isEmpty(), "the error is shown");
    // Standing in for the server's record, the row changed no mark in the daemon.
    QVERIFY(daemon.properties.isEmpty());
}

void TestReposList::unreachableServerKeepsTheListShown()
{
    ApiTestEnv env;
    TestApplet applet(env);
    applet.accounts()->setCurrentAccount(Account(kClosedServer, kUser, QStringLiteral("token")));
    FakeRepoState daemon;
    daemon.failing = true; // the daemon restarts too: the server's rows still stay
    ReposTab tab(applet.windows(), nullptr, nullptr, &daemon);
    QTRY_COMPARE(tab.stack()->currentIndex(), int(ReposTab::PageFailed));
    tab.refreshRepos({serverRepo("r-1", "Photos"), serverRepo("r-2", "Taxes")});
    QVERIFY(tab.offlineText()->isHidden());
    tab.refresh();
    QCOMPARE(tab.stack()->currentIndex(), int(ReposTab::PageRepos)); // no loading page over the rows
    QTRY_VERIFY(!tab.offlineText()->isHidden());
    QCOMPARE(tab.stack()->currentIndex(), int(ReposTab::PageRepos));
    QCOMPARE(rowNames(tab), QStringList({"Photos", "Taxes"}));
    // Every row here is the server's last list: each says so.
    QVERIFY(tab.model()->listLastKnown());
    RepoTreeView *view = tab.treeView();
    const QModelIndex first = view->model()->index(0, 0, view->model()->index(0, 0));
    auto *delegate = qobject_cast<RepoItemDelegate *>(view->itemDelegate());
    QVERIFY(delegate->repoItemToolTip(repoItemOf(view->getRepoItem(first))).contains("shown as last listed"));
    // An error the server sends is no offline state, but still said.
    tab.refreshReposFailed(ApiError::fromHttpError(500));
    QVERIFY(tab.offlineText()->text().startsWith("<b>Not updated</b>"));
    QCOMPARE(rowNames(tab), QStringList({"Photos", "Taxes"}));
    // A list that arrives again ends the offline state.
    tab.refreshRepos({serverRepo("r-1", "Photos")});
    QVERIFY(tab.offlineText()->isHidden());
    QVERIFY(!tab.model()->listLastKnown());
    QCOMPARE(rowNames(tab), QStringList({"Photos"}));
}

ZELVORA_TEST_MAIN(TestReposList)
#include "tst_repos_list.moc"
