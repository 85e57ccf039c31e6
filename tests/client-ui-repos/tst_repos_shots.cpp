// Pictures of the libraries tab in both themes, with libraries in every
// state a row can show, kept in the build tree under ui-shots/ for a person
// to look at.
#include <QDateTime>
#include <QDir>
#include <QTest>

#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repos-tab.h"
#include "fake-repo-state.h"
#include "ui-test-env.h"

class TestReposShots : public QObject
{
    Q_OBJECT

private slots:
    void tabInBothThemes();

private:
    UiTestEnv mEnv;
};

void TestReposShots::tabInBothThemes()
{
    const QString outDir = QStringLiteral(SHOTS_DIR);
    QVERIFY(QDir().mkpath(outDir));
    FakeRepoState daemon;
    daemon.sync("synced");
    LocalRepo &syncing = daemon.sync("syncing", LocalRepo::SYNC_STATE_ING);
    syncing.syncStateStr = "uploading";
    syncing.hasDataTransfer = true;
    syncing.transferPercentage = 42;
    daemon.sync("error", LocalRepo::SYNC_STATE_ERROR).syncErrorStr =
        "The folder of this library was removed or cannot be reached";
    daemon.sync("paused", LocalRepo::SYNC_STATE_DISABLED);
    CloneTask download;
    download.repoId = "downloading";
    download.state = "fetch";
    download.stateStr = "Downloading files... 30%";
    daemon.tasks = {download};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ServerRepo encrypted = serverRepo("encrypted", "Tax papers", now - 86400 * 40);
    encrypted.encrypted = true;
    const std::vector<ServerRepo> repos = {
        serverRepo("synced", "Photos 2024", now - 3600),
        serverRepo("syncing", "Project Zelvora design documents and drafts", now - 60),
        serverRepo("error", "Music", now - 86400),
        serverRepo("paused", "Archive", now - 86400 * 400),
        serverRepo("downloading", "Team handbook", now - 7200, "rw", "grepo"),
        encrypted,
        serverRepo("shared", "Shared with me", now - 86400 * 3, "rw", "srepo"),
        serverRepo("readonly", "Read-only reports", now - 86400 * 9, "r", "srepo"),
    };
    for (int theme : {0, 1}) {
        mEnv.setTheme(theme);
        ReposTab tab(nullptr, nullptr, &daemon);
        tab.resize(420, 760);
        tab.refreshRepos(repos);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.model()->refreshLocalRepos();
        QTest::qWait(50);
        const QImage image = tab.grab().toImage();
        QVERIFY(distinctColours(image) > 3);
        QVERIFY(image.save(QDir(outDir).filePath(
            QStringLiteral("repos-tab-%1.png").arg(theme ? "dark" : "light"))));
    }
}

QTEST_MAIN(TestReposShots)
#include "tst_repos_shots.moc"
