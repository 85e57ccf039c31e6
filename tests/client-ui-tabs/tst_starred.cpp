// The starred files tab against the stand-in server: the two forms by server
// version, newest first, the second line of each form, the empty page, one
// request at a time and none for an account that is gone; the web pages
// and the items it opens.
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>

#include "client/ui/starred/starred-file-delegate.h"
#include "client/ui/starred/starred-files-model.h"
#include "client/ui/starred/starred-files-tab.h"
#include "client/ui/starred/starred-files-view.h"
#include "client/utils/display-texts.h"
#include "tabs-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Names come out in row order, so comparing them with a fixed list checks the sorting as well as
// the contents.
QStringList names(const StarredFilesListModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->itemAt(model->index(row, 0))->name();
    return out;
}

// Builds an item without a server. The id "L" and the name "Work" are what the expected web paths
// and the recorded hooks are written against, so a change here has to be made there too. Time and
// size are not assigned.
StarredItem starred(int type, const QString &path, const QString &objName = QString())
{
    StarredItem item;
    item.repoId = "L";
    item.repoName = "Work";
    item.type = type;
    item.path = path;
    item.objName = objName;
    // Just a file without an object name counts as the older form: starred(FILE, "/a.pdf") gives
    // false, while starred(FILE, "/a.pdf", "a") and any folder or library give true.
    item.isV2 = type != StarredItem::FILE || !objName.isEmpty();
    return item;
}

} // namespace

// The tests share one environment and the stars seeded by initTestCase(). Those that build a tab
// call useServer() first, because the tab asks for its list as soon as it is constructed, with
// whatever account and server version are current then.
class TestStarred : public QObject
{
    Q_OBJECT
private:
    TabsTestEnv *env = nullptr;
    QString docs;

    // Returns at once when nothing is in progress. Tests call it straight after constructing a
    // tab, which works because the constructor has already started a request.
    bool waitForReply(StarredFilesTab &tab)
    {
        return waitFor([&] { return !tab.inProgress(); });
    }

    // The starred requests the server received, by path.
    QStringList starredRequests()
    {
        QStringList paths;
        // The substring matches both forms of the address, "/api2/starredfiles/" and
        // "/api/v2.1/starred-items/". cleanup() empties the log after each test and data row, so
        // counts do not carry over.
        for (const QJsonObject &sent : env->server.requests())
            if (sent["path"].toString().contains("starred"))
                paths << sent["path"].toString();
        return paths;
    }

private slots:
    void initTestCase()
    {
        env = new TabsTestEnv;
        docs = env->server.newLibrary("Docs #1");
        const QString folder = env->env.path("seed");
        QDir().mkpath(folder + "/reports");
        for (const char *name : {"a.txt", "b.txt", "reports/c.txt"}) {
            // The file is closed at the end of each round, so the contents are on disk before the
            // seed request below has the server read the folder. The five bytes written are the "5
            // B" that formByServerVersion() expects.
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("12345");
        }
        env->server.admin("POST", "libraries/" + docs + "/seed", {{"folder", folder}});
        // The times are deliberately out of order, so that newest first can only come from
        // sorting: 400 reports, 300 b.txt, 200 c.txt, 100 a.txt, 50 the library root. The root's
        // path has no last part to show, and its row carries the library's name, "Docs #1".
        const struct {
            const char *path;
            bool dir;
            int mtime;
        } stars[] = {{"/a.txt", false, 100}, {"/reports", true, 400}, {"/b.txt", false, 300},
                     {"/reports/c.txt", false, 200}, {"/", true, 50}};
        for (const auto &star : stars)
            env->server.admin("POST", "starred", {{"email", kUser}, {"repo_id", docs}, {"path", star.path},
                                                  {"is_dir", star.dir}, {"mtime", star.mtime}});
    }
    void cleanupTestCase() { delete env; }
    void cleanup()
    {
        // Runs after every test and data row. A fault left in place would hit the next test's
        // requests.
        env->server.clearFaults();
        env->server.clearRequests();
    }

    void formByServerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("shown");
        // The older form lists files alone, so the folder and the library root among the five
        // seeded stars are missing here and three rows remain.
        QTest::newRow("6.3.0") << "6.3.0" << "/api2/starredfiles/" << QStringList({"b.txt", "c.txt", "a.txt"});
        QTest::newRow("7.0.0") << "7.0.0" << "/api/v2.1/starred-items/"
                               << QStringList({"reports", "b.txt", "c.txt", "a.txt", "Docs #1"});
    }
    void formByServerVersion()
    {
        QFETCH(QString, version);
        env->useServer(true, version.toLatin1().constData());
        StarredFilesTab tab(env->applet.accounts());
        QVERIFY(waitForReply(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageList));
        QTEST(names(tab.model()), "shown");
        QFETCH(QString, path);
        QCOMPARE(starredRequests(), QStringList{path});
        // The older form knows sizes; the newer only times.
        const StarredItem *top = tab.model()->itemAt(tab.model()->index(0, 0));
        const QString time = relativeTimeText(top->mtime);
        QCOMPARE(StarredFileItemDelegate::detailText(*top), top->isV2 ? time : "5 B  " + time);
    }

    void emptyList()
    {
        // A fresh user is needed because the usual one already has the stars from initTestCase().
        const QString other = "nobody@example.org";
        env->server.admin("POST", "users", {{"email", other}, {"password", "pw"}});
        env->useServer(true, "7.0.0", other, env->server.login(other, "pw"));
        StarredFilesTab tab(env->applet.accounts());
        QVERIFY(waitForReply(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageEmpty));
        QCOMPARE(tab.findChild<QLabel *>("emptyText")->text(), QString("You have no starred files yet."));
    }

    void oneRequestAtATime()
    {
        env->useServer(true, "7.0.0");
        // The half second holds the constructor's request open while both refreshes arrive. They
        // are dropped and not queued, so the count is still 1 after the reply; a refresh made once
        // the tab is idle sends the second request. The fault applies once, so that one is not
        // delayed.
        env->server.addFault({{"path", "/api/v2.1/starred-items/"}, {"delay", 0.5}, {"times", 1}});
        StarredFilesTab tab(env->applet.accounts());
        tab.refresh();
        tab.refresh();
        QVERIFY(waitForReply(tab));
        QCOMPARE(starredRequests().size(), 1);
        tab.refresh();
        QVERIFY(waitForReply(tab));
        QCOMPARE(starredRequests().size(), 2);
    }

    // The second account has no stars, so the two replies lead to different pages: its own to the
    // empty page, the first account's to a list with rows. A late reply that got through would
    // show up in both the page and the row count.
    void replyOfAnEarlierAccountIsDropped()
    {
        const QString bob = "bob@example.org";
        env->server.admin("POST", "users", {{"email", bob}, {"password", "pw"}});
        const QString bobToken = env->server.login(bob, "pw");
        env->useServer(true, "7.0.0");
        env->server.addFault({{"path", "/api/v2.1/starred-items/"}, {"delay", 1.0}, {"times", 1}});
        StarredFilesTab tab(env->applet.accounts());
        // The wait also makes sure that the first account's request uses up the one-time delay,
        // leaving the second account's request to be answered promptly.
        QTest::qWait(200); // alice's request is on its way
        env->useServer(true, "7.0.0", bob, bobToken);
        tab.refresh(); // as the panel does on an account change
        QVERIFY(waitForReply(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageEmpty));
        // The delayed reply is due about 1000 ms after the first request. The 200 ms above and
        // these 1200 ms together reach past that moment.
        QTest::qWait(1200); // alice's late reply changes nothing
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageEmpty));
        QCOMPARE(tab.model()->rowCount(), 0);
    }

    void failureOnlyReplacesTheSpinner()
    {
        env->useServer(true, "7.0.0");
        env->server.addFault({{"path", "/api/v2.1/starred-items/"}, {"status", 500}, {"delay", 0.3}});
        StarredFilesTab tab(env->applet.accounts());
        QVERIFY(waitForReply(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageFailed));
        // This request is still open when the token is cleared on the next line. Its failure
        // arrives after the logged-out page is up and must not put the failure page in its place,
        // hence the second check after waiting.
        tab.refresh();
        env->applet.accounts()->clearAccountToken(env->applet.accounts()->currentAccount());
        tab.refresh(); // logged out: shown at once
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageLoggedOut));
        QVERIFY(waitForReply(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(StarredFilesTab::PageLoggedOut));
    }

    void webPages_data()
    {
        QTest::addColumn<StarredItem>("item");
        // The page is relative to the server's address, without a leading slash. A file gives
        // lib/<id>/file<path>, a folder library/<id>/<library name><path>, and a library root adds
        // no path at all.
        QTest::addColumn<QString>("page");
        QTest::newRow("file") << starred(StarredItem::FILE, "/docs/a.txt") << "lib/L/file/docs/a.txt";
        QTest::newRow("folder") << starred(StarredItem::DIR, "/docs", "docs") << "library/L/Work/docs";
        QTest::newRow("library root") << starred(StarredItem::REPO, "/", "Work") << "library/L/Work";
        // Unescaped, "#" would begin a fragment and "?" a query, cutting the path short. The
        // slashes between folders stay as they are.
        QTest::newRow("names with # ? %") << starred(StarredItem::FILE, "/a#b/c?d%e.txt")
                                          << "lib/L/file/a%23b/c%3Fd%25e.txt";
        // The library's name is part of a folder's address too and needs the same escaping: "Team
        // #2" becomes "Team%20%232".
        StarredItem hashLibrary = starred(StarredItem::DIR, "/x", "x");
        hashLibrary.repoName = "Team #2";
        QTest::newRow("library name with #") << hashLibrary << "library/L/Team%20%232/x";
    }
    void webPages()
    {
        QFETCH(StarredItem, item);
        QFETCH(QString, page);
        QCOMPARE(StarredFilesListView::webPath(item), page);
        const Account account = env->useServer(true, "7.0.0");
        RecordingHooks hooks;
        StarredFilesListView view(env->applet.accounts());
        // The view takes the item from the action's data, so the test can set it directly and
        // needs neither a model nor a selection.
        view.viewOnWebAction()->setData(QVariant::fromValue(item));
        view.viewFileOnWeb();
        QCOMPARE(hooks.pages.size(), 1);
        // Both sides are compared fully encoded. That catches a path escaped twice, where "%23"
        // would have turned into "%2523".
        QCOMPARE(hooks.pages.first().toString(QUrl::FullyEncoded),
                 account.serverUrl.toString(QUrl::FullyEncoded) + "/" + page);
    }

    void openingItems()
    {
        env->useServer(true, "7.0.0");
        // The id has to be the repoId that starred() gives its items.
        env->listLibraries({"L"});
        RecordingHooks hooks;
        StarredFilesListView::openItem(starred(StarredItem::FILE, "/docs/a.txt"), nullptr);
        QCOMPARE(hooks.listed, QStringList{"L:/docs"}); // the file is looked up in its folder
        StarredFilesListView::openItem(starred(StarredItem::REPO, "/", "Work"), nullptr);
        StarredFilesListView::openItem(starred(StarredItem::DIR, "/docs", "docs"), nullptr);
        // Browsing takes the folder without its leading slash, so a library root is "L:" and
        // "/docs" is "L:docs". The listing recorded above keeps the slash.
        QCOMPARE(hooks.browsed, QStringList({"L:", "L:docs"}));
    }

    void menuFollowsTheSelection()
    {
        StarredFilesListModel model;
        StarredFilesListView view(env->applet.accounts());
        view.setModel(&model);
        model.setFiles({starred(StarredItem::FILE, "/a.txt")});
        // The row exists but is not current yet, and that alone must leave both actions disabled.
        view.updateActions();
        QVERIFY(!view.openAction()->isEnabled() && !view.viewOnWebAction()->isEnabled());
        view.setCurrentIndex(model.index(0, 0));
        view.updateActions();
        QVERIFY(view.openAction()->isEnabled() && view.viewOnWebAction()->isEnabled());
        // The action carries a copy of the item, which is what webPages() relies on when it fills
        // in the data itself.
        QCOMPARE(view.openAction()->data().value<StarredItem>().path, QString("/a.txt"));
    }

    void iconsByKind()
    {
        QCOMPARE(StarredFileItemDelegate::iconPath(starred(StarredItem::FILE, "/a.pdf")),
                 QString(":/images/files_v2/file_pdf.png"));
        QCOMPARE(StarredFileItemDelegate::iconPath(starred(StarredItem::DIR, "/d", "d")),
                 QString(":/images/main-panel/folder.svg"));
        QCOMPARE(StarredFileItemDelegate::iconPath(starred(StarredItem::REPO, "/", "Work")),
                 QString(":/images/main-panel/library-normal.svg"));
        // The comparisons above look at path strings only. A path missing from the resources would
        // still make a QIcon, but its pixmap would be null.
        for (auto type : {StarredItem::FILE, StarredItem::DIR, StarredItem::REPO})
            QVERIFY(!QIcon(StarredFileItemDelegate::iconPath(starred(type, "/a.pdf", "a"))).pixmap(40, 40).isNull());
    }
};

ZELVORA_TEST_MAIN(TestStarred)
#include "tst_starred.moc"
