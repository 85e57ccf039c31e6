// The activities tab against the stand-in server: both server forms with
// their paging, the failure pages, the row tool tip; and the modification
// details of one commit, with the password of an encrypted library and a
// path that climbs out of its library.
#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolTip>
#include <limits>

#include "client/api/requests-activities.h"
#include "client/ui/activities/activities-tab.h"
#include "client/ui/activities/event-details-dialog.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/activities/event-details-view.h"
#include "client/ui/activities/event-item-delegate.h"
#include "client/ui/activities/events-list-model.h"
#include "client/ui/activities/events-list-view.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/tabs/card-painter.h"
#include "client/utils/brand.h"
#include "client/widgets/load-more-button.h"
#include "tabs-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Opaque pixels of the colour (antialiased edges left out).
int pixelsIn(const QImage &image, const QColor &colour)
{
    // Adds up one bool per pixel. Each channel may be off by up to 7, and alpha has to be above
    // 200, so the half-transparent rim of a glyph doesn't count.
    int count = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 200 && qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8
                     && qAbs(c.blue() - colour.blue()) < 8;
        }
    return count;
}

// Writes each map entry below the folder, the key being a relative path such as "gone/a.txt".
// QVERIFY in a helper leaves only the helper: on a failed open the test is marked failed, but the
// caller runs on.
void writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        // QFile::open doesn't create missing folders, so the parent of a nested key has to exist
        // first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

// The event rows' descriptions, top to bottom.
QStringList rowTexts(const EventsListModel *model)
{
    // Rows for which the model has no event are left out, so the list can be shorter than
    // rowCount().
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const DrovEvent *event = model->eventAt(model->index(row, 0)))
            texts << event->desc;
    return texts;
}

} // namespace

// The tests share one server and one applet. The account made current by one test is still there
// in the next, so each test that needs a login calls useServer() itself, also because cleanup()
// removes the fault that useServer() sets on the server information.
class TestActivities : public QObject
{
    Q_OBJECT
private:
    TabsTestEnv *env = nullptr;
    QStringList libraries;
    QString docs;
    // Head of the Docs library after its second seed; the details test lists what this commit
    // changed against the first seed.
    QString commit;

    // The tab, once it shows something other than the spinner.
    bool waitForPage(ActivitiesTab &tab)
    {
        // Any page but the spinner ends the wait, the failure page included, so callers still
        // compare the index with the page they expect.
        return waitFor([&] { return tab.stack()->currentIndex() != ActivitiesTab::PageLoading; });
    }

private slots:
    void initTestCase()
    {
        env = new TabsTestEnv;
        // The paging tests count on these numbers: 29 libraries and Docs give 30 creation commits,
        // and the two seeds below bring the total to 32. Another library or seed here changes the
        // row counts they expect.
        for (int i = 0; i < 29; ++i)
            libraries << env->server.newLibrary(QString("lib%1").arg(i, 2, 10, QChar('0')));
        // One library with a commit that adds a file, deletes a folder and
        // renames a file.
        docs = env->server.newLibrary("Docs");
        // Two states of one library. From first to second, keep.txt stays, old.txt turns into
        // new.txt with the same content and so counts as a rename, the folder gone disappears and
        // added.txt is new.
        const QString first = env->env.path("first"), second = env->env.path("second");
        writeFiles(first, {{"keep.txt", "same"}, {"old.txt", "moved"}, {"gone/a.txt", "a"}});
        writeFiles(second, {{"keep.txt", "same"}, {"new.txt", "moved"}, {"added.txt", "fresh"}});
        // Dated after every library's creation, so that they are the newest.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The order of the seeds matters: the second commit is compared with this one. The 30
        // seconds between their times keep their order in the lists definite.
        env->server.admin("POST", "libraries/" + docs + "/seed", {{"folder", first}, {"ctime", now + 30}});
        commit = env->server
                     .admin("POST", "libraries/" + docs + "/seed",
                            {{"folder", second}, {"desc", "Added \"added.txt\""}, {"ctime", now + 60}})
                     .toObject()
                     .value("head")
                     .toString();
    }
    void cleanupTestCase() { delete env; }
    // Runs after every test function and every data row. Without it a left-over fault would hit
    // the next test, and the recorded requests, which tests compare as whole lists, would include
    // those of earlier tests.
    void cleanup()
    {
        env->server.clearFaults();
        env->server.clearRequests();
    }

    void loggedOutSendsNothing()
    {
        env->logout();
        ActivitiesTab tab(env->applet.windows());
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageLoggedOut));
        // Gives a request sent late, from the event loop, time to reach the server before its
        // absence is checked.
        QTest::qWait(100);
        QVERIFY(env->server.requestsTo("/api/v2.1/activities/").isEmpty());
        QVERIFY(env->server.requestsTo("/api2/events/").isEmpty());
    }

    void newerServerPagesWithLoadMoreRow()
    {
        // The version decides which form the tab asks for: 7.0.0 leads to the activities with page
        // numbers, 6.2.0 in the next test to the event list with a start offset.
        env->useServer(true, "7.0.0");
        ActivitiesTab tab(env->applet.windows());
        tab.resize(400, 600);
        QVERIFY(waitForPage(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageEvents));
        EventsListModel *model = tab.model();
        QCOMPARE(model->rowCount(), 26); // 25 activities and the load-more row
        QVERIFY(model->loadMoreIndex().isValid());
        QCOMPARE(model->loadMoreIndex().row(), 25);
        EventItemDelegate delegate;
        QStyleOptionViewItem option;
        // The height of 10 matches neither expected result, so 85 and 120 have to come from the
        // kind of row and not from the rectangle passed in.
        option.rect = QRect(0, 0, 400, 10);
        QCOMPARE(delegate.sizeHint(option, model->loadMoreIndex()).height(), 85);
        QCOMPARE(delegate.sizeHint(option, model->index(0, 0)).height(), 120);
        // Starts at the largest value so that the first row passes. Equal times are allowed, since
        // many libraries can be created within the same second.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (int row = 0; row < 25; ++row) {
            const DrovEvent *event = model->eventAt(model->index(row, 0));
            QVERIFY(event && event->isV2);
            QVERIFY(event->timestamp <= previous);
            previous = event->timestamp;
        }
        // The newest commit renamed a file: its activity says so.
        const DrovEvent *newest = model->eventAt(model->index(0, 0));
        QCOMPARE(newest->desc, QString("old.txt => new.txt"));
        QCOMPARE(newest->operationText, QString("Renamed file"));

        QVERIFY(tab.loadMoreButton());
        tab.loadMoreButton()->button()->click();
        // A missing load-more row alone wouldn't prove that the second batch has arrived; more
        // than 26 rows does, as the first page had 25 events and that row.
        QVERIFY(waitFor([&] { return !model->loadMoreIndex().isValid() && model->rowCount() > 26; }));
        QCOMPARE(model->rowCount(), 32); // 32 commits in all, no load-more row
        // Collects the page number of each request recorded since the last cleanup(), in order. A
        // repeated first page or a needless third one would show up here.
        QStringList pages;
        for (const QJsonObject &sent : env->server.requestsTo("/api/v2.1/activities/"))
            pages << sent["query"]["page"].toString();
        QCOMPARE(pages, QStringList({"1", "2"}));
    }

    void olderServerReadsTheEventList()
    {
        env->useServer(true, "6.2.0");
        ActivitiesTab tab(env->applet.windows());
        QVERIFY(waitForPage(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageEvents));
        // Ten events are fewer than the 32 commits, so a load-more row follows them.
        QCOMPARE(tab.model()->rowCount(), 11); // a page of 10 and the load-more row
        // Commit descriptions come through the phrase table.
        QVERIFY(rowTexts(tab.model()).contains("Added \"added.txt\"."));
        QVERIFY(!tab.model()->eventAt(tab.model()->index(0, 0))->isV2);
        tab.loadMoreButton()->button()->click();
        // Twenty events and a new load-more row. The second request starts at 10, the number of
        // events already listed, and not at a page number.
        QVERIFY(waitFor([&] { return tab.model()->rowCount() == 21; }));
        QCOMPARE(env->server.requestsTo("/api2/events/").constLast()["query"]["start"].toString(), QString("10"));
    }

    void failuresAndRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::newRow("no activities on this server")
            << 404 << QString("File Activities are only supported in %1 Server Professional Edition.").arg(brandName())
            << false;
        QTest::newRow("server error") << 500 << QString("Failed to get actvities information. Please ") << true;
    }
    void failuresAndRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, link);
        env->useServer(true, "7.0.0");
        // The fault applies to one request only, so the first load fails and the retry after the
        // link gets the server's real answer.
        env->server.addFault({{"path", "/api/v2.1/activities/"}, {"status", status}, {"times", 1}});
        ActivitiesTab tab(env->applet.windows());
        QVERIFY(waitForPage(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageFailed));
        // Only the start is compared, because in the server error case the link follows the text.
        QVERIFY(tab.failedText()->text().startsWith(text));
        QCOMPARE(tab.failedText()->text().contains("href"), link);
        if (!link)
            return;
        // Stands for a click on the link. The spinner is expected at once, before the event loop
        // has run, and the retry must ask for page 1 again.
        emit tab.failedText()->linkActivated("#");
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageLoading));
        QVERIFY(waitForPage(tab));
        QCOMPARE(tab.stack()->currentIndex(), int(ActivitiesTab::PageEvents));
        QCOMPARE(env->server.requestsTo("/api/v2.1/activities/").constLast()["query"]["page"].toString(), QString("1"));
    }

    void toolTipShowsTheWholeTextAsText()
    {
        EventsListView view(env->applet.windows());
        EventsListModel model;
        view.setModel(&model);
        DrovEvent event;
        // Holds what a tool tip taken as rich text would lose: tags, a line break and a double
        // space. The tags must come out escaped, the white space unchanged.
        event.desc = "<b>a</b>\nsecond  line";
        event.timestamp = 10;
        model.addEvents({event}, false, true);
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint onRow = view.visualRect(model.index(0, 0)).center();
        // The cursor is put on the same spot that the help event names, so that both positions
        // agree.
        QCursor::setPos(view.viewport()->mapToGlobal(onRow));
        QHelpEvent help(QEvent::ToolTip, onRow, view.viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(view.viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains("&lt;b&gt;a&lt;/b&gt;\nsecond  line"));
        QToolTip::hideText();
        // QToolTip hides with a short delay, hence the retrying check. The old tip has to be gone
        // before the load-more row is tried, or it would pass for a tip of that row.
        QTRY_VERIFY(!QToolTip::isVisible());
        // The load-more row has none.
        const QPoint onLoadMore = view.visualRect(model.loadMoreIndex()).center();
        QCursor::setPos(view.viewport()->mapToGlobal(onLoadMore));
        QHelpEvent none(QEvent::ToolTip, onLoadMore, view.viewport()->mapToGlobal(onLoadMore));
        QApplication::sendEvent(view.viewport(), &none);
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    }

    // The second argument of addEvents() marks a further batch, the third asks for a load-more
    // row. Within the first batch the newest event comes first, so b (3) stands above a (1); c
    // goes to row 2 although its time, 9, is the newest of all. Only the further batch returns a
    // valid index, that of its first row.
    void laterBatchesGoBelow()
    {
        EventsListModel model;
        DrovEvent a, b, c;
        a.timestamp = 1;
        b.timestamp = 3;
        c.timestamp = 9;
        QVERIFY(!model.addEvents({a, b}, false, true).isValid());
        QCOMPARE(model.eventAt(model.index(0, 0))->timestamp, 3);
        // The load-more row stands at row 2, below a and b. It is taken out first, and c then gets
        // that row.
        model.removeRow(model.loadMoreIndex().row());
        const QModelIndex first = model.addEvents({c}, true, false);
        QCOMPARE(first.row(), 2);
        QCOMPARE(model.eventAt(first)->timestamp, 9);
        QVERIFY(!model.loadMoreIndex().isValid());
    }

    void badgeByKindOfRecord_data()
    {
        QTest::addColumn<bool>("activity");
        QTest::addColumn<QString>("commit");
        // The colour role travels as an int and is cast back to ColorRole for the comparison.
        QTest::addColumn<int>("fill");
        QTest::newRow("activity of a commit") << true << "c1" << int(DetailDisplayableColor);
        QTest::newRow("activity without commit") << true << "" << int(DetailNotDisplayableColor);
        QTest::newRow("history record: no badge") << false << "c1" << int(PrimaryBackgroundColor);
    }
    void badgeByKindOfRecord()
    {
        QFETCH(bool, activity);
        // This local hides the member of the same name: here it is the row's made-up id, not the
        // Docs commit.
        QFETCH(QString, commit);
        QFETCH(int, fill);
        DrovEvent event;
        event.isV2 = activity;
        event.commitId = commit;
        event.operationText = "Updated file";
        event.nick = "ann";
        EventsListModel model;
        model.addEvents({event}, false, false);
        QImage image(400, 120, QImage::Format_ARGB32);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        EventItemDelegate().paint(&painter, option, model.index(0, 0));
        // The painter has to be finished before the image is read.
        painter.end();
        // Inside the badge, left of its text.
        QCOMPARE(image.pixelColor(31, 54), themeColor(ColorRole(fill)));
    }

    void nameColumnWidth_data()
    {
        QTest::addColumn<int>("nick");
        QTest::addColumn<int>("library");
        QTest::addColumn<int>("width");
        // All three widths follow from min(nick, 400 - min(library, 80) - 68). For 50 and 40 that
        // is min(50, 292) = 50, for 500 and 300 it is 252, for 500 and 20 it is 312.
        QTest::newRow("both fit") << 50 << 40 << 50;
        QTest::newRow("long library takes 80 only") << 500 << 300 << 400 - 80 - 68;
        QTest::newRow("short library leaves more") << 500 << 20 << 400 - 20 - 68;
    }
    void nameColumnWidth()
    {
        QFETCH(int, nick);
        QFETCH(int, library);
        QTEST(EventItemDelegate::nameWidth(400, nick, library), "width");
    }

    void detailsListOneRowPerChange()
    {
        env->useServer(true, "7.0.0");
        DrovEvent event;
        event.repoId = docs;
        event.commitId = commit;
        EventDetailsDialog dialog(event, env->applet.accounts()->currentAccount(),
                                  env->applet.windows().iconFont);
        QVERIFY(waitFor([&] { return dialog.pages()->currentIndex() == EventDetailsDialog::PageList; }));
        EventDetailsListModel *model = dialog.model();
        // One row each for the added file, the deleted folder and the renamed file. The unchanged
        // keep.txt has none, and gone stands as one folder without its a.txt.
        QCOMPARE(model->rowCount(), 3);
        QStringList shown;
        for (int row = 0; row < 3; ++row) {
            const EventDetailsFileItem *item = model->fileItem(model->index(row, 0));
            shown << QString("%1 %2 %3").arg(item->itemType()).arg(item->displayText(), item->typeColor().name());
            // The mark comes from the font the applet handed in, in the
            // kind's colour.
            const QImage mark = model->typeIcon(*item).pixmap(QSize(24, 24)).toImage();
            QVERIFY2(pixelsIn(mark, item->typeColor()) > 10, qPrintable(item->displayText()));
        }
        // Each kind in its colour of the theme in use.
        QCOMPARE(shown, QStringList({"0 added.txt " + themeColor(AccentTextColor).name(),
                                     "5 gone " + themeColor(DetailNotDisplayableColor).name(),
                                     "3 old.txt -> new.txt " + themeColor(SecondaryForegroundColor).name()}));
        // For a rename the row shows both names, the tool tip only the new one.
        QCOMPARE(model->index(2, 0).data(Qt::ToolTipRole).toString(), QString("new.txt"));
    }

    void detailsMenuAndOpening()
    {
        const Account account = env->useServer(true, "7.0.0");
        env->listLibraries({docs});
        // Puts itself in place of the service hooks when made and resets them when destroyed, so
        // it has to live as long as the view is being used.
        RecordingHooks hooks;
        BoxCloser boxes;
        DrovEvent event;
        event.repoId = docs;
        EventDetailsListView view(event);
        EventDetailsListModel model(event);
        view.setModel(&model);
        // The deleted file is set first, yet the model lists added files before it: row 0 is
        // top.txt, row 1 is ../x and row 2 is deleted.txt. The row numbers below rely on this.
        CommitDetails details;
        details.deleted_files = QStringList{"deleted.txt"};
        details.added_files = QStringList{"top.txt", "../x"};
        model.setCommitDetails(details);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // A deleted file cannot be opened; its folder can.
        const int deletedRow = 2;
        // Sets the actions up for the row under the point without opening a menu, so the test can
        // look at them and trigger them directly.
        QVERIFY(view.prepareMenu(view.visualRect(model.index(deletedRow, 0)).center()));
        QVERIFY(!view.openAction()->isEnabled());
        QVERIFY(view.openParentAction()->isEnabled());
        QVERIFY(!view.prepareMenu(QPoint(5, 390))); // the empty part: no menu
        view.onItemDoubleClicked(model.index(deletedRow, 0));
        // Opening a file of a library not synced here would begin with a folder listing, so an
        // empty list means that nothing was started.
        QVERIFY(hooks.listed.isEmpty());

        // A file at the library root: its folder is the library's root.
        QVERIFY(view.prepareMenu(view.visualRect(model.index(0, 0)).center()));
        view.openParentAction()->trigger();
        QCOMPARE(hooks.browsed, QStringList{docs + ":/"});

        // A path that climbs out of its library is refused, not opened.
        view.onItemDoubleClicked(model.index(1, 0));
        QVERIFY(waitFor([&] { return !boxes.texts.isEmpty(); }));
        QVERIFY(boxes.texts.first().contains("lies outside"));
        QVERIFY(hooks.listed.isEmpty());
        Q_UNUSED(account);
    }

    void encryptedLibraryAsksForItsPassword_data()
    {
        QTest::addColumn<bool>("give");
        QTest::newRow("given") << true;
        QTest::newRow("refused") << false;
    }
    void encryptedLibraryAsksForItsPassword()
    {
        QFETCH(bool, give);
        env->useServer(true, "7.0.0");
        // The test runs once per data row against the same server, so each run creates a library
        // with a name of its own.
        const QString vault = env->server.admin("POST", "libraries",
                                                {{"owner", kUser}, {"name", give ? "Vault" : "Vault2"},
                                                 {"password", "pw"}})
                                  .toObject()
                                  .value("repo_id")
                                  .toString();
        QVERIFY(!vault.isEmpty());
        env->listLibraries({vault}, true);
        const QString first = env->server.admin("GET", "libraries/" + vault).toObject().value("head").toString();
        DrovEvent event;
        event.repoId = vault;
        event.commitId = first;
        // The password dialog is modal and may hold up the code that opened it. A timer still
        // fires in the dialog's own event loop, so the answer comes from there; it has to run
        // before the details are opened.
        QTimer answer;
        bool asked = false;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *password = qobject_cast<SetRepoPasswordDialog *>(QApplication::activeModalWidget());
            // Nothing to answer yet, or another modal window is active: the next tick, 20 ms
            // later, looks again.
            if (!password)
                return;
            asked = true;
            if (!give) {
                password->reject();
                return;
            }
            password->passwordField()->setText("pw");
            password->okButton()->click();
        });
        answer.start(20);
        // The details dialog may be deleted while the test still waits. QPointer then turns null,
        // and the refused case takes just that as its sign that the dialog is gone.
        QPointer<EventDetailsDialog> dialog =
            EventsListView::openDetails(event, env->applet.accounts()->currentAccount(),
                                        env->applet.windows().iconFont, nullptr);
        if (give) {
            QVERIFY(waitFor([&] { return dialog->pages()->currentIndex() == EventDetailsDialog::PageList; }));
            QVERIFY(asked);
            QCOMPARE(dialog->model()->rowCount(), 0); // the first commit changed nothing
            dialog->close();
        } else {
            QVERIFY(waitFor([&] { return dialog.isNull(); })); // closed with the password dialog
            QVERIFY(asked);
        }
    }
};

ZELVORA_TEST_MAIN(TestActivities)
#include "tst_activities.moc"
