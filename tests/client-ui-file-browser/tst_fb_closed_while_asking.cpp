// A browser window's questions wait in event loops of their own: a name,
// a yes/no or three-way question, a file chooser, a warning, the choice of
// how an office document opens. The windows close (an account switch, a
// re-login) while one is open, and it is answered after: nothing of the
// deleted window is touched (the sanitizer build tells) and nothing of
// what was asked is done.
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "browser-test-env.h"
#include "client/ui/file-browser/browser-search.h"
#include "client/ui/file-browser/dirent-order.h"
#include "tests/support/menu-chooser.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

namespace {

QStringList serverNames(BrowserFixture &f, const QString &id)
{
    QStringList names;
    for (const QJsonValue &entry : f.listing(id, "/"))
        names << entry["name"].toString();
    names.sort();
    return names;
}

const DrovDirent *shown(FileBrowserDialog *dialog, const QString &name)
{
    return dialog->tableModel()->direntByName(name);
}

} // namespace

class TestFbClosedWhileAsking : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsDoneForAClosedWindow_data()
    {
        QTest::addColumn<QString>("question");
        for (const char *question : {"new folder name", "new name", "delete", "replace on upload", "update chooser",
                                     "save-as chooser", "save-into overwrite", "local version chooser",
                                     "failed upload warning", "failed download warning", "failed search warning",
                                     "office choice"})
            QTest::newRow(question) << QString(question);
    }

    void nothingIsDoneForAClosedWindow()
    {
        QFETCH(QString, question);
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "a"}, {"b.txt", "b"}, {"doc.docx", "d"}});
        QPointer<FileBrowserDialog> dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        FileTableView *view = dialog->tableView();
        int closings = 0;
        const auto closeAll = [&] {
            ++closings;
            f.closeAllWindowsAndWait(dialog);
        };
        const QString local = f.env.path("up/a.txt");
        writeText(local, "replaced");
        const QString target = f.env.path("saved/a.txt");
        QDir().mkpath(f.env.path("saved"));

        if (question == "new folder name") {
            f.boxes.names << "made";
            f.boxes.whileShown = closeAll;
            QMetaObject::invokeMethod(dialog, "onMkdirButtonClicked");
        } else if (question == "new name") {
            f.boxes.names << "renamed.txt";
            f.boxes.whileShown = closeAll;
            emit view->direntRename(*shown(dialog, "a.txt"));
        } else if (question == "delete") {
            f.boxes.yesNo << true;
            f.boxes.whileShown = closeAll;
            emit view->direntRemove(QList<const DrovDirent *>{shown(dialog, "a.txt"), shown(dialog, "b.txt")});
        } else if (question == "replace on upload") {
            f.boxes.yesNoCancel << QMessageBox::Yes;
            f.boxes.whileShown = closeAll;
            dialog->transfers()->upload({local});
        } else if (question == "update chooser") {
            f.chooser.names << local;
            f.chooser.whileChoosing = closeAll;
            emit view->direntUpdate(*shown(dialog, "a.txt"));
        } else if (question == "save-as chooser") {
            f.chooser.names << target;
            f.chooser.whileChoosing = closeAll;
            emit view->direntSaveAs({shown(dialog, "a.txt")});
        } else if (question == "save-into overwrite") {
            writeText(target, "old");
            f.chooser.names << f.env.path("saved");
            f.boxes.yesNo << true;
            f.boxes.whileShown = closeAll;
            emit view->direntSaveAs({shown(dialog, "a.txt"), shown(dialog, "b.txt")});
        } else if (question == "local version chooser") {
            writeText(dialog->controller()->cachedCopyPath("a.txt"), "local");
            f.chooser.names << target;
            f.chooser.whileChoosing = closeAll;
            emit view->localVersionSaveAs(*shown(dialog, "a.txt"));
        } else if (question == "failed upload warning") {
            // A 401 would also turn the window to its signed-out page.
            f.server.addFault({{"path", "/upload-link/$"}, {"status", 401}, {"times", 1}});
            f.boxes.whileShown = closeAll;
            const QString fresh = f.env.path("up/new.txt");
            writeText(fresh, "new");
            dialog->transfers()->upload({fresh});
        } else if (question == "failed download warning") {
            f.server.addFault({{"path", "^/files/.*/a\\.txt$"}, {"status", 401}, {"times", 1}});
            f.chooser.names << target;
            f.boxes.whileShown = closeAll;
            emit view->direntSaveAs({shown(dialog, "a.txt")});
        } else if (question == "failed search warning") {
            f.server.addFault({{"path", "^/api2/search/$"}, {"status", 500}, {"times", 1}});
            f.boxes.whileShown = closeAll;
            dialog->searchBar()->setText("nothing");
            dialog->findChild<BrowserSearch *>()->searchAgain();
        } else if (question == "office choice") {
            f.boxes.whileShown = closeAll;
            dialog->openFile(*shown(dialog, "doc.docx"));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QCOMPARE(closings, 1);
        QTest::qWait(300); // a step left over for the deleted window would run by now
        QCOMPARE(serverNames(f, id), QStringList({"a.txt", "b.txt", "doc.docx"}));
        QCOMPARE(f.entry(id, "/", "a.txt")["size"].toInt(), 1);
        QCOMPARE(QDir(f.env.path("saved")).entryList(QDir::Files),
                 question == "save-into overwrite" ? QStringList{"a.txt"} : QStringList());
        if (question == "save-into overwrite")
            QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(f.desktop.opened.isEmpty() && f.desktop.urls.isEmpty());
    }

    // A menu's action asks, and the window (the view and the button that
    // opened the menu with it) is gone when the answer comes. The menu was
    // opened and its action chosen through the window system, so Qt's own
    // frames of the click or key (the menu's, the view's, the window's)
    // return after the question: they touched the deleted menu (the
    // sanitizer build: a read through freed memory in the menu's mouse
    // release; the plain build: a heap corruption abort).
    void menuActionOfAClosedWindow_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("byKey"); // else a click on the action
        const QString rename = FileTableView::tr("&Rename");
        QTest::newRow("right click, click") << "right click" << rename << false;
        QTest::newRow("right click, Return") << "right click" << rename << true;
        QTest::newRow("row's menu button, click") << "menu button" << rename << false;
        QTest::newRow("upload button, click") << "upload button" << FileBrowserDialog::tr("Create a folder") << false;
    }

    void menuActionOfAClosedWindow()
    {
        QFETCH(QString, opener);
        QFETCH(QString, action);
        QFETCH(bool, byKey);
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "a"}, {"b.txt", "b"}});
        QPointer<FileBrowserDialog> dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        FileTableView *view = dialog->tableView();
        const QModelIndexList rows = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, "a.txt");
        QVERIFY(!rows.isEmpty());
        const QRect cell = view->visualRect(rows.first().siblingAtColumn(FILE_COLUMN_MENU));
        QWidget *window = dialog->window();
        QPoint at = view->viewport()->mapTo(window, view->visualRect(rows.first()).center());
        if (opener == "menu button")
            at = view->viewport()->mapTo(window, QPoint(cell.left() + 10, cell.center().y()));
        else if (opener == "upload button")
            at = dialog->uploadButton()->mapTo(window, dialog->uploadButton()->rect().center());

        int closings = 0;
        f.boxes.names << "made";
        f.boxes.whileShown = [&] {
            ++closings;
            f.closeAllWindowsAndWait(dialog);
        };
        chooseInNextMenu(this, action, byKey);
        const Qt::MouseButton button = opener == "right click" ? Qt::RightButton : Qt::LeftButton;
        if (opener == "upload button")
            QTest::mouseClick(window->windowHandle(), button, {}, at);
        else
            QTest::mousePress(window->windowHandle(), button, {}, at);

        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QCOMPARE(closings, 1);
        // A pressed button goes up on a window still there.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        if (opener != "upload button")
            QTest::mouseRelease(other.windowHandle(), button);
        QTest::qWait(300); // a step left over for the deleted window would run by now
        QCOMPARE(serverNames(f, id), QStringList({"a.txt", "b.txt"}));
    }
};

ZELVORA_TEST_MAIN(TestFbClosedWhileAsking)
#include "tst_fb_closed_while_asking.moc"
