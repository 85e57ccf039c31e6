// The search tab against the stand-in server: the pause in typing and the
// minimum length, server-wide pages, library-by-library search with its
// bound on requests in flight, replies of an earlier keyword or account
// kept out, and where a hit lies and opens.
#include <QListWidgetItem>
#include <QToolButton>
#include <QPainter>
#include <QStackedWidget>

#include "client/ui/search/search-result-delegate.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/search/search-result-view.h"
#include "client/ui/search/search-tab.h"
#include "client/ui/tabs/card-painter.h"
#include "client/widgets/load-more-button.h"
#include "client/widgets/search-bar.h"
#include "tabs-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Fills in the four fields these tests depend on. A path with a trailing slash, such as "/a/b/",
// stands for a folder.
FileSearchResult hit(const QString &fullpath, const QString &name, const QString &repo = "R")
{
    FileSearchResult r;
    r.repo_id = repo;
    r.repo_name = "Docs";
    r.fullpath = fullpath;
    r.name = name;
    return r;
}

// The names of the hits shown, placeholder left out.
QStringList hitNames(const SearchResultListModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The placeholder is counted by rowCount(), so rows and hits differ: 10 hits make 11 rows.
        // Telling them apart by item type keeps its text out of the names.
        const QListWidgetItem *item = model->itemAt(model->index(row, 0));
        if (item->type() != SearchResultListModel::kPlaceholderType)
            names << item->text();
    }
    return names;
}

} // namespace

// The server and its libraries are set up once and shared, while each test builds its own
// SearchTab after choosing the kind of server with useServer(). Request counts are only meaningful
// because cleanup() empties the server's record between tests.
class TestSearch : public QObject
{
    Q_OBJECT
private:
    TabsTestEnv *env = nullptr;
    // Library ids in order of creation, so the first one is the library with 25 matching files.
    QStringList libraries;

    QList<QJsonObject> searches() { return env->server.requestsTo("/api2/search/"); }

    // Types the text one character at a time, as a user would.
    void type(SearchTab &tab, const QString &text)
    {
        // Appends to what the bar already holds, so type("re") followed by type("port") passes
        // through every step up to "report".
        for (const QChar c : text)
            tab.searchBar()->setText(tab.searchBar()->text() + c);
    }

private slots:
    void initTestCase()
    {
        env = new TabsTestEnv;
        // 25 hits for "report" in the first library, one in each of the next
        // two, none in the rest.
        for (int i = 0; i < 12; ++i) {
            const QString id = env->server.newLibrary(QString("lib%1").arg(i));
            libraries << id;
            const QString folder = env->env.path(QString("seed%1").arg(i));
            QDir().mkpath(folder + "/a");
            // Gives 25, 1, 1 and then 0 files, 27 hits in all, which is what the page counts below
            // rely on.
            const int files = i == 0 ? 25 : i < 3 ? 1 : 0;
            for (int f = 0; f < files; ++f) {
                // The last number is padded to two digits, as in "report-0-07.txt". The file
                // closes at the end of its turn in the loop, so its content is written before the
                // folder is handed to the server.
                QFile file(QString("%1/a/report-%2-%3.txt").arg(folder).arg(i).arg(f, 2, 10, QChar('0')));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("x");
            }
            // Every library gets this file, so a search for "alpha" has a hit in each of the 12.
            QFile other(folder + "/alpha.txt");
            QVERIFY(other.open(QIODevice::WriteOnly));
            env->server.admin("POST", "libraries/" + id + "/seed", {{"folder", folder}});
        }
    }
    void cleanupTestCase() { delete env; }
    void cleanup()
    {
        // A fault left in place would delay or fail the searches of the next test.
        env->server.clearFaults();
        env->server.clearRequests();
    }

    void shortKeywordsWaitAndThenOneRequest()
    {
        env->useServer(true, "7.0.0");
        SearchTab tab(env->applet.accounts());
        type(tab, "re");
        // The wait has to be longer than the pause in typing, or an empty request list would prove
        // nothing.
        QTest::qWait(700);
        QVERIFY(searches().isEmpty());
        QCOMPARE(tab.stack()->currentIndex(), int(SearchTab::PageIdle));
        // "rep", "repo" and "repor" are all long enough to search for, but each next character
        // arrives before the pause is over, so just the full word may be sent.
        type(tab, "port");
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageResults; }));
        // Leaves time for a surplus request to arrive before they are counted.
        QTest::qWait(400);
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().constFirst()["query"]["q"].toString(), QString("report"));
    }

    void threeByteCharacterIsEnough()
    {
        env->useServer(true, "7.0.0");
        SearchTab tab(env->applet.accounts());
        // One character, but three bytes in UTF-8. It shows that the minimum is not counted in
        // characters, since the two of "re" were too few.
        tab.searchBar()->setText(QString::fromUtf8("日"));
        QVERIFY(waitFor([&] { return searches().size() == 1; }));
    }

    void shrinkingBelowTheMinimumCancels()
    {
        env->useServer(true, "7.0.0");
        SearchTab tab(env->applet.accounts());
        // Three characters reach the minimum and start the pause; the shorter text must then stop
        // the search that is already waiting.
        type(tab, "rep");
        tab.searchBar()->setText("re");
        QTest::qWait(700);
        QVERIFY(searches().isEmpty());
        QCOMPARE(tab.stack()->currentIndex(), int(SearchTab::PageIdle));
    }

    void serverWidePages()
    {
        env->useServer(true, "7.0.0");
        SearchTab tab(env->applet.accounts());
        tab.resize(400, 600);
        tab.searchBar()->setText("report");
        tab.refresh(); // at once
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageResults; }));
        QCOMPARE(hitNames(tab.model()).size(), 10);
        // Ten hits and one row more, at index 10, which offers the next page.
        QCOMPARE(tab.model()->rowCount(), 11);
        QCOMPARE(tab.model()->loadMoreIndex().row(), 10);
        QVERIFY(tab.loadMoreButton());
        tab.loadMoreButton()->button()->click();
        QVERIFY(waitFor([&] { return hitNames(tab.model()).size() == 20; }));
        QCOMPARE(tab.model()->rowCount(), 21);
        tab.loadMoreButton()->button()->click();
        // The third page brings the remaining 7 of 27. Being shorter than the page size of 10, it
        // is the last, so the offer of more must be gone.
        QVERIFY(waitFor([&] { return hitNames(tab.model()).size() == 27; }));
        QVERIFY(!tab.model()->loadMoreIndex().isValid());
        QStringList pages;
        for (const QJsonObject &sent : searches())
            pages << sent["query"]["page"].toString() + "/" + sent["query"]["per_page"].toString();
        // Pages count from 1 and keep the same size throughout, so no hit is skipped or fetched
        // twice.
        QCOMPARE(pages, QStringList({"1/10", "2/10", "3/10"}));
    }

    void lateReplyOfAnEarlierKeyword()
    {
        env->useServer(true, "7.0.0");
        // The delay applies to the "alpha" query alone, so the later "report-1" search is answered
        // first and the older reply comes in after it.
        env->server.addFault({{"path", "/api2/search/"}, {"query", "q=alpha"}, {"delay", 1.0}});
        SearchTab tab(env->applet.accounts());
        tab.searchBar()->setText("alpha");
        tab.refresh();
        // The first search must have reached the server before the keyword changes; otherwise
        // there would be no late reply to keep out.
        QVERIFY(waitFor([&] { return searches().size() == 1; }));
        tab.searchBar()->setText("report-1");
        tab.refresh();
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageResults; }));
        QTest::qWait(1300); // the alpha reply has come and gone
        for (const QString &name : hitNames(tab.model()))
            QVERIFY2(name.startsWith("report-1"), qPrintable(name));
        // The loop above would also pass on an empty list, so the hits must be shown to be there.
        QVERIFY(!hitNames(tab.model()).isEmpty());
    }

    void libraryByLibrary()
    {
        env->useServer(false, "11.0.0");
        // Without server-wide search the tab goes through the account's libraries, so they have to
        // be listed before it is used.
        env->listLibraries(libraries);
        // Slow replies, so that many would be in flight at once.
        env->server.addFault({{"path", "/api2/search/"}, {"delay", 0.3}});
        SearchTab tab(env->applet.accounts());
        int most = 0;
        QTimer sample;
        // The timer fires while waitFor() runs the event loop and keeps the highest count seen.
        // With replies held back for 0.3 seconds, a sample every 5 ms has ample chance to catch
        // the peak.
        connect(&sample, &QTimer::timeout, this, [&] { most = qMax(most, tab.requestsInFlight()); });
        sample.start(5);
        tab.searchBar()->setText("report");
        tab.refresh();
        // Both conditions are needed: nothing is in flight before the first request either, and
        // the last request can be recorded while its reply is still pending.
        QVERIFY(waitFor([&] { return searches().size() == libraries.size() && tab.requestsInFlight() == 0; }));
        QVERIFY(most <= SearchTab::kMaxLibrarySearches);
        // Guards the other side of the bound: searches sent strictly one after another would
        // satisfy the upper limit too.
        QVERIFY(most >= 2);
        QCOMPARE(tab.stack()->currentIndex(), int(SearchTab::PageResults));
        // A library's own search has no further page: the first 10 of the
        // first library, one each of the next two.
        QCOMPARE(hitNames(tab.model()).size(), 12);
        QVERIFY(!tab.model()->loadMoreIndex().isValid());
        // The placeholder still closes the list when there is nothing more to load.
        QCOMPARE(tab.model()->itemAt(tab.model()->index(tab.model()->rowCount() - 1, 0))->type(),
                 int(SearchResultListModel::kPlaceholderType));
        for (const QJsonObject &sent : searches()) {
            // keys() returns the names sorted, so this exact comparison also shows that no page or
            // page size is sent.
            QCOMPARE(sent["query"].toObject().keys(), QStringList({"q", "repo_id"}));
        }
    }

    void newKeywordCancelsLibrarySearches()
    {
        env->useServer(false, "11.0.0");
        env->listLibraries(libraries);
        // Just the "report" searches are slowed, so they are still open when the keyword changes,
        // while those for "alpha" are answered without delay.
        env->server.addFault({{"path", "/api2/search/"}, {"query", "q=report"}, {"delay", 0.5}});
        SearchTab tab(env->applet.accounts());
        tab.searchBar()->setText("report");
        tab.refresh();
        QVERIFY(waitFor([&] { return !searches().isEmpty(); }));
        tab.searchBar()->setText("alpha");
        tab.refresh();
        QVERIFY(waitFor([&] { return tab.requestsInFlight() == 0; }));
        // Longer than the 0.5 second delay, so replies to the abandoned searches would have come
        // in by now and could show up among the names.
        QTest::qWait(700);
        QStringList reportSearches;
        for (const QJsonObject &sent : searches())
            if (sent["query"]["q"].toString() == "report")
                reportSearches << sent["query"]["repo_id"].toString();
        QVERIFY(reportSearches.size() <= SearchTab::kMaxLibrarySearches); // the rest were never sent
        QVERIFY(!hitNames(tab.model()).isEmpty());
        for (const QString &name : hitNames(tab.model()))
            QCOMPARE(name, QString("alpha.txt"));
    }

    void accountChangeResets()
    {
        env->useServer(true, "7.0.0");
        SearchTab tab(env->applet.accounts());
        tab.searchBar()->setText("report");
        tab.refresh();
        const QString bob = "carol@example.org";
        env->server.admin("POST", "users", {{"email", bob}, {"password", "pw"}});
        env->useServer(true, "7.0.0", bob, env->server.login(bob, "pw"));
        // Checked straight after the switch without waiting, so the tab must have reset by the
        // time useServer() returns.
        QVERIFY(tab.searchBar()->text().isEmpty());
        QCOMPARE(tab.stack()->currentIndex(), int(SearchTab::PageIdle));
        QCOMPARE(tab.requestsInFlight(), 0);
        // Gives a reply meant for the former account time to arrive; it must not bring the results
        // page back.
        QTest::qWait(300);
        QCOMPARE(tab.stack()->currentIndex(), int(SearchTab::PageIdle));
    }

    // A search that finds nothing says so, with the keyword as typed
    // (markup shown as text), on either kind of server.
    void nothingFoundSaysSo_data()
    {
        QTest::addColumn<bool>("pro");
        QTest::newRow("server-wide") << true;
        QTest::newRow("library by library") << false;
    }
    void nothingFoundSaysSo()
    {
        QFETCH(bool, pro);
        env->useServer(pro, pro ? "7.0.0" : "11.0.0");
        env->listLibraries(libraries);
        SearchTab tab(env->applet.accounts());
        tab.searchBar()->setText("<b>zzz-nothing</b>");
        tab.refresh();
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageNoResults; }));
        // With one request per library, the tab may say that nothing was found only after the last
        // library has answered.
        QCOMPARE(tab.requestsInFlight(), 0);
        QVERIFY(hitNames(tab.model()).isEmpty());
        // The keyword is escaped because the message is shown as rich text; unescaped, its tags
        // would vanish and the word would appear in bold. The check covers the start of the
        // message and leaves the rest open.
        QVERIFY2(tab.noResultsText().startsWith("No results for \u201c&lt;b&gt;zzz-nothing&lt;/b&gt;\u201d"),
                 qPrintable(tab.noResultsText()));
        // A keyword with hits shows them again.
        tab.searchBar()->setText("report-1");
        tab.refresh();
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageResults; }));
    }

    void failureAndRetry()
    {
        env->useServer(true, "7.0.0");
        // The fault is used up by the first request, so the same keyword succeeds on the second
        // try.
        env->server.addFault({{"path", "/api2/search/"}, {"status", 500}, {"times", 1}});
        SearchTab tab(env->applet.accounts());
        tab.searchBar()->setText("report");
        tab.refresh();
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageFailed; }));
        tab.refresh(); // what the retry link does
        QVERIFY(waitFor([&] { return tab.stack()->currentIndex() == SearchTab::PageResults; }));
    }

    void locations_data()
    {
        QTest::addColumn<FileSearchResult>("result");
        QTest::addColumn<QString>("location");
        // The location is the library name followed by the folder that holds the hit, without the
        // hit's own name.
        QTest::newRow("nested file") << hit("/a/b/report.txt", "report.txt") << "Docs/a/b";
        QTest::newRow("top-level file") << hit("/report.txt", "report.txt") << "Docs";
        // The trailing slash must not count as a level of its own: the parent of "/a/b/" is "/a",
        // not "/a/b".
        QTest::newRow("folder") << hit("/a/b/", "b") << "Docs/a";
    }
    void locations()
    {
        QFETCH(FileSearchResult, result);
        QTEST(SearchResultItemDelegate::locationText(result), "location");
    }

    void highlightedCard()
    {
        // Indexed by the selected flag: 0 holds the plain card's colour and 1 the highlighted
        // one's.
        QColor card[2];
        for (const bool selected : {false, true}) {
            QImage image(300, 90, QImage::Format_ARGB32);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            SearchResultListModel model;
            model.setItems({SearchResultListModel::makeItem(hit("/a.txt", "a.txt"))}, false, false);
            SearchResultItemDelegate().paint(&painter, option, model.index(0, 0));
            painter.end();
            QCOMPARE(image.pixelColor(5, 5), themeColor(SecondaryBackgroundColor)); // outside the card
            // A point near the lower left corner but inside the card, away from the text, so it
            // shows the card's fill.
            card[selected] = image.pixelColor(15, 80);
        }
        // The highlight colour is translucent: drawn over the list's background.
        QCOMPARE(card[0], themeColor(PrimaryBackgroundColor));
        // The blended colour is not spelled out, so the check is only that selection changes the
        // fill.
        QVERIFY(card[1] != card[0]);
    }

    void openingHits()
    {
        env->useServer(true, "7.0.0");
        // "R" is the library id that hit() gives by default, so the hits below belong to a listed
        // library.
        env->listLibraries({"R"});
        RecordingHooks hooks;
        SearchTab tab(env->applet.accounts());
        // Rows 0 to 2 are two files and a folder; the placeholder comes after them as row 3 and is
        // used further down.
        tab.model()->setItems({SearchResultListModel::makeItem(hit("/a/b/report.txt", "report.txt")),
                               SearchResultListModel::makeItem(hit("/top.txt", "top.txt")),
                               SearchResultListModel::makeItem(hit("/a/b/", "b"))},
                              false, false);
        SearchResultListView *view = tab.listView();
        for (int row : {0, 1}) {
            view->setCurrentIndex(tab.model()->index(row, 0));
            // Called by hand after the current row changes, so that the action refers to the new
            // row before it is triggered.
            view->updateAction();
            view->showInFolderAction()->trigger();
        }
        // The action opens the folder that holds the file, which for a top-level file is the root,
        // "/".
        QCOMPARE(hooks.browsed, QStringList({"R:/a/b", "R:/"}));
        tab.onDoubleClicked(tab.model()->index(0, 0)); // a file: looked up in its folder
        QCOMPARE(hooks.listed, QStringList{"R:/a/b"});
        tab.onDoubleClicked(tab.model()->index(2, 0)); // a folder: opened in the browser
        // A folder hit is passed on without its outer slashes, unlike the "/a/b" form used for a
        // file's folder.
        QCOMPARE(hooks.browsed.last(), QString("R:a/b"));
        tab.onDoubleClicked(tab.model()->index(3, 0)); // the placeholder: nothing
        // Two entries from the action and one from the folder, so the placeholder has added none.
        QCOMPARE(hooks.browsed.size(), 3);
        view->setCurrentIndex(tab.model()->index(3, 0));
        view->updateAction();
        QVERIFY(!view->showInFolderAction()->isEnabled());
    }
};

ZELVORA_TEST_MAIN(TestSearch)
#include "tst_search.moc"
