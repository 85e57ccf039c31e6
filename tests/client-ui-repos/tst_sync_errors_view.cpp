// The cards of the file sync errors window: a press on a drawn button runs
// that button's action (folding a card changes its height), the tool tip
// names the button under the pointer, the empty page, and the web page
// path of an error.
#include <QStackedWidget>
#include <QTest>

#include "client/ui/repos/sync-errors-delegate.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/repos/sync-errors-view.h"
#include "fake-daemon-list.h"
#include "tests/support/qt-test-main.h"
#include "ui-test-env.h"

namespace {

SyncError error(int id, int errorId, const QString &text)
{
    SyncError e;
    e.id = id;
    e.repoId = QStringLiteral("repo%1").arg(id);
    e.repoName = QStringLiteral("Library %1").arg(id);
    e.path = QStringLiteral("folder/file %1.txt").arg(id);
    e.errorId = errorId;
    e.errorStr = text;
    e.timestamp = 1700000000;
    return e;
}

} // namespace

// The geometry and web path tests call static or free functions without a window. The others fill
// mDaemon first and then open a dialog that reads from it.
class TestSyncErrorsView : public QObject
{
    Q_OBJECT

private slots:
    void buttonsAreWhereTheyAreDrawn_data();
    void buttonsAreWhereTheyAreDrawn();
    void pressOnExpandFoldsTheCard();
    void toolTipNamesTheButtonUnderThePointer();
    void emptyListShowsTheEmptyPage();
    void webPath_data();
    void webPath();

private:
    // The caller owns the dialog. It is returned even when it was not exposed or did not answer,
    // so the pointer is never null and the caller's own checks fail instead.
    SyncErrorsDialog *showDialog()
    {
        auto *dialog = new SyncErrorsDialog(mEnv.windows(), nullptr, mDaemon.fetch());
        dialog->resize(1000, 700);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog) || !answered(*dialog->model()))
            return dialog;
        // The rows are laid out once the table has its width.
        QTest::qWait(50);
        return dialog;
    }
    // Column 2 holds the buttons. The rectangle is in viewport coordinates, as the mouse events
    // sent to the viewport need, and it is out of date once a row changes height.
    QRect actionCell(SyncErrorsDialog *dialog, int row)
    {
        return dialog->tableView()->visualRect(dialog->model()->index(row, 2));
    }

    UiTestEnv mEnv;
    FakeDaemonList<SyncError> mDaemon;
};

// The error id decides whether there is a web button (9 has one, 39 and 5 have none), while
// showExpand is handed in separately, so the rows cover all four combinations.
void TestSyncErrorsView::buttonsAreWhereTheyAreDrawn_data()
{
    QTest::addColumn<int>("errorId");
    QTest::addColumn<bool>("showExpand");
    QTest::addColumn<bool>("web");
    QTest::newRow("web, expand") << 9 << true << true;
    QTest::newRow("web only") << 9 << false << true;
    QTest::newRow("metadata: expand only") << 39 << true << false;
    QTest::newRow("neither") << 5 << false << false;
}

void TestSyncErrorsView::buttonsAreWhereTheyAreDrawn()
{
    QFETCH(int, errorId);
    QFETCH(bool, showExpand);
    QFETCH(bool, web);
    // The cell lies away from the origin, so a button placed without the cell's offset would fail
    // the contains check below.
    const QRect cell(1000, 400, 160, 120);
    using D = SyncErrorsViewDelegate;
    const D::Buttons b = D::buttonsIn(cell, errorId, showExpand);
    // A button that is not drawn is an empty rectangle, which the loop below skips.
    QCOMPARE(b.expand.isEmpty(), !showExpand);
    QCOMPARE(b.web.isEmpty(), !web);
    const QList<QPair<QRect, D::ButtonType>> drawn = {
        {b.remove, D::DeleteButton}, {b.openFolder, D::OpenFolderButton},
        {b.expand, D::ExpandButton}, {b.web, D::WebButton}};
    for (const auto &[rect, type] : drawn) {
        if (rect.isEmpty())
            continue;
        QVERIFY(cell.contains(rect));
        // Every pixel of a drawn button presses that button and no other.
        QCOMPARE(D::buttonAt(b, rect.topLeft()), type);
        // QRect's bottomRight() is the last pixel inside the rectangle, so both corners must hit.
        // The two corners stand for the whole area.
        QCOMPARE(D::buttonAt(b, rect.bottomRight()), type);
        for (const auto &[other, otherType] : drawn)
            QVERIFY(otherType == type || !rect.intersects(other));
    }
    // Where no button is drawn, a press is an ordinary press.
    if (!showExpand && !web)
        QCOMPARE(D::buttonAt(b, QPoint(cell.x() + 120, cell.center().y())), D::NoButton);
}

void TestSyncErrorsView::pressOnExpandFoldsTheCard()
{
    // 39 characters eight times over make 312, enough to wrap over several lines, so the unfolded
    // card is higher than that of "short".
    const QString longText = QString("The file could not be uploaded because ").repeated(8);
    mDaemon.set({error(2, 9, longText), error(1, 7, "short")});
    std::unique_ptr<SyncErrorsDialog> dialog(showDialog());
    SyncErrorsTableView *view = dialog->tableView();
    // Retried because the row heights settle only after layout. Cards start unfolded, which is why
    // the long text shows at once.
    QTRY_VERIFY(view->rowHeight(0) > view->rowHeight(1));
    QVERIFY(dialog->model()->errorAt(0).isExpanded);
    const int shortHeight = view->rowHeight(1);

    // Measures the cell again on each call, since folding changes the row's height and may move
    // the button. The arguments 9 and true match row 0, the long text.
    const auto expandOf = [&](int row) {
        return SyncErrorsViewDelegate::buttonsIn(actionCell(dialog.get(), row), 9, true).expand;
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, expandOf(0).center());
    // Checked straight after the click with no wait: the press itself has to fold the card and set
    // the height.
    QVERIFY(!dialog->model()->errorAt(0).isExpanded);
    QCOMPARE(view->rowHeight(0), SyncErrorsTableView::kCollapsedHeight);
    // The second press aims at the button's place in the collapsed card and must bring back the
    // full text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, expandOf(0).center());
    QVERIFY(dialog->model()->errorAt(0).isExpanded);
    QVERIFY(view->rowHeight(0) > SyncErrorsTableView::kCollapsedHeight);

    // A short text draws no expand button; a press where it would be does
    // nothing.
    const SyncErrorsViewDelegate::Buttons shortRow =
        SyncErrorsViewDelegate::buttonsIn(actionCell(dialog.get(), 1), 7, false);
    QVERIFY(shortRow.expand.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(actionCell(dialog.get(), 1).x() + 146, shortRow.web.center().y()));
    // The height is compared with the one taken before any press, so neither folding row 0 nor
    // this press may have touched row 1.
    QCOMPARE(view->rowHeight(1), shortHeight);
}

void TestSyncErrorsView::toolTipNamesTheButtonUnderThePointer()
{
    mDaemon.set({error(1, 9, "short")});
    std::unique_ptr<SyncErrorsDialog> dialog(showDialog());
    SyncErrorsTableView *view = dialog->tableView();
    const QModelIndex index = dialog->model()->index(0, 2);
    // The last argument is false because a short text has no expand button; it has to match what
    // the card draws.
    const auto buttons = SyncErrorsViewDelegate::buttonsIn(view->visualRect(index), 9, false);
    QTest::mouseMove(view->viewport(), buttons.remove.center());
    // The tip is read from the model's cell, not from a tip window. It follows the pointer only
    // once the move event is handled, hence the retry.
    QTRY_COMPARE(index.data(Qt::ToolTipRole).toString(), QString("Delete error message"));
    QTest::mouseMove(view->viewport(), buttons.web.center());
    QTRY_COMPARE(index.data(Qt::ToolTipRole).toString(), QString("Open in browser"));
    // Over column 0 there is no button, and the tip of column 2 must become empty again rather
    // than keep the last button's name.
    QTest::mouseMove(view->viewport(), view->visualRect(dialog->model()->index(0, 0)).center());
    QTRY_COMPARE(index.data(Qt::ToolTipRole).toString(), QString());
}

void TestSyncErrorsView::emptyListShowsTheEmptyPage()
{
    mDaemon.set({});
    std::unique_ptr<SyncErrorsDialog> dialog(showDialog());
    // Page 0 is the empty page and page 1 the table.
    QCOMPARE(dialog->pages()->currentIndex(), 0);
    mDaemon.set({error(1, 9, "short")});
    dialog->updateErrors();
    // updateErrors() only starts a read; the page can change no earlier than its answer, so the
    // test waits for that first.
    QVERIFY(answered(*dialog->model()));
    QCOMPARE(dialog->pages()->currentIndex(), 1);
}

void TestSyncErrorsView::webPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    // The whole path is escaped as one piece: the slash becomes %2F, the space %20 and the hash
    // %23, which would otherwise start a fragment.
    QTest::newRow("file") << "a b/c#1.txt" << "file" << "/lib/R/file/a%20b%2Fc%231.txt";
    // A folder address also carries the library name, escaped the same way: "My lib?" gives
    // My%20lib%3F.
    QTest::newRow("folder") << "docs/2024" << "dir" << "/library/R/My%20lib%3F/docs%2F2024";
    // An empty path means the library itself; the slash after the name stays.
    QTest::newRow("library") << "" << "dir" << "/library/R/My%20lib%3F/";
    // Escaping works on the UTF-8 bytes, so this one letter, C3 A4, becomes two escapes.
    QTest::newRow("non-ascii") << QString::fromUtf8("\xc3\xa4.txt") << "file" << "/lib/R/file/%C3%A4.txt";
}

void TestSyncErrorsView::webPath()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QCOMPARE(syncErrorWebPath("R", "My lib?", path, type), expected);
}

ZELVORA_TEST_MAIN(TestSyncErrorsView)
#include "tst_sync_errors_view.moc"
