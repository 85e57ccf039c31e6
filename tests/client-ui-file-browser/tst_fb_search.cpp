// Searching from the browser window: the advanced form's enabling rules,
// the form's state as query arguments (a table), and the quick search
// against the stand-in server under an injected clock: no search while
// typing, one after a pause, results on their page, failures reported, and
// a hit's menu taking the window to the hit's folder.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "browser-test-env.h"
#include "client/filebrowser/clock.h"
#include "client/ui/file-browser/advanced-search-form.h"
#include "client/ui/file-browser/search-query.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/ui/file-browser/search-results-view.h"
#include "client/widgets/search-bar.h"
#include "tests/support/qt-test-main.h"

// Drives the advanced search form through clicks, its argument builder through plain structs, and
// the quick search through a real dialog opened on a seeded library. The first three tests need no
// server. The two window tests replace the browser clock with a lambda over a local counter, so a
// typing pause is made by raising that counter, while real waiting only gives the dialog's event
// loop time to notice it. That clock is global state and refers to a local variable, so each
// window test sets it back before it ends.
class TestFbSearch : public QObject
{
    Q_OBJECT

private slots:
    void formRules()
    {
        // A fresh form searches all file types, has the custom types and the date range switched
        // off, and already holds a range of one month up to today. Both dates are compared with
        // the current date, and addMonths takes the last day of a shorter month, so 31 March gives
        // the end of February.
        FileBrowserAdvanceSearch form;
        QVERIFY(form.mUseRBAFT->isChecked());
        QVERIFY(!form.mUseRBUFT->isChecked());
        QVERIFY(!form.mRBImage->isEnabled());
        QVERIFY(!form.mDateEditBegin->isEnabled());
        QCOMPARE(form.mDateEditEnd->date(), QDate::currentDate());
        QCOMPARE(form.mDateEditBegin->date(), QDate::currentDate().addMonths(-1));

        // The location group is switched by its own button: turning it on enables the options, and
        // turning it off drops the choice. The two extra clicks at the end switch it off and on,
        // which is why no option is left checked.
        form.mUseRBLoc->click();
        QVERIFY(form.mRBsearchInLib->isEnabled());
        form.mRBsearchInLib->click();
        form.mRBsearchInLib->click(); // the chosen option stays chosen
        QVERIFY(form.mRBsearchInLib->isChecked());
        form.mRBsearchInAll->click();
        QVERIFY(form.mRBsearchInAll->isChecked());
        QVERIFY(!form.mRBsearchInLib->isChecked());
        form.mUseRBLoc->click();
        form.mUseRBLoc->click();
        QVERIFY(!form.mRBsearchInAll->isChecked()); // off and on again: nothing chosen

        // All types and custom types exclude each other, and so do the custom types among
        // themselves. Unlike the location group, leaving the custom types only disables them and
        // keeps the last choice.
        form.mUseRBUFT->click();
        QVERIFY(!form.mUseRBAFT->isChecked());
        QVERIFY(form.mRBImage->isEnabled());
        form.mRBImage->click();
        form.mRBAudio->click();
        QVERIFY(!form.mRBImage->isChecked());
        form.mUseRBAFT->click();
        QVERIFY(!form.mUseRBUFT->isChecked());
        QVERIFY(!form.mRBAudio->isEnabled());
        QVERIFY(form.mRBAudio->isChecked()); // kept for the next time

        // The validator takes its text and position by reference, so both need variables. A minus
        // sign is refused outright. For 1025 the test demands only that it is not acceptable, so
        // an intermediate result passes too. Empty text must not be invalid, or the field could
        // not be cleared while editing.
        QString text = "-5";
        int position = 0;
        QCOMPARE(form.mSizeMin->validator()->validate(text, position), QValidator::Invalid);
        text = "1025";
        QVERIFY(form.mSizeMin->validator()->validate(text, position) != QValidator::Acceptable);
        text = "";
        QVERIFY(form.mSizeMin->validator()->validate(text, position) != QValidator::Invalid);
    }

    void advancedArguments_data()
    {
        // The setup column is a list of words that the test turns into form fields; the other
        // columns are the expected arguments. The test passes REPO and /docs as the current place,
        // so a row with an empty path expects the folder to be left out, and only location without
        // a chosen option narrows the search to /docs.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileTypes");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("sizeFrom");
        QTest::addColumn<QString>("sizeTo");
        QTest::newRow("defaults") << "" << "REPO" << "" << "all" << "" << "" << "";
        QTest::newRow("location, none chosen") << "loc" << "REPO" << "/docs" << "all" << "" << "" << "";
        QTest::newRow("current library") << "loc lib" << "REPO" << "" << "all" << "" << "" << "";
        QTest::newRow("everywhere") << "loc all" << "all" << "" << "all" << "" << "" << "";
        QTest::newRow("custom, none chosen") << "custom" << "REPO" << "" << "custom" << "" << "" << "";
        QTest::newRow("custom, pdf and image") << "custom pdf image" << "REPO" << "" << "custom" << "IMAGE" << ""
                                               << "";
        // A size filter with empty fields gives 0 and 0, while no size filter gives empty strings.
        QTest::newRow("size, empty") << "size" << "REPO" << "" << "all" << "" << "0" << "0";
        // Units are powers of 1024: 5 with unit 1 is 5 * 1024 * 1024 = 5242880, and 1024 with unit
        // 3 is 1024 * 2^40 = 2^50 = 1125899906842624. The second value needs 64-bit arithmetic.
        QTest::newRow("size, 5 MB to 1024 TB") << "size 5MB 1024TB" << "REPO" << "" << "all" << "" << "5242880"
                                               << "1125899906842624";
    }
    void advancedArguments()
    {
        // A word missing from the setup leaves its option off, except custom, which is stored
        // inverted in allFileTypes. A new row may therefore combine words in any order.
        QFETCH(QString, setup);
        const QStringList words = setup.split(' ', Qt::SkipEmptyParts);
        AdvancedSearchForm form;
        form.keyword = "report";
        form.useLocation = words.contains("loc");
        form.inLibrary = words.contains("lib");
        form.inAll = words.contains("all");
        form.allFileTypes = !words.contains("custom");
        form.pdf = words.contains("pdf");
        form.image = words.contains("image");
        form.useSize = words.contains("size");
        if (words.contains("5MB")) {
            form.sizeMin = "5";
            form.sizeMinUnit = 1;
        }
        if (words.contains("1024TB")) {
            form.sizeMax = "1024";
            form.sizeMaxUnit = 3;
        }
        // The account is marked as a pro edition, which the nonPro check below relies on.
        Account pro(QUrl("https://files.example.org"), "alice@example.org", "t");
        pro.serverInfo.proEdition = true;
        const SearchArguments a = advancedSearchArguments(pro, "REPO", "/docs", form);
        QCOMPARE(a.keyword, QString("report"));
        QVERIFY(!a.nonPro);
        QCOMPARE(a.perPage, 10000);
        QTEST(a.library, "library");
        QTEST(a.path, "path");
        QTEST(a.fileTypes, "fileTypes");
        QTEST(a.fileType, "fileType");
        QTEST(a.sizeFrom, "sizeFrom");
        QTEST(a.sizeTo, "sizeTo");
        // No row turns on the recent changes filter, so the time range must stay empty.
        QVERIFY(a.timeFrom.isEmpty());
    }

    void recentChangesCoverWholeDays()
    {
        // The range runs from midnight of the first day to the last second of the last day in
        // local time: 1 to 2 March is 2 * 86400 - 1 = 172799 seconds.
        AdvancedSearchForm form;
        form.useRecent = true;
        form.begin = QDate(2026, 3, 1);
        form.end = QDate(2026, 3, 2);
        const SearchArguments a = advancedSearchArguments(Account(), "R", "/", form);
        QCOMPARE(a.timeFrom.toLongLong(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(a.timeTo.toLongLong() - a.timeFrom.toLongLong(), 2 * 86400 - 1);
    }

    // The quick search waits for a pause of more than 300 ms in the typing.
    void quickSearchAfterAPause()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/report 1.txt", "r"}, {"report 2.txt", "r"}, {"other.txt", "o"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        qint64 now = 1000000;
        setBrowserClockForTests([&now] { return now; });
        f.server.clearRequests();

        // The clock moves a full second past this edit, yet no search may follow, because two
        // bytes are too short a keyword. The next edit starts a new pause at 1001000; at 1001300
        // exactly 300 ms have passed, which is not more than 300, and the extra millisecond below
        // tips it over.
        dialog->searchBar()->setText("re");
        now += 1000;
        QTest::qWait(400);
        dialog->searchBar()->setText("rep");
        now += 300; // not yet a pause
        QTest::qWait(400);
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QCOMPARE(f.server.requestsTo("/api2/search/").size(), 0);
        now += 1;
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::SEARCH_VIEW), 20000);
        QCOMPARE(f.server.requestsTo("/api2/search/").size(), 1);
        // Both report files match "rep", one of them in a subfolder; other.txt does not.
        QCOMPARE(dialog->searchView()->sourceModel()->results().size(), size_t(2));
        QVERIFY(dialog->backwardButton()->isEnabled());

        dialog->goBackward(); // leaves the results for the table
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QVERIFY(dialog->searchBar()->text().isEmpty());

        // The fault answers one search with status 500. The user sees a JSON parse error, and the
        // window goes to its failure page instead of staying on the table.
        f.server.addFault({{"path", "^/api2/search/$"}, {"status", 500}, {"times", 1}});
        dialog->searchBar()->setText("nothing");
        now += 1000;
        QTRY_VERIFY_WITH_TIMEOUT(f.boxes.texts.contains("The search failed: Parse json Error"), 20000);
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::LOADING_FAILED_VIEW));
        setBrowserClockForTests({});
    }

    // "Show in folder" on a hit lists the folder that holds it in the same
    // window and leaves the search.
    void hitMenuShowsItsFolder()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/report 1.txt", "r"}, {"report 2.txt", "r"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        qint64 now = 1000000;
        setBrowserClockForTests([&now] { return now; });
        dialog->searchBar()->setText("report");
        now += 1000;
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::SEARCH_VIEW), 20000);
        // The results are in, so the injected clock is no longer needed and can go before the menu
        // part.
        setBrowserClockForTests({});

        FileBrowserSearchView *view = dialog->searchView();
        QModelIndex hit;
        // The hit is looked up by name, so the test does not depend on the order of the results.
        for (int row = 0; row < view->model()->rowCount() && !hit.isValid(); ++row)
            if (view->model()->index(row, 0).data().toString() == "report 1.txt")
                hit = view->model()->index(row, 0);
        QVERIFY(hit.isValid());
        view->selectRow(hit.row());
        // The menu is prepared for a point in the middle of the hit's row, which makes that row
        // the context item the action works on.
        QVERIFY(view->prepareContextMenu(view->visualRect(hit).center()));
        QCOMPARE(view->contextItem()->fullpath, QString("/docs/report 1.txt"));
        view->showInFolderAction()->trigger();

        // Only the file inside /docs may be listed; report 2.txt matched the search too but lies
        // in the root, so its presence would mean the results or the root were still showing.
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs"));
        QTRY_COMPARE_WITH_TIMEOUT(BrowserFixture::names(dialog), QStringList{"report 1.txt"}, 20000);
        QVERIFY(dialog->searchBar()->text().isEmpty());
    }
};

ZELVORA_TEST_MAIN(TestFbSearch)
#include "tst_fb_search.moc"
