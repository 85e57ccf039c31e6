// The browser's searches without a window, against the stand-in server
// under an injected clock: the quick search waits for a pause in the
// typing, a short keyword ends the search, a search again goes at once,
// the form waits while the keyword is typed, a newer request replaces the
// one still out, and a failure is told.
#include <QTest>

#include "browser-test-env.h"
#include "client/filebrowser/clock.h"
#include "client/ui/file-browser/browser-search.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/search-query.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

// The searches of one library, with what they tell the window written down
// as "cleared", "started quick", "started form", "found a.txt b.txt",
// "failed".
class SearchRig
{
public:
    SearchRig(BrowserFixture &f, const ServerRepo &repo)
        : controller(*f.dm(), prompts, {f.account, repo, "/", false}, nullptr), search(controller, prompts, nullptr)
    {
        QObject::connect(&search, &BrowserSearch::cleared, &search, [this] { events << "cleared"; });
        QObject::connect(&search, &BrowserSearch::started, &search,
                         [this](bool quick) { events << (quick ? "started quick" : "started form"); });
        QObject::connect(&search, &BrowserSearch::found, &search, [this](const std::vector<FileSearchResult> &hits) {
            QStringList names;
            for (const FileSearchResult &hit : hits)
                names << hit.name;
            names.sort();
            events << ("found " + names.join(' ')).trimmed();
        });
        QObject::connect(&search, &BrowserSearch::failed, &search, [this] { events << "failed"; });
        setBrowserClockForTests([this] { return now; });
    }
    ~SearchRig() { setBrowserClockForTests({}); }

    // Waits for the events to number n.
    bool waitEvents(int n) { return waitFor([&] { return events.size() >= n; }, 20000); }

    qint64 now = 1000000;
    RecordingPrompts prompts;
    FileBrowserController controller;
    BrowserSearch search;
    QStringList events;
};

class TestFbSearchController : public QObject
{
    Q_OBJECT

private slots:
    void quickSearchesWaitForAPause()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/report 1.txt", "r"}, {"report 2.txt", "r"}, {"x.txt", "x"}});
        SearchRig rig(f, f.repoRecord(id, "Docs"));
        f.server.clearRequests();

        // Two bytes are too few; one CJK ideograph (three) is enough.
        rig.search.setKeyword("re");
        QCOMPARE(rig.events, QStringList{"cleared"});
        rig.search.setKeyword("rep");
        rig.now += 300; // not yet a pause
        QTest::qWait(700);
        QCOMPARE(rig.events, QStringList{"cleared"});
        QCOMPARE(f.server.requestsTo("/api2/search/").size(), 0);
        rig.now += 1;
        QVERIFY(rig.waitEvents(3));
        QCOMPARE(rig.events.mid(1), (QStringList{"started quick", "found report 1.txt report 2.txt"}));
        QCOMPARE(f.server.requestsTo("/api2/search/").size(), 1);

        // Sent once: the keyword waits for the next edit.
        QTest::qWait(700);
        QCOMPARE(rig.events.size(), 3);

        rig.events.clear();
        rig.search.setKeyword("x.t");
        rig.search.searchAgain(); // a refresh: no pause to wait for
        QCOMPARE(rig.events, QStringList{"started quick"});
        QVERIFY(rig.waitEvents(2));
        QCOMPARE(rig.events.last(), QString("found x.txt"));
        rig.events.clear();
        rig.search.setKeyword(QString::fromUtf8("\u62a5"));
        QVERIFY(rig.events.isEmpty());
    }

    void theFormWaitsForTheTyping()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/report 1.txt", "r"}, {"report 2.txt", "r"}});
        SearchRig rig(f, f.repoRecord(id, "Docs"));
        AdvancedSearchForm form;
        rig.search.searchForm(form); // no keyword
        form.keyword = "report";
        rig.search.setKeyword("repo");
        rig.search.searchForm(form); // the bar's keyword is being typed
        QTest::qWait(100);
        QVERIFY(rig.events.isEmpty());

        rig.now += 301;
        QVERIFY(rig.waitEvents(2)); // the quick search of the bar
        rig.events.clear();
        rig.search.searchForm(form);
        QCOMPARE(rig.events, QStringList{"started form"});
        QVERIFY(rig.waitEvents(2));
        QCOMPARE(rig.events.last(), QString("found report 1.txt report 2.txt"));
    }

    void aNewerSearchReplacesTheOneOut()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"alpha.txt", "a"}, {"beta.txt", "b"}});
        SearchRig rig(f, f.repoRecord(id, "Docs"));
        f.server.addFault({{"path", "^/api2/search/$"}, {"query", "q=alp"}, {"delay", 1.0}, {"times", 1}});
        rig.search.setKeyword("alp");
        rig.search.searchAgain();
        rig.search.setKeyword("bet");
        rig.search.searchAgain();
        QVERIFY(rig.waitEvents(3));
        QTest::qWait(1500); // the first reply has come and gone
        QCOMPARE(rig.events, (QStringList{"started quick", "started quick", "found beta.txt"}));
    }

    void aFailureIsTold()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"alpha.txt", "a"}});
        SearchRig rig(f, f.repoRecord(id, "Docs"));
        f.server.addFault({{"path", "^/api2/search/$"}, {"status", 500}, {"times", 1}});
        rig.search.setKeyword("alp");
        rig.search.searchAgain();
        QVERIFY(rig.waitEvents(2));
        QCOMPARE(rig.events, (QStringList{"started quick", "failed"}));
        QCOMPARE(rig.prompts.lines(), QStringList{"warning(The search failed: Parse json Error)"});
    }
};

ZELVORA_TEST_MAIN(TestFbSearchController)
#include "tst_fb_search_controller.moc"
