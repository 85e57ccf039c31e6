// The per-account sync-error store: newest seen id, each library's error,
// ignored errors, and accounts kept apart.
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/repos/sync-error-store.h"
#include "tests/support/qt-test-main.h"

// Runs the store that SyncErrorStore::instance() returns against a database file in a temporary
// directory. The signature callback reads mSignature on each call, so assigning that field
// switches accounts without reopening. Each test closes and reopens the same file, so rows outlive
// the test that wrote them and the order of the tests matters.
class TestSyncErrorStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        mSignature = "aaaaaaa";
        mStore->setSignatureSource([this] { return mSignature; });
        QVERIFY(mStore->openAt(mDir.filePath("sync_error.db")));
    }
    void cleanup() { mStore->close(); }

    void lastErrorIdPerAccount();
    void ignoredErrorsHideAndReplace();
    void clearKeepsNewestIdAndOtherAccounts();
    void reopeningKeepsRows();

private:
    QTemporaryDir mDir;
    SyncErrorStore *mStore = SyncErrorStore::instance();
    QString mSignature;
};

void TestSyncErrorStore::lastErrorIdPerAccount()
{
    // Needs an account with no stored id, so this test has to run before the one that stores 7
    // under the same signature.
    QCOMPARE(mStore->getLastErrorId(), 0);
    mStore->setLastErrorId(57);
    mStore->setLastErrorId(58);
    QCOMPARE(mStore->getLastErrorId(), 58);
    mSignature = "bbbbbbb";
    QCOMPARE(mStore->getLastErrorId(), 0);
}

void TestSyncErrorStore::ignoredErrorsHideAndReplace()
{
    // The apostrophe checks that an id containing a quote character is stored and found unchanged.
    const QString repo = "it's-a-library";
    QCOMPARE(mStore->getRepoSyncError(repo), -1);
    mStore->setRepoSyncError(repo, 39);
    QCOMPARE(mStore->getRepoSyncError(repo), 39);
    mStore->ignoreRepoSyncError(repo, 39);
    // Ignoring the same pair twice must leave nothing extra behind: the single unignore below
    // brings 39 back.
    mStore->ignoreRepoSyncError(repo, 39);
    mStore->ignoreRepoSyncError(repo, 12);
    QVERIFY(mStore->isRepoSyncErrorIgnored(repo, 39));
    QCOMPARE(mStore->getRepoSyncError(repo), -1);
    mStore->unignoreRepoSyncError(repo, 39);
    QCOMPARE(mStore->getRepoSyncError(repo), 39);
    // Recording an ignored error drops whatever the library had.
    mStore->setRepoSyncError(repo, 12);
    // 12 has been ignored since the earlier call, so recording it removed 39 without keeping 12;
    // lifting the ignore therefore reveals nothing.
    mStore->unignoreRepoSyncError(repo, 12);
    QCOMPARE(mStore->getRepoSyncError(repo), -1);
}

void TestSyncErrorStore::clearKeepsNewestIdAndOtherAccounts()
{
    mStore->setLastErrorId(7);
    mStore->setRepoSyncError("r", 5);
    mStore->ignoreRepoSyncError("r", 6);
    mSignature = "bbbbbbb";
    mStore->setRepoSyncError("r", 5);
    mSignature = "aaaaaaa";
    mStore->clearAccountSyncErrors();
    QCOMPARE(mStore->getRepoSyncError("r"), -1);
    QVERIFY(!mStore->isRepoSyncErrorIgnored("r", 6));
    // The first test left 58 in the file, so 7 also shows that a smaller id replaces a larger one.
    QCOMPARE(mStore->getLastErrorId(), 7);
    mSignature = "bbbbbbb";
    QCOMPARE(mStore->getRepoSyncError("r"), 5);

    // Showing the errors dialog forgets the marks, not the ignored errors.
    mStore->ignoreRepoSyncError("r", 6);
    mStore->clearAccountRepoErrors();
    QCOMPARE(mStore->getRepoSyncError("r"), -1);
    QVERIFY(mStore->isRepoSyncErrorIgnored("r", 6));
}

void TestSyncErrorStore::reopeningKeepsRows()
{
    mStore->setRepoSyncError("kept", 3);
    mStore->close();
    QVERIFY(mStore->openAt(mDir.filePath("sync_error.db")));
    QCOMPARE(mStore->getRepoSyncError("kept"), 3);
    // The parent directory does not exist, and opening must report failure.
    QVERIFY(!mStore->openAt(mDir.filePath("missing-dir/sync_error.db")));
}

ZELVORA_TEST_GUILESS_MAIN(TestSyncErrorStore)
#include "tst_sync_error_store.moc"
