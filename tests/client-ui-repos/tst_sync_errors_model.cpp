// The file sync errors model over a fake daemon list: new-error detection
// through the store, merging that keeps the view state of unchanged rows,
// and rows of a failed poll kept.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/repos/sync-error-store.h"
#include "client/ui/repos/sync-errors-model.h"
#include "fake-daemon-list.h"
#include "tests/support/qt-test-main.h"

namespace {

// The id also sets the time: id 3 gets 1700000003, so a higher id is a later error. The text
// follows errorId, "error 9" unless a test passes another.
SyncError error(int id, const QString &repo, const QString &path, int errorId = 9)
{
    SyncError e;
    e.id = id;
    e.repoId = repo;
    e.repoName = repo;
    e.path = path;
    e.errorId = errorId;
    e.timestamp = 1700000000 + id;
    e.errorStr = QString("error %1").arg(errorId);
    return e;
}

} // namespace

class TestSyncErrorsModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SyncErrorStore::instance()->setSignatureSource([] { return QString("sig"); });
        // The directory lives as long as the test object, so every test reopens the same database
        // file. A test that depends on the last error id therefore sets it first instead of
        // counting on a fresh store.
        QVERIFY(SyncErrorStore::instance()->openAt(mDir.filePath("sync_error.db")));
        // Newest first: row 0 is id 3 and row 1 is id 2, which the row numbers in the tests rely
        // on.
        mDaemon = FakeDaemonList<SyncError>({error(3, "a", "x"), error(2, "b", "y")});
    }
    void cleanup() { SyncErrorStore::instance()->close(); }

    void newestIdIsAnnouncedOnce();
    void mergeKeepsStateOfUnchangedRows();
    void failedPollKeepsRows();

private:
    SyncErrorsTableModel::Fetch fetch() { return mDaemon.fetch(); }
    // A poll, run until it has answered.
    static bool update(SyncErrorsTableModel &model)
    {
        model.updateErrors();
        return answered(model);
    }
    QTemporaryDir mDir;
    FakeDaemonList<SyncError> mDaemon;
};

void TestSyncErrorsModel::newestIdIsAnnouncedOnce()
{
    // The stored id already equals the newest one, so this model starts with nothing new to tell.
    SyncErrorStore::instance()->setLastErrorId(3);
    SyncErrorsTableModel quiet(nullptr, fetch());
    QVERIFY(answered(quiet));
    QCOMPARE(quiet.rowCount(), 2);
    QCOMPARE(quiet.lastErrorId(), 3);

    // A stored 1 is behind the list's 3, and the model's first read alone moves the store up to 3.
    // The spy is attached after that read, so it counts later polls only.
    SyncErrorStore::instance()->setLastErrorId(1);
    SyncErrorsTableModel model(nullptr, fetch());
    QVERIFY(answered(model));
    QCOMPARE(SyncErrorStore::instance()->getLastErrorId(), 3);
    QSignalSpy announced(&model, &SyncErrorsTableModel::sigSyncErrorUpdated);
    // The same list again: 3 against a stored 3 is no news.
    QVERIFY(update(model));
    QCOMPARE(announced.count(), 0);
    // The newest error deleted: a smaller id is news too.
    mDaemon.edit([](QList<SyncError> &list) { list.removeFirst(); });
    QVERIFY(update(model));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(SyncErrorStore::instance()->getLastErrorId(), 2);
    // An empty list has no newest id to compare. The rows go, but the stored id stays 2 and
    // nothing is announced.
    mDaemon.set({});
    QVERIFY(update(model));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(SyncErrorStore::instance()->getLastErrorId(), 2);
}

void TestSyncErrorsModel::mergeKeepsStateOfUnchangedRows()
{
    SyncErrorsTableModel model(nullptr, fetch());
    QVERIFY(answered(model));
    // Folds row 1 (id 2), which the next two polls leave as it is; the fold is the view state that
    // the merge must carry over.
    model.setExpanded(1, false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The list keeps its length, so only row 0 is reported as changed and row 1 stays folded.
    mDaemon.edit([](QList<SyncError> &list) { list[0] = error(4, "a", "z"); });
    QVERIFY(update(model));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(model.data(model.index(1, 0), SyncErrorExpandedRole).toBool(), false);
    QCOMPARE(model.data(model.index(0, 0), SyncErrorPathRole).toString(), QString("z"));
    mDaemon.edit([](QList<SyncError> &list) { list.append(error(1, "c", "w")); });
    QVERIFY(update(model));
    // Growing from two rows to three resets the model. A count of exactly one also shows that the
    // earlier merge of equal length did not reset it.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    // Row 7 is past the three rows; the answer is an error with id 0, not a crash.
    QCOMPARE(model.errorAt(7).id, 0);
}

void TestSyncErrorsModel::failedPollKeepsRows()
{
    SyncErrorsTableModel model(nullptr, fetch());
    QVERIFY(answered(model));
    mDaemon.setFailing(true);
    // A failed read counts as answered too, so the wait ends and the old rows can be checked.
    QVERIFY(update(model));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.errorAt(0).id, 3);
}

ZELVORA_TEST_GUILESS_MAIN(TestSyncErrorsModel)
#include "tst_sync_errors_model.moc"
