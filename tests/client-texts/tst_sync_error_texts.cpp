/*
 * Pins the wording users see for sync error ids and how the detailed text is built from the short
 * one. Ids 0 to 40 have a text, except 29 and 31; the other ids tried must give a null string and
 * a warning. Wordings are compared literally, so a text changed in the client has to be changed
 * here too.
 */
#include <QTest>

#include "client/utils/sync-error-texts.h"
#include "tests/support/qt-test-main.h"

namespace {
// Starts with its own full stop, which ends the short text it is appended to.
const QString kDetailsHint = QStringLiteral(". Right click and choose \"Show sync errors\" to find details");
}

class TestSyncErrorTexts : public QObject
{
    Q_OBJECT
private slots:
    void shortTexts_data();
    void shortTexts();
    void idsWithoutText_data();
    void idsWithoutText();
    void detailedTexts_data();
    void detailedTexts();
};

void TestSyncErrorTexts::shortTexts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "File is locked by another application";
    QTest::newRow("6") << 6 << "Path contains invalid characters like '|' or ':'";
    QTest::newRow("12") << 12 << "Storage quota full";
    QTest::newRow("20") << 20 << "Unhandled http redirect from server. Please check server cofiguration";
    QTest::newRow("28") << 28 << "Unknown error";
    QTest::newRow("30") << 30 << "A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder.";
    QTest::newRow("32") << 32 << "Library cannot be synced since it has too many files.";
    QTest::newRow("38") << 38 << "Syncing is stopped by logout. Please re-sync the library if needed";
    QTest::newRow("39") << 39 << "Metadata corrupted, click here for more information";
    // A server that lost what an upload sent is not the network's fault.
    QTest::newRow("40") << 40
                        << "The server is missing data this library's upload relies on; the upload will be tried again";
}

void TestSyncErrorTexts::shortTexts()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(syncErrorIdToErrorStr(id), text);
}

void TestSyncErrorTexts::idsWithoutText_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("29 no error") << 29;
    QTest::newRow("31") << 31;
    QTest::newRow("41") << 41;
    QTest::newRow("negative") << -1;
    // 1 << 30 is 1073741824, which still fits in a positive int.
    QTest::newRow("huge") << (1 << 30);
}

void TestSyncErrorTexts::idsWithoutText()
{
    QFETCH(int, id);
    // One ignoreMessage call covers one warning and fails the test if that warning never comes. It
    // is set again before the second call, so each function has to warn by itself.
    QTest::ignoreMessage(QtWarningMsg, "Unknown sync error");
    QCOMPARE(syncErrorIdToErrorStr(id), QString());
    QTest::ignoreMessage(QtWarningMsg, "Unknown sync error");
    QCOMPARE(syncErrorIdToDetailedErrorStr(id), QString());
}

void TestSyncErrorTexts::detailedTexts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("hinted");
    // 41 ids less the two skipped give 39 rows. A new id 41 needs this bound raised and its row in
    // idsWithoutText_data removed.
    for (int id = 0; id <= 40; id++) {
        if (id == 29 || id == 31)
            continue;
        // For ids outside this list the detailed text must equal the short one.
        const bool hinted = QList<int>{0, 4, 5, 6, 9, 30, 35, 37}.contains(id);
        QTest::addRow("%d", id) << id << hinted;
    }
}

void TestSyncErrorTexts::detailedTexts()
{
    QFETCH(int, id);
    QFETCH(bool, hinted);
    const QString shortText = syncErrorIdToErrorStr(id);
    // Without this check an id that lost its text would still pass when not hinted, as both
    // functions would return the same empty string.
    QVERIFY(!shortText.isEmpty());
    QString expected = shortText;
    // Id 30 ends in "folder." and loses that full stop before the hint; id 0 ends in "application"
    // and takes the hint as it is.
    if (hinted) {
        // Long texts add the hint after the short text, without doubling a
        // final full stop.
        if (expected.endsWith('.'))
            expected.chop(1);
        expected += kDetailsHint;
    }
    QCOMPARE(syncErrorIdToDetailedErrorStr(id), expected);
}

ZELVORA_TEST_GUILESS_MAIN(TestSyncErrorTexts)
#include "tst_sync_error_texts.moc"
