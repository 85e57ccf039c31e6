// The client-side records: sync-state texts, clone progress texts, and the
// direct clean-up of the daemon's file sync errors.
#include <QDir>
#include <QTest>

#include <sqlite3.h>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/utils/sync-error-texts.h"
#include "link-test-env.h"
#include "tests/support/qt-test-main.h"

// Checks how raw daemon states become the texts, numbers and flags that the client shows, with no
// daemon running. The sync and clone text tests are table-driven: a row supplies the raw state,
// the test puts it into a new LocalRepo or CloneTask, runs the conversion and compares the fields
// it set. Fields are filled with old values beforehand where a test must tell "left alone" or
// "cleared" from "never set".
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void syncInfo_data()
    {
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("syncState");
        QTest::addColumn<bool>("dataTransfer");
        QTest::newRow("synchronized") << true << "synchronized" << 29 << "synchronized" << 4 << false;
        QTest::newRow("auto sync off wins") << false << "synchronized" << 29 << "auto sync is turned off" << 0 << false;
        // Together with the row above: turning auto sync off hides a settled state (0), but a
        // running download still shows as such (3).
        QTest::newRow("syncing despite auto sync off") << false << "downloading" << 29 << "downloading" << 3 << true;
        QTest::newRow("committing") << true << "committing" << 29 << "indexing files" << 3 << false;
        QTest::newRow("relay") << true << "relay not connected" << 29 << "server not connected" << 1 << false;
        QTest::newRow("cancel pending") << true << "cancel pending" << 29 << "sync initializing" << 2 << false;
        QTest::newRow("unlisted") << true << "canceled" << 29 << "unknown" << 6 << false;
        // An error changes the state number to 5 but leaves the text that was there before.
        QTest::newRow("error keeps shown text") << true << "error" << 29 << "previous" << 5 << false;
    }
    void syncInfo()
    {
        QFETCH(bool, autoSync);
        QFETCH(QString, state);
        QFETCH(int, error);
        QFETCH(QString, shown);
        QFETCH(int, syncState);
        QFETCH(bool, dataTransfer);
        LocalRepo repo;
        repo.autoSync = autoSync;
        // Gives the "error" row a text to keep; in the other rows it must be overwritten.
        repo.syncStateStr = "previous";
        // Only the unlisted state logs a warning, and the test fails if that message does not
        // come.
        if (state == "canceled")
            QTest::ignoreMessage(QtWarningMsg, "unknown sync status: canceled\n");
        repo.setSyncInfo(state, error);
        QCOMPARE(repo.syncStateStr, shown);
        QCOMPARE(repo.syncState, syncState);
        QCOMPARE(repo.hasDataTransfer, dataTransfer);
    }

    void errorTexts()
    {
        LocalRepo repo;
        repo.autoSync = true;
        repo.setSyncInfo("error", 29);
        QCOMPARE(repo.getErrorString(), QString("unknown error"));
        repo.setSyncInfo("error", 5);
        QCOMPARE(repo.getErrorString(), syncErrorIdToErrorStr(5));
        repo.setSyncInfo("synchronized", 0);
        QCOMPARE(repo.getErrorString(), syncErrorIdToErrorStr(5)); // only "error" touches it
    }

    void cloneTexts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("rtState");
        QTest::addColumn<QString>("shown");
        // The rtState picks the counters: "data" uses blocks, 1 of 3, so 33%; "fs" in the next row
        // uses objects, 2 of 4, so 50%.
        QTest::newRow("blocks") << "fetch" << "data" << "Downloading files...33%";
        QTest::newRow("file list") << "fetch" << "fs" << "Downloading file list...50%";
        QTest::newRow("not reported yet") << "fetch" << "" << "";
        QTest::newRow("checkout") << "checkout" << "" << "Creating folder...";
        QTest::newRow("check server") << "check server" << "" << "checking server info...";
    }
    void cloneTexts()
    {
        QFETCH(QString, state);
        QFETCH(QString, rtState);
        QFETCH(QString, shown);
        CloneTask task;
        task.state = state;
        task.rtState = rtState;
        task.blockDone = 1;
        task.blockTotal = 3;
        task.fsObjectsDone = 2;
        task.fsObjectsTotal = 4;
        // Must be gone afterwards: none of these states is an error, so an old error text may not
        // survive the conversion.
        task.errorStr = "stale";
        task.translateStateInfo();
        QCOMPARE(task.stateStr, shown);
        QVERIFY(task.errorStr.isEmpty());
    }

    void cloneStates()
    {
        CloneTask task;
        // The last row shows that states are matched with their case: "Init" is not "init", so it
        // can be neither cancelled nor removed.
        const struct { const char *state; bool cancelable, removable; } rows[] = {
            {"init", true, false}, {"fetch", true, false}, {"error", true, false},
            {"checkout", false, false}, {"done", false, true}, {"canceled", false, true},
            {"Init", false, false},
        };
        for (const auto &row : rows) {
            task.state = row.state;
            QCOMPARE(task.isCancelable(), row.cancelable);
            QCOMPARE(task.isRemovable(), row.removable);
            // In progress is exactly the opposite of removable, so even the unknown "Init" counts
            // as in progress.
            QCOMPARE(task.isInProgress(), !row.removable);
        }
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
