// What a library row shows: state icon (which picks the card's border),
// status text and kind, share badge and the category that hides it, the
// modified time shown and the rows marked as last known.
#include <QTest>

#include "client/ui/repos/repo-item.h"
#include "client/ui/repos/repo-row-state.h"
#include "client/ui/repos/repo-tree-model.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"

namespace {

// Fills in both the status text and the error text whatever the state, so a check can tell which
// of the two strings a state puts on the row, or that it shows neither.
LocalRepo local(int state)
{
    LocalRepo repo;
    repo.id = "r";
    repo.syncState = state;
    repo.syncStateStr = "uploading";
    repo.syncErrorStr = "disk full";
    return repo;
}

} // namespace

class TestRepoRowState : public QObject
{
    Q_OBJECT

private slots:
    void stateIconNames();
    void statusTextAndKind();
    void shareBadgeAndHidingCategory();
    void modifiedTimeAndLastKnownRows();
};

void TestRepoRowState::stateIconNames()
{
    const ServerRepo server = serverRepo("r", "R");
    // Each case gives the local state, an error id (-1 for none), the auto sync switch and the
    // icon shown before. The first rows fix the precedence: a finished library shows "pause" with
    // auto sync off, "exclamation" with error id 9 and "cloud-synced" only when neither applies.
    // SYNC_STATE_INIT keeps the previous icon if there is one, so "cloud-synced" stays, and falls
    // back to "waiting" when it is empty.
    const struct {
        LocalRepo local;
        int errorId;
        bool autoSync;
        QString previous;
        QString name;
    } cases[] = {
        {LocalRepo(), -1, true, "", "cloud-unsynced"},
        {local(LocalRepo::SYNC_STATE_DONE), -1, false, "", "pause"},
        {local(LocalRepo::SYNC_STATE_DONE), 9, true, "", "exclamation"},
        {local(LocalRepo::SYNC_STATE_DONE), -1, true, "", "cloud-synced"},
        {local(LocalRepo::SYNC_STATE_DISABLED), -1, true, "", "pause"},
        {local(LocalRepo::SYNC_STATE_INIT), -1, true, "", "waiting"},
        {local(LocalRepo::SYNC_STATE_INIT), -1, true, "cloud-synced", "cloud-synced"},
        {local(LocalRepo::SYNC_STATE_ING), -1, true, "", "cloud-sync"},
        {local(LocalRepo::SYNC_STATE_ERROR), -1, true, "", "exclamation"},
        {local(LocalRepo::SYNC_STATE_UNKNOWN), -1, true, "", "question"},
    };
    for (const auto &c : cases) {
        RepoItem item(server, c.local);
        QCOMPARE(repoStateIconName(item, c.errorId, c.autoSync, c.previous), c.name);
    }
}

void TestRepoRowState::statusTextAndKind()
{
    const ServerRepo server = serverRepo("r", "R");
    RepoItem syncing(server, local(LocalRepo::SYNC_STATE_ING));
    QCOMPARE(repoRowStatus(syncing, -1).text, QString("uploading"));
    QVERIFY(repoRowStatus(syncing, -1).kind == RepoStatusKind::Syncing);
    // With a data transfer under way the percentage is appended to the state text: "uploading" and
    // 42 give "uploading, 42%". The syncing row above has no transfer flag and shows the bare
    // text.
    LocalRepo transferring = local(LocalRepo::SYNC_STATE_ING);
    transferring.hasDataTransfer = true;
    transferring.transferPercentage = 42;
    QCOMPARE(repoRowStatus(RepoItem(server, transferring), -1).text, QString("uploading, 42%"));

    RepoItem broken(server, local(LocalRepo::SYNC_STATE_ERROR));
    QVERIFY(repoRowStatus(broken, -1).kind == RepoStatusKind::Error);
    QVERIFY(repoRowHasClickableError(broken, -1));

    // An error id on a finished library adds a text and makes it clickable, but the kind stays
    // Normal, so the kind alone does not tell whether there is an error to open. With -1 the text
    // is empty even though local() filled in "uploading".
    RepoItem marked(server, local(LocalRepo::SYNC_STATE_DONE));
    QVERIFY(repoRowStatus(marked, 9).kind == RepoStatusKind::Normal);
    QVERIFY(!repoRowStatus(marked, 9).text.isEmpty());
    QVERIFY(repoRowHasClickableError(marked, 9));
    QVERIFY(repoRowStatus(marked, -1).text.isEmpty());

    // With no local copy, the status comes from the clone task alone. The same task is changed and
    // set again for each step.
    RepoItem downloading(server, LocalRepo());
    CloneTask task;
    task.repoId = "r";
    task.state = "fetch";
    task.stateStr = "Downloading files... 10%";
    downloading.setCloneTask(task);
    QVERIFY(repoRowStatus(downloading, -1).kind == RepoStatusKind::Syncing);
    QVERIFY(!repoRowHasClickableError(downloading, -1));
    // The old stateStr is still in the task here, so this also proves that a failed download shows
    // errorStr in its place.
    task.state = "error";
    task.errorStr = "Server error";
    downloading.setCloneTask(task);
    QCOMPARE(repoRowStatus(downloading, -1).text, QString("Server error"));
    QVERIFY(repoRowHasClickableError(downloading, -1));
    // Both strings are still set from the steps above; a finished task must show neither.
    task.state = "done";
    downloading.setCloneTask(task);
    QVERIFY(repoRowStatus(downloading, -1).text.isEmpty());
}

void TestRepoRowState::shareBadgeAndHidingCategory()
{
    // A library with a parent library gets no badge, and -1 says that no category hides it.
    ServerRepo sub = serverRepo("s", "S");
    sub.parentRepoId = "p";
    sub.parentPath = "/docs";
    // Group id 0 on a "grepo" entry is treated apart from a real group such as 7: no badge and no
    // hiding category.
    ServerRepo all = serverRepo("a", "A", 0, "r", "grepo");
    all.groupId = 0;
    ServerRepo groupRw = serverRepo("g", "G", 0, "rw", "grepo");
    groupRw.groupId = 7;
    // Differs from groupRw in the permission alone, so the change from "share-own" to
    // "share-group" can come from nothing else. The hiding category stays GROUP for both.
    ServerRepo groupR = groupRw;
    groupR.permission = "r";
    const struct {
        ServerRepo repo;
        QString share;
        int hiding;
    } cases[] = {
        {serverRepo("o", "O"), "share-own", RepoTreeModel::PERSONAL},
        {sub, "", -1},
        {serverRepo("m", "M", 0, "r", "srepo"), "share-me", RepoTreeModel::SHARED},
        {all, "", -1},
        {groupRw, "share-own", RepoTreeModel::GROUP},
        {groupR, "share-group", RepoTreeModel::GROUP},
    };
    for (const auto &c : cases) {
        QCOMPARE(repoShareIconName(c.repo), c.share);
        QCOMPARE(repoHidingCategory(c.repo), c.hiding);
    }
}

// A synced library shows its newest commit here when the server's list is
// older than it; only rows the list alone feeds are marked as last known.
void TestRepoRowState::modifiedTimeAndLastKnownRows()
{
    ServerRepo server = serverRepo("r", "R");
    // Lies between the two local commit times below, so the later one wins each way: 2000 against
    // 1000 shows 2000, and 500 against 1000 shows 1000.
    server.mtime = 1000;
    LocalRepo committed = local(LocalRepo::SYNC_STATE_DONE);
    committed.lastModify = 2000;
    LocalRepo behind = local(LocalRepo::SYNC_STATE_DONE);
    behind.lastModify = 500;
    CloneTask fetching;
    fetching.repoId = "r";
    fetching.state = "fetch";
    const struct {
        const char *name;
        LocalRepo local;
        CloneTask task;
        qint64 modified;
        // Expected when the second argument is true. A local copy or a running download is enough
        // to keep the mark off, and with false no row gets it, as the last check in the loop
        // shows.
        bool lastKnownWhenOffline;
    } cases[] = {
        {"not synced", LocalRepo(), CloneTask(), 1000, true},
        {"committed here later", committed, CloneTask(), 2000, false},
        {"server's list newer", behind, CloneTask(), 1000, false},
        {"being downloaded", LocalRepo(), fetching, 1000, false},
    };
    for (const auto &c : cases) {
        RepoItem item(server, c.local);
        item.setCloneTask(c.task);
        QCOMPARE(repoRowModifiedTime(item), c.modified);
        QVERIFY2(repoRowIsLastKnown(item, true) == c.lastKnownWhenOffline, c.name);
        QVERIFY2(!repoRowIsLastKnown(item, false), c.name);
    }
    QVERIFY(repoLastKnownText(RepoItem(server, LocalRepo())).startsWith("Last known"));
}

ZELVORA_TEST_GUILESS_MAIN(TestRepoRowState)
#include "tst_repo_row_state.moc"
