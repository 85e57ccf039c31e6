// Pictures of the activities, starred files and search tabs, the
// modification details and the server status dialog in both themes, with
// data from the stand-in server, kept under the build's ui-shots/ folder for
// a person to look at; the two dialogs go through the accessibility walk
// (names, Tab order, visible focus).
#include <QListWidget>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QListView>
#include <QTcpServer>

#include "client/services/server-status-service.h"
#include "client/ui/activities/activities-tab.h"
#include "client/ui/activities/event-details-dialog.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/activities/events-list-view.h"
#include "client/ui/search/search-tab.h"
#include "client/ui/server-status/server-status-dialog.h"
#include "client/ui/starred/starred-files-tab.h"
#include "client/utils/style/theme.h"
#include "client/widgets/search-bar.h"
#include "tabs-test-env.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/layout-fit.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/sentence-case.h"
#include "tests/support/text-contrast.h"

namespace {

// Makes the folder hold exactly the given files, the map going from relative path to size in
// bytes. The contents are all "x", so two files of equal size are identical.
void writeTree(const QString &folder, const QMap<QString, int> &files)
{
    // Every commit reuses the same folder. Without emptying it, files from an earlier commit or
    // another library would be seeded again and no deletion would ever show.
    QDir(folder).removeRecursively();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(it.value(), 'x'));
    }
}

// The library's name (at the top right of each event) and the kind of
// change on its badge read on what they are drawn on: the brand green read
// 1.89:1 on the light theme's cards, and the badge's light grey 1.7:1 on its
// green.
QStringList faintEventTexts(QListView *view)
{
    // Returns one description for each text that falls short, or an empty list when all can be
    // read. A view without rows also gives an empty list, so the caller first waits for the page
    // with events.
    QStringList found;
    // One fixed pixel format without transparency, so that the contrast is measured on the colours
    // as drawn.
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // At most three rows are measured; with fewer events, as many as there are.
    for (int row = 0; row < qMin(3, view->model()->rowCount()); ++row) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        // The areas follow the positions at which the rows are painted and have to move with them.
        // In a row 420 pixels wide starting at 0, the name's area runs from 420 - 29 - 60 = 331 to
        // 391, and the badge's from 32 to 72.
        const struct {
            const char *what;
            QRect area;
        } parts[] = {{"library name", QRect(r.left() + r.width() - 29 - 60, r.top() + 26, 60, 16)},
                     {"badge", QRect(r.left() + 32, r.top() + 46, 40, 16)}};
        for (const auto &part : parts) {
            const double contrast = text_contrast::inkContrast(image, QRegion(part.area), 10);
            if (contrast < text_contrast::kReadable)
                found << QString("row %1, %2: %3:1").arg(row).arg(part.what).arg(contrast, 0, 'f', 2);
        }
    }
    return found;
}

} // namespace

// Both tests draw on the data built once in initTestCase(). Each goes through the two themes in a
// loop, setting the theme before it constructs the widgets to be pictured.
class TestTabsShots : public QObject
{
    Q_OBJECT
private:
    TabsTestEnv *env = nullptr;
    QString plans;
    // Overwritten by every call of commit(), so it ends up as the head of the last one. The commit
    // with the rename therefore has to stay last in initTestCase().
    QString renameCommit;

    // The map is the library's whole tree and not a list of changes: a file left out of it is
    // deleted by the commit. The last argument is the commit's age in seconds, so 7200 dates it
    // two hours back.
    void commit(const QString &library, const QMap<QString, int> &files, const QString &desc, const QString &author,
                qint64 ago)
    {
        const QString folder = env->env.path("tree");
        writeTree(folder, files);
        const QJsonValue head = env->server.admin(
            "POST", "libraries/" + library + "/seed",
            {{"folder", folder}, {"desc", desc}, {"modifier", author},
             {"ctime", QDateTime::currentSecsSinceEpoch() - ago}});
        // The reply to the seed request names the new head commit, which dialogsInBothThemes()
        // later opens.
        renameCommit = head.toObject().value("head").toString();
    }

private slots:
    void initTestCase()
    {
        env = new TabsTestEnv;
        plans = env->server.newLibrary("Project plans");
        const QString photos = env->server.newLibrary("Photos 2024");
        const QString handbook = env->server.newLibrary("Team handbook with a rather long library name");
        // Kept in a variable because the second commit to this library is made by altering it.
        QMap<QString, int> tree{{"budget.xlsx", 5000}, {"notes/kickoff.docx", 12000}, {"drafts/outline.md", 800}};
        commit(plans, tree, "Added \"budget.xlsx\" and 2 more files.", "ann@example.com", 86400 * 3);
        commit(photos, {{"holiday/IMG_0001.jpg", 250000}, {"holiday/IMG_0002.jpg", 260000}},
               "Added directory \"holiday\"", "bob@example.com", 7200);
        commit(handbook, {{"welcome.pdf", 90000}}, "Added \"welcome.pdf\".", "carol.longname@example.com", 1800);
        // Together these edits give one change of each kind: outline.md deleted, the kickoff
        // document renamed, schedule.pdf added and budget.xlsx modified by growing from 5000 to
        // 5200 bytes. The renamed file keeps its 12000 bytes, so its contents are identical under
        // both names. dialogsInBothThemes() counts on exactly these four rows.
        tree.remove("drafts/outline.md");
        tree.remove("notes/kickoff.docx");
        tree.insert("notes/kick-off meeting.docx", 12000);
        tree.insert("schedule.pdf", 30000);
        tree.insert("budget.xlsx", 5200);
        commit(plans, tree, "Added \"schedule.pdf\"\nRemoved directory \"drafts\"\nRenamed \"kickoff.docx\"",
               "ann@example.com", 600);
        // The ages run from ten minutes to twenty days, so the rows show different kinds of
        // relative time. The last star is a library root, the second a folder.
        const struct {
            QString repo;
            const char *path;
            bool dir;
            qint64 ago;
        } stars[] = {{plans, "/schedule.pdf", false, 600},
                     {plans, "/notes", true, 3600},
                     {photos, "/holiday/IMG_0001.jpg", false, 7200},
                     {handbook, "/", true, 86400 * 20}};
        for (const auto &star : stars)
            env->server.admin("POST", "starred", {{"email", kUser}, {"repo_id", star.repo}, {"path", star.path},
                                                  {"is_dir", star.dir},
                                                  {"mtime", QDateTime::currentSecsSinceEpoch() - star.ago}});
        std::vector<ServerRepo> repos;
        // Ids and names are paired by position, so both lists must keep the same order.
        const QStringList ids{plans, photos, handbook};
        const QStringList names{"Project plans", "Photos 2024", "Team handbook with a rather long library name"};
        for (int i = 0; i < ids.size(); ++i) {
            ServerRepo repo;
            repo.id = ids[i];
            repo.name = names[i];
            repos.push_back(repo);
        }
        RepoService::instance()->setServerRepos(repos);
        env->useServer(true, "11.0.0");
    }
    void cleanupTestCase() { delete env; }

    void tabsInBothThemes()
    {
        // 0 is the light theme and 1 the dark one.
        for (int theme : {0, 1}) {
            env->setTheme(theme);
            ActivitiesTab activities(env->applet.windows());
            activities.resize(420, 640);
            activities.show();
            // The events come from the server after the tab is shown; a picture taken earlier
            // would show another page of the stack.
            QVERIFY(waitFor([&] { return activities.stack()->currentIndex() == ActivitiesTab::PageEvents; }));
            QVERIFY(saveShot(&activities, "activities-tab", theme));
            const QStringList faint = faintEventTexts(activities.listView());
            // The theme goes into the message because the same check runs once in each round.
            QVERIFY2(faint.isEmpty(), qPrintable(QString(theme ? "dark: " : "light: ") + faint.join("; ")));

            StarredFilesTab starred(env->applet.accounts());
            starred.resize(420, 480);
            starred.show();
            QVERIFY(waitFor([&] { return starred.stack()->currentIndex() == StarredFilesTab::PageList; }));
            QVERIFY(saveShot(&starred, "starred-tab", theme));

            SearchTab search(env->applet.accounts());
            search.resize(420, 480);
            search.show();
            QVERIFY(saveShot(&search, "search-tab-idle", theme));
            // Before a search, and while the keyword is too short for one,
            // the page says what starts a search, whole.
            search.searchBar()->setText("e");
            QCOMPARE(search.stack()->currentIndex(), int(SearchTab::PageIdle));
            // Hidden labels are passed over. Comparing the whole list, and not searching it, also
            // fails when the page shows a second text besides the idle one.
            QStringList shown;
            for (const QLabel *label : search.stack()->currentWidget()->findChildren<QLabel *>())
                if (label->isVisible())
                    shown << label->text();
            QCOMPARE(shown, QStringList{search.idleText()});
            QVERIFY(!search.idleText().isEmpty());
            const QStringList cut = layout_fit::problems(&search);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
            // Long enough to search for, unlike the single letter above, and contained in seeded
            // names such as "schedule.pdf" and "welcome.pdf".
            search.searchBar()->setText("pdf");
            search.refresh();
            QVERIFY(waitFor([&] { return search.stack()->currentIndex() == SearchTab::PageResults; }));
            QVERIFY(saveShot(&search, "search-tab", theme));
            search.searchBar()->setText("zzz-nothing");
            search.refresh();
            QVERIFY(waitFor([&] { return search.stack()->currentIndex() == SearchTab::PageNoResults; }));
            QVERIFY(saveShot(&search, "search-tab-no-results", theme));
            // The fault is limited to one request because nothing in this class clears faults: a
            // lasting one would make the searches of the second theme's round fail as well.
            env->server.addFault({{"path", "/api2/search/"}, {"status", 500}, {"times", 1}});
            search.refresh();
            QVERIFY(waitFor([&] { return search.stack()->currentIndex() == SearchTab::PageFailed; }));
            QVERIFY(saveShot(&search, "search-tab-failed", theme));
        }
    }

    void dialogsInBothThemes()
    {
        // Declared outside the loop so that it goes on listening through both rounds. It accepts
        // connections and never answers, which leaves its row neither connected nor disconnected.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress("127.0.0.3")));
        AccountManager *accounts = env->applet.accounts();
        accounts->setCurrentAccount(Account(QUrl(QString("http://127.0.0.3:%1").arg(silent.serverPort())), "u", "t"));
        accounts->setCurrentAccount(Account(QUrl("http://127.0.0.2:1"), "u", "t"));
        // Comes after the two made-up accounts so that the seeded server is the current one again;
        // the details dialog below is given the current account. The three hosts make the three
        // rows awaited in the status dialog.
        env->useServer(true, "11.0.0");
        ServerStatusService::instance()->refresh();
        for (int theme : {0, 1}) {
            env->setTheme(theme);
            // The library and the commit are all that is filled in; the list of changed files is
            // fetched with them, hence the wait for the list page.
            DrovEvent event;
            event.repoId = plans;
            event.commitId = renameCommit;
            EventDetailsDialog details(event, env->applet.accounts()->currentAccount(),
                                       env->applet.windows().iconFont);
            QVERIFY(waitFor([&] { return details.pages()->currentIndex() == EventDetailsDialog::PageList; }));
            QVERIFY(saveShot(&details, "event-details-dialog", theme));
            QVERIFY2(sentence_case::capitalisedWords(details.windowTitle()).isEmpty(),
                     qPrintable(details.windowTitle()));
            // The changed files' rows lie on the theme's background (a fixed
            // white one glared in the dark theme): beside the first row's text.
            auto *files = details.findChild<QListView *>();
            QVERIFY(files && files->model()->rowCount() > 0);
            const QRect row = files->visualRect(files->model()->index(0, 0));
            // Four pixels in from the right edge at half height, where a short file name does not
            // reach.
            const QColor fill = files->viewport()->grab().toImage().pixelColor(row.right() - 4, row.center().y());
            QVERIFY2(fill == themeColor(PrimaryBackgroundColor), qPrintable(fill.name()));
            // And so does the room below the last row: no band of another colour.
            const QRect last = files->visualRect(files->model()->index(files->model()->rowCount() - 1, 0));
            // The rectangle asked for is as tall as the viewport but starts below the last row, so
            // it hangs over the bottom. Cutting it to the viewport keeps QImage::copy() from
            // padding the picture with pixels that were never drawn.
            const QImage below = files->viewport()->grab().toImage().copy(
                QRect(0, last.bottom() + 1, files->viewport()->width(), files->viewport()->height()).intersected(
                    files->viewport()->rect()));
            // Guarantees a real strip to sample. Were the rows to fill the view, the three points
            // below would lie outside the picture.
            QVERIFY2(below.height() > 20, qPrintable(QString::number(below.height())));
            QStringList band;
            // Near the top left corner, in the middle and near the bottom right corner, so that a
            // band along an edge is noticed as well as a wrong fill.
            for (const QPoint &at : {QPoint(2, 2), QPoint(below.width() / 2, below.height() / 2),
                                     QPoint(below.width() - 3, below.height() - 3)})
                if (below.pixelColor(at) != themeColor(PrimaryBackgroundColor))
                    band << QString("%1 at %2,%3").arg(below.pixelColor(at).name()).arg(at.x()).arg(at.y());
            QVERIFY2(band.isEmpty(), qPrintable(band.join("; ")));
            // Each kind of change (added, deleted, modified, renamed) reads
            // on them in either theme: a fixed green and yellow did not on white.
            const QImage rows = files->viewport()->grab().toImage();
            // Collected and reported together, so that one run names every kind of change that
            // cannot be read.
            QStringList unreadable;
            for (int i = 0; i < files->model()->rowCount(); ++i) {
                const auto *item = static_cast<EventDetailsListModel *>(files->model())->fileItem(
                    files->model()->index(i, 0));
                const QRect cell = files->visualRect(files->model()->index(i, 0));
                // The text begins 27 pixels into the row and is as wide as the list's font makes
                // it. Measuring just this area leaves out whatever is drawn to its left. The
                // offset has to follow the way the rows are painted.
                const QRect text(cell.left() + 27, cell.top(), files->fontMetrics().horizontalAdvance(item->displayText()),
                                 cell.height());
                const double contrast =
                    text_contrast::inkContrast(rows, QRegion(text), text_contrast::inkOf(item->displayText()));
                if (contrast < text_contrast::kReadable)
                    unreadable << QString("%1: %2").arg(item->displayText()).arg(contrast, 0, 'f', 2);
            }
            // Without this count the loop above could pass by having looked at too few rows. Four
            // means that all four kinds were measured.
            QCOMPARE(files->model()->rowCount(), 4);
            QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
            A11Y_WALK(&details, "event details");

            ServerStatusDialog status;
            status.show();
            QVERIFY(waitFor([&] { return status.list()->count() == 3; }));
            // Rows are in order of host, so item 1 is 127.0.0.2. Waiting until its refusal has
            // come in keeps the picture from catching the row before its state is known.
            QVERIFY(waitFor([&] { return status.list()->item(1)->toolTip() == "disconnected"; }));
            QVERIFY(saveShot(&status, "server-status-dialog", theme));
            A11Y_WALK(&status, "server status");
        }
    }
};

ZELVORA_TEST_MAIN(TestTabsShots)
#include "tst_tabs_shots.moc"
