// The libraries tab with the real daemon and the stand-in server:
// "Download and synchronize" on a server library ends with its row synced,
// a local edit shows as the row's modified time, and "unsync" returns the
// row to not synced. The download window belongs to
// another area; a small one here clones through the applet's RPC client as
// that window does.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/daemon-link/rpc-client.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/repo-row-state.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repo-windows.h"
#include "client/ui/repos/repos-tab.h"
#include "daemon-proc.h"
#include "test-server.h"
#include "tests/support/qt-test-main.h"
#include "tmp-dir.h"
#include "ui-test-env.h"

namespace {

// Generous for a loaded CI machine; every wait ends as soon as its
// condition holds.
constexpr int kLongMs = 60000;

class CloningWindows : public RepoWindows
{
public:
    QString worktreeParent, token, serverUrl, error;
    int setups = 0;

    void startSetup(SetupFlow flow, const ServerRepo &repo, QWidget *) override
    {
        if (flow != SetupFlow::DownloadAndSync)
            return;
        setups++;
        const QString moreInfo = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"server_url", serverUrl}}).toJson(QJsonDocument::Compact));
        if (gApplet->rpcClient()->clone(repo.id, 1, repo.name, worktreeParent + "/" + repo.name,
                                        token, {}, {}, QString::fromLatin1(kTestUser), {}, 0,
                                        moreInfo, &error)
            < 0 && error.isEmpty())
            error = "clone failed";
    }
    void openCloudBrowser(const Account &, const ServerRepo &, const QString &) override {}
    void openShareDialog(const Account &, const ServerRepo &, QWidget *) override {}
    void resyncInto(const Account &, const ServerRepo &, const QString &, QWidget *) override {}
};

// Answers the next question box with its yes button.
void acceptNextBox()
{
    QTimer::singleShot(10, [] {
        QWidget *box = QApplication::activeModalWidget();
        auto *yes = box ? box->findChild<QPushButton *>("mOkBtn") : nullptr;
        if (!yes) {
            acceptNextBox();
            return;
        }
        yes->click();
    });
}

} // namespace

class TestReposFlow : public QObject
{
    Q_OBJECT

private slots:
    void downloadThenUnsync();
};

void TestReposFlow::downloadThenUnsync()
{
    UiTestEnv env;
    TmpDir dir;
    TestServer server;
    QVERIFY(server.start(dir.sub("server")));
    std::string repoId, token;
    QVERIFY(server.add_library("Docs", &repoId, &token));
    DaemonProc daemon;
    QVERIFY2(daemon.start(dir.sub("daemon")), daemon.log_tail().c_str());
    QVERIFY(gApplet->rpcClient()->tryConnectDaemon());

    CloningWindows windows;
    windows.worktreeParent = QString::fromStdString(daemon.worktrees);
    windows.token = QString::fromStdString(token);
    windows.serverUrl = QString::fromStdString(server.url);
    setRepoWindows(&windows);

    ServerRepo repo;
    repo.id = QString::fromStdString(repoId);
    repo.name = "Docs";
    repo.type = "repo";
    repo.permission = "rw";
    repo.owner = QString::fromLatin1(kTestUser);
    repo.mtime = 1700000000;
    ReposTab tab(env.windows());
    tab.resize(420, 600);
    tab.refreshRepos({repo});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    RepoTreeView *view = tab.treeView();
    const auto rowIndex = [&] {
        return view->model()->index(0, 0, view->model()->index(0, 0));
    };
    const auto row = [&] { return repoItemOf(view->getRepoItem(rowIndex())); };
    // A click on the row selects it, and its menu offers what fits it now.
    const auto menuOfRow = [&] {
        view->setCurrentIndex(rowIndex());
        view->updateActions();
        return view->createContextMenu(row());
    };
    const auto synced = [&] {
        tab.model()->refreshLocalRepos();
        RepoItem *item = row();
        return item && item->localRepo().isValid()
               && item->localRepo().syncState == LocalRepo::SYNC_STATE_DONE;
    };
    QVERIFY(row());
    QVERIFY(!row()->localRepo().isValid());

    DrovMenu *menu = menuOfRow();
    QVERIFY(view->action(RepoAction::DownloadSync)->isEnabled());
    view->action(RepoAction::DownloadSync)->trigger();
    delete menu;
    QCOMPARE(windows.setups, 1);
    QVERIFY2(windows.error.isEmpty(), qPrintable(windows.error));
    const auto state = [&] {
        QList<CloneTask> tasks;
        gApplet->rpcClient()->getCloneTasks(&tasks);
        QString text;
        for (const CloneTask &task : tasks)
            text += task.repoId + " " + task.state + " " + task.errorStr + "; ";
        LocalRepo local;
        gApplet->rpcClient()->lookupRepo(row()->repo().id, &local);
        text += QString("daemon: %1 state %2; row: %3 state %4")
                    .arg(local.id)
                    .arg(local.syncState)
                    .arg(row()->localRepo().id)
                    .arg(row()->localRepo().syncState);
        return text.toStdString() + "\n" + daemon.log_tail(3000);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(synced(), state().c_str(), kLongMs);
    QCOMPARE(row()->localRepo().worktree, windows.worktreeParent + "/Docs");

    // A local edit is committed (and goes up): the row shows when, though the
    // server's list is from before it.
    const qint64 before = repoRowModifiedTime(*row());
    QVERIFY(before > repo.mtime);
    QTest::qWait(1100); // commit times are in seconds
    QFile edit(row()->localRepo().worktree + "/edited.txt");
    QVERIFY(edit.open(QIODevice::WriteOnly) && edit.write("changed here\n") > 0);
    edit.close();
    QTRY_VERIFY2_WITH_TIMEOUT(synced() && repoRowModifiedTime(*row()) > before, state().c_str(), kLongMs);
    QCOMPARE(row()->repo().mtime, repo.mtime);

    menu = menuOfRow();
    QVERIFY(view->action(RepoAction::Unsync)->isEnabled());
    acceptNextBox();
    view->action(RepoAction::Unsync)->trigger();
    delete menu;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            tab.model()->refreshLocalRepos();
            return row() && !row()->localRepo().isValid();
        }(),
        kLongMs);
    setRepoWindows(nullptr);
}

ZELVORA_TEST_MAIN(TestReposFlow)
#include "tst_repos_flow.moc"
