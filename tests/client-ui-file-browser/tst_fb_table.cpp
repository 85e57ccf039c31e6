// The file table on its own, under a small fake window: the order of
// entries (folders first, natural names) and the background sort of large
// folders, tile geometry, resizing without resets, roles and drops, and the
// context-menu table (entry kind x lock state x server x cache state x
// selection), decided without running the menu, the refusals of read-only
// entries, and the order kept for the next table.
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "api-test-env.h"
#include "client/core/applet.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/services/settings-manager.h"
#include "client/ui/file-browser/dirent-order.h"
#include "client/ui/file-browser/file-table-host.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/ui/menu/drov-menu.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "tests/support/qt-test-main.h"

namespace {

// Drives the file table's model and view directly and checks the rows, roles, signals and menu
// actions they give back. A fake host supplies the account, library and clipboard that the model
// and view ask for, and a test changes its public fields to set up a case. Set such fields before
// building the table or preparing the menu that should see them. Host, applet and environment are
// made anew for every test function and every data row, so nothing set on them carries over. The
// id below is both the fake library's and the one the cache test files its copy under; the two
// must match.
const QString kRepoId = QStringLiteral("0f5c4d2a-7b1e-4c3a-9d8e-2a1b3c4d5e6f");

// The getters hand out references to the members, so a change a test makes to a field is seen at
// the next call, and the host must outlive the tables built on it. The tables are locals of the
// test functions, gone before the next init() replaces the host.
class FakeHost : public FileTableHost
{
public:
    FakeHost()
    {
        account = Account(QUrl("https://files.example.org"), "alice@example.org", "token");
        repo.id = kRepoId;
        repo.name = "Docs";
        repo.type = "repo";
    }
    const Account &tableAccount() const override { return account; }
    const ServerRepo &tableRepo() const override { return repo; }
    const QString &tablePath() const override { return path; }
    bool tableReadonly() const override { return readonly; }
    bool tableListsLibraries() const override { return libraries; }
    // Also notes the account at the time of the copy, so the clipboard belongs to the table's own
    // account until a test overwrites clipAccount to play entries of another one.
    void setFilesToBePasted(bool isCopy, const QMap<QString, int> &names) override
    {
        clipboardCopy = isCopy;
        clipboard = names;
        clipAccount = account;
    }
    // Derived from the names alone: clearing the map is enough to empty the clipboard, whatever
    // clipboardCopy and clipAccount still hold.
    bool hasFilesToBePasted() const override { return !clipboard.isEmpty(); }
    Account clipboardAccount() const override { return clipAccount; }
    void retryUploadCachedFile(const DrovDirent &) override {}
    void openCacheFolder() override {}

    Account account;
    ServerRepo repo;
    QString path = "/";
    bool readonly = false;
    bool libraries = false;
    bool clipboardCopy = false;
    QMap<QString, int> clipboard;
    Account clipAccount;
};

// Files made with the defaults tie on size, time and id, so only their names tell them apart in a
// sort. The id is the same 40 letters for each file; the cache test stores this id with its local
// copy, so that the copy counts as made from the listed version.
DrovDirent file(const QString &name, quint64 size = 1, quint64 mtime = 1)
{
    DrovDirent d = DrovDirent::file(name, qint64(size));
    d.mtime = mtime;
    d.id = QString(40, QLatin1Char('a'));
    return d;
}

// Every folder has the same time and no size of its own, so in a sort by either column the folders
// tie with one another.
DrovDirent folder(const QString &name)
{
    DrovDirent d = DrovDirent::dir(name);
    d.mtime = 5;
    return d;
}

// A point inside the row (in the Last Modified column, whose width never
// depends on the view's).
QPoint rowPoint(const FileTableView &view, int row)
{
    // The point is in viewport coordinates, which is what prepareContextMenu() is given
    // throughout. It is of use only once the view is laid out and the row is scrolled into sight.
    return view.visualRect(view.model()->index(row, FILE_COLUMN_MTIME)).center();
}

// A table under the host, shown at 900 x 400.
struct Table {
    // The model is declared before the view, so it is built first and destroyed last, and the view
    // never points at a dead model. The view gets no settings and therefore starts by name,
    // ascending; the tests that count on row numbers need that.
    explicit Table(FakeHost *host) : model(host), view(host)
    {
        view.setModel(&model);
        view.resize(900, 400);
        view.show();
        // Kept as a flag because QVERIFY only returns from the function it stands in: a failure
        // here would not stop the test, so the test function checks the flag itself.
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    FileTableModel model;
    FileTableView view;
    bool exposed = false;
};

// Reads the model's whole listing, not its rows. The two can differ while a large listing is still
// being sorted or filled into the view.
QStringList namesOf(const FileTableModel &model)
{
    QStringList names;
    for (const DrovDirent &d : model.dirents())
        names << d.name;
    return names;
}

class TestFbTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row. The applet is
    // built on the environment, so the environment comes first.
    void init()
    {
        env = std::make_unique<ApiTestEnv>();
        applet = std::make_unique<TestApplet>(*env);
        host = std::make_unique<FakeHost>();
    }
    // Reverse order of init(): the applet uses the environment and has to go before it. The host
    // stays until the next init() replaces it.
    void cleanup()
    {
        applet.reset();
        env.reset();
    }

    // Column 0 is the name, 1 the time and 2 the size. The five entries mix cases and numbers, so
    // a plain character sort would fail: "a10" would come before "a9", and "Z" before both.
    void orderPutsFoldersFirstInBothDirections_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name ascending") << 0 << int(Qt::AscendingOrder)
                                        << QStringList{"A2", "b", "a9", "a10", "Z"};
        // Only the order inside each group turns round: folders b, A2, then files Z, a10, a9.
        // Reversing the ascending result as a whole would put the folders last.
        QTest::newRow("name descending") << 0 << int(Qt::DescendingOrder)
                                         << QStringList{"b", "A2", "Z", "a10", "a9"};
        // The files go by size, Z (1), a9 (20), a10 (300). The folders tie and keep the order they
        // were given in, b before A2, which shows that the sort is stable.
        QTest::newRow("size ascending") << 2 << int(Qt::AscendingOrder)
                                        << QStringList{"b", "A2", "Z", "a9", "a10"};
        // The files' times are a10 30, a9 20 and Z 10. The folders tie at 5 and again keep their
        // given order, although the direction is descending.
        QTest::newRow("mtime descending") << 1 << int(Qt::DescendingOrder)
                                          << QStringList{"b", "A2", "a10", "a9", "Z"};
    }
    void orderPutsFoldersFirstInBothDirections()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        const QList<DrovDirent> entries{folder("b"), file("a10", 300, 30), file("a9", 20, 20), folder("A2"),
                                        file("Z", 1, 10)};
        QStringList sorted;
        // The function returns positions in the given list, not entries. For "name ascending" they
        // are 3, 0, 2, 1, 4.
        for (int i : sortedDirentOrder(entries, column, Qt::SortOrder(order)))
            sorted << entries.at(i).name;
        QCOMPARE(sorted, expected);
    }

    // A header click sorts a large folder on a pool thread; the selection
    // stays on the entry that was selected.
    void largeFolderSortsOffTheGuiThreadAndKeepsTheSelection()
    {
        FileTableModel model(host.get());
        FileTableView view(host.get());
        view.setModel(&model);
        view.resize(900, 600);
        QList<DrovDirent> entries;
        const int n = FileTableModel::kBackgroundSortRows * 3;
        // Filled from the highest number down, so that a listing shown unsorted would begin with
        // the wrong entry and fail the check of row 0.
        for (int i = n; i > 0; --i)
            entries << file(QStringLiteral("file%1").arg(i));
        // The spy must exist before setDirents(), or a finish signal could be missed. The same spy
        // serves the second sort too, as wait() waits for a further signal.
        QSignalSpy sorted(&model, &FileTableModel::sortFinished);
        model.setDirents(entries);
        QVERIFY(model.sortPending());
        QCOMPARE(model.rowCount(), 0); // nothing of an unsorted or older listing shows meanwhile
        QVERIFY(sorted.wait(30000));
        QCOMPARE(model.rowCount(), n);
        // Read from the model, not assumed, so the test holds for either starting direction; the
        // second sort then takes the opposite one.
        const bool ascending = model.sortOrder() == Qt::AscendingOrder;
        QCOMPARE(model.direntAt(0)->name, ascending ? QString("file1") : QString("file%1").arg(n));

        view.selectRow(41);
        // The name is kept, not the pointer, because the sort may move entries about and the check
        // is about which entry is selected, not where it lies.
        const QString selected = view.selectedDirent()->name;
        view.sortByColumn(0, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QVERIFY(sorted.wait(30000));
        QCOMPARE(model.direntAt(0)->name, ascending ? QString("file%1").arg(n) : QString("file1"));
        QVERIFY(view.selectedDirent());
        QCOMPARE(view.selectedDirent()->name, selected);
    }

    // A sorted large listing reaches the view in slices of bounded size,
    // with a turn of the event loop between two slices; the order is done
    // once every row is in. A change of the entries meanwhile works on the
    // whole listing.
    void largeListingFillsInSlices_data()
    {
        QTest::addColumn<bool>("editMidway");
        QTest::newRow("filled") << false;
        QTest::newRow("edited while filling") << true;
    }
    void largeListingFillsInSlices()
    {
        QFETCH(bool, editMidway);
        Table table(host.get());
        QVERIFY(table.exposed);
        FileTableModel &model = table.model;
        const int n = 100000;
        QList<DrovDirent> entries;
        // Padded to six digits (file000001 to file100000), so natural and plain text order agree,
        // and given in reverse so that the sort has work to do.
        for (int i = n; i > 0; --i)
            entries << file(QStringLiteral("file%1").arg(i, 6, 10, QLatin1Char('0')));
        int turns = 0;
        QTimer loop;
        // A timer with interval 0 fires once per pass of the event loop, so its count tells
        // whether the loop ran between two moments.
        loop.setInterval(0);
        connect(&loop, &QTimer::timeout, [&] { turns++; });
        loop.start();
        QList<int> sliceRows, sliceTurns;
        QList<int> resetRows;
        // Both ends of the inserted range count, hence the + 1: rows 0 to 9 are ten rows. The turn
        // count is noted at the same index as the slice, so that the two lists can be compared
        // pairwise.
        connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
            sliceRows << last - first + 1;
            sliceTurns << turns;
        });
        // Notes how many rows the model has at the end of each reset. A listing brought in by a
        // reset in place of slices would show up here as a count above 0.
        connect(&model, &QAbstractItemModel::modelReset, [&] { resetRows << model.rowCount(); });
        if (editMidway) {
            connect(&model, &FileTableModel::sliceFilled, [&] {
                // Acts once only: the insertion itself adds a third record, so the condition is
                // false afterwards. The position is the size of the whole listing, 100000, not the
                // number of rows filled so far; an index taken from the rows would put the entry
                // in the middle.
                if (sliceRows.size() == 2)
                    model.insertDirent(int(model.dirents().size()), file("zz-added"));
            });
        }
        QSignalSpy sorted(&model, &FileTableModel::sortFinished);
        model.setDirents(entries);
        QVERIFY(sorted.wait(30000));
        // A little more event loop, so that a wrongly repeated finish signal would have arrived
        // before the count is checked.
        QTest::qWait(20);
        QCOMPARE(sorted.count(), 1);
        if (editMidway) {
            // The rest of the listing may not come as further inserted slices after the edit. The
            // row count below proves that it is there all the same.
            QCOMPARE(sliceRows.size(), 3); // two slices, then the added entry
            QVERIFY(!model.fillPending());
            QCOMPARE(model.rowCount(), n + 1);
            QCOMPARE(model.direntAt(n)->name, QString("zz-added")); // the end of the whole listing
            // The checks that follow hold for an undisturbed fill only; an edit ends the slicing
            // early.
            return;
        }
        QCOMPARE(model.rowCount(), n);
        QVERIFY(!model.fillPending());
        for (int rows : resetRows)
            QCOMPARE(rows, 0); // no reset brings rows: they come in slices
        // Division rounded up, so that a last, partly filled slice counts. With slices of 3 rows,
        // 7 rows would need (7 + 2) / 3 = 3 slices.
        QCOMPARE(sliceRows.size(), (n + FileTableModel::kFillSliceRows - 1) / FileTableModel::kFillSliceRows);
        int total = 0;
        for (int i = 0; i < sliceRows.size(); ++i) {
            QVERIFY(sliceRows[i] <= FileTableModel::kFillSliceRows);
            // The count has to grow strictly from slice to slice. Two slices in one turn would
            // have equal counts and would hold up the window for twice as long. The first slice
            // has none before it to compare with.
            QVERIFY2(i == 0 || sliceTurns[i] > sliceTurns[i - 1], "the event loop ran between two slices");
            total += sliceRows[i];
        }
        QCOMPARE(total, n);
        QCOMPARE(model.direntAt(0)->name, model.sortOrder() == Qt::AscendingOrder ? QString("file000001")
                                                                                 : QString("file100000"));
    }

    // The first listing is just long enough to be sorted in the background, the second is a single
    // entry. The second is checked at once, without a turn of the event loop, and again after a
    // wait in which a late result of the first sort could be delivered and must be dropped.
    void aNewListingWinsOverAPendingSort()
    {
        FileTableModel model(host.get());
        QList<DrovDirent> big;
        for (int i = 0; i < FileTableModel::kBackgroundSortRows; ++i)
            big << file(QStringLiteral("old%1").arg(i));
        model.setDirents(big);
        model.setDirents({file("new")});
        QCOMPARE(namesOf(model), QStringList{"new"});
        QTest::qWait(300); // the old sort would land about now
        QCOMPARE(namesOf(model), QStringList{"new"});
    }

    // Rows are the seven entries divided by the columns, rounded up: 7 / 1 = 7, 7 / 2 gives 4, 7 /
    // 3 gives 3. At 179 px not even one medium tile fits, and the table then has neither columns
    // nor rows.
    void tileGeometry_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("medium 179") << int(MEDIUM_ICON_MODE) << 179 << 0 << 0;
        QTest::newRow("medium 180") << int(MEDIUM_ICON_MODE) << 180 << 1 << 7;
        QTest::newRow("medium 460") << int(MEDIUM_ICON_MODE) << 460 << 3 << 3;
        QTest::newRow("large 460") << int(LARGE_ICON_MODE) << 460 << 2 << 4;
    }
    void tileGeometry()
    {
        QFETCH(int, mode);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, rows);
        FileTableModel model(host.get());
        FileTableView view(host.get());
        view.setModel(&model);
        QList<DrovDirent> seven;
        for (int i = 1; i <= 7; ++i)
            seven << file(QStringLiteral("f%1").arg(i));
        model.setDirents(seven);
        view.setMode(FileTableMode(mode));
        view.resize(width, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The size is asked for again once the window is on screen, because the window system may
        // give a new window another size than the one requested.
        view.resize(width, 400);
        // Retried, because the column count follows from a resize that may still be on its way
        // through the event loop. The rows are settled along with it.
        QTRY_COMPARE(model.columnCount(), columns);
        QCOMPARE(model.rowCount(), rows);
        // Seven tiles in three columns are 3 + 3 + 1. Cell (2, 0) is position 2 * 3 + 0 = 6, the
        // last entry; cells (2, 1) and (2, 2) are positions 7 and 8, past the end, and must give
        // no entry and no data.
        if (columns == 3) {
            // the last row: one tile, two empty cells
            QVERIFY(model.direntAt(model.toDirentIndex(model.index(2, 0))));
            QVERIFY(!model.direntAt(model.toDirentIndex(model.index(2, 1))));
            QVERIFY(!model.data(model.index(2, 2), Qt::DisplayRole).isValid());
        }
    }

    void resizingTheListNeverResetsTheModel()
    {
        FileTableModel model(host.get());
        FileTableView view(host.get());
        view.setModel(&model);
        model.setDirents({folder("a"), file("b")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Made after the listing is set and the view shown, so that it counts only the resets
        // caused by the resizing below. A reset would lose the selection and the scroll position.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        const auto others = [&view] {
            return QList<int>{view.columnWidth(FILE_COLUMN_MTIME), view.columnWidth(FILE_COLUMN_SIZE),
                              view.columnWidth(FILE_COLUMN_MODIFIER), view.columnWidth(FILE_COLUMN_MENU)};
        };
        view.resize(900, 500);
        QCoreApplication::processEvents();
        // The widths at 900 px are the yardstick: after growing to 1200 and shrinking to 950,
        // these columns must be back at, or still at, the same values.
        const QList<int> fitted = others();
        for (int width : {1200, 950})
            view.resize(width, 500);
        // The name column follows the width inside the frame; the others
        // keep the width of what they show.
        const auto rest = [&view, &others] {
            int used = 0;
            for (int width : others())
                used += width;
            return view.viewport()->width() - used;
        };
        QTRY_COMPARE(view.columnWidth(FILE_COLUMN_NAME), rest());
        // Shows that the last resize really arrived: a viewport in a view 900 px wide could not be
        // wider than 900.
        QVERIFY(view.viewport()->width() > 900);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(others(), fitted);
        // The model's own figure leaves a fixed 390 px for the other columns, whatever their
        // fitted widths are. For a width of 900 it gives 510, the size hint that the header test
        // expects.
        QCOMPARE(model.nameColumnWidth(), view.viewport()->width() - 390);
    }

    // The fitted columns measure the rows on screen only: measuring the
    // first thousand rows at every slice of a large listing held the
    // window 50-70 ms per slice. A long modifier far below the shown rows
    // leaves its column as the shown rows have it (a longer one is shortened
    // in its cell).
    void fittedColumnsMeasureOnlyTheShownRows()
    {
        Table t(host.get());
        QVERIFY(t.exposed);
        QList<DrovDirent> listing;
        for (int i = 0; i < 3000; ++i) {
            DrovDirent d = file(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            // Row 500 alone has the long modifier. The padded names keep the listing in the order
            // built here, so it stays at row 500 after the sort.
            d.modifier_name = i == 500 ? QString(16, QLatin1Char('W')) : QStringLiteral("Al");
            listing << d;
        }
        t.model.setDirents(listing);
        QCoreApplication::processEvents();
        // Makes sure the long modifier is out of sight; in a window tall enough to show it, the
        // column would rightly be wide.
        QVERIFY(t.view.rowAt(t.view.viewport()->height() - 1) < 500);
        // A modifier's column is at most 200 px wide.
        const int longWidth = qMin(t.view.fontMetrics().horizontalAdvance(QString(16, QLatin1Char('W'))), 200);
        // A column is never fitted narrower than its title. If the title were about as wide as the
        // long modifier, the last check could not tell the two cases apart, so the test demands a
        // clear gap first.
        const int titleWidth = t.view.horizontalHeader()->sectionSizeHint(FILE_COLUMN_MODIFIER);
        QVERIFY2(longWidth > titleWidth + 20, "the long modifier must be wider than the column's title");
        QVERIFY(t.view.columnWidth(FILE_COLUMN_MODIFIER) < longWidth - 10);
    }

    void rolesOfLocksOwnersAndCacheStates()
    {
        FileTableModel model(host.get());
        DrovDirent mine = file("mine.txt");
        mine.is_locked = mine.locked_by_me = true;
        mine.lock_owner = "alice@example.org";
        DrovDirent other = file("other.txt");
        other.is_locked = true;
        other.lock_owner = "bob@example.org";
        other.lock_owner_name = "Bob";
        // Locked with no owner known: the lock has nobody to name, so the tooltip must be absent
        // and not an unfinished sentence.
        DrovDirent anonymous = file("anon.txt");
        anonymous.is_locked = true;
        model.setDirents({anonymous, mine, other});
        // Looks the row up by name because the model sorts its entries: the listing is given as
        // anon, mine, other, and the checks should not depend on where each one lands.
        const auto cell = [&](const QString &name) {
            for (int i = 0; i < model.rowCount(); ++i)
                if (model.direntAt(i)->name == name)
                    return model.index(i, 0);
            return QModelIndex();
        };
        // The lock state is 1 for the user's own lock and 2 for somebody else's. The tooltip
        // prefers the owner's display name to the address.
        QCOMPARE(model.data(cell("mine.txt"), FileLockStateRole).toInt(), 1);
        QCOMPARE(model.data(cell("other.txt"), FileLockStateRole).toInt(), 2);
        QCOMPARE(model.data(cell("other.txt"), Qt::ToolTipRole).toString(), QString("locked by Bob"));
        QVERIFY(!model.data(cell("anon.txt"), Qt::ToolTipRole).isValid());
        QVERIFY(!model.data(cell("mine.txt"), FileCacheStatusRole).isValid());
        // The model gives the plain byte count, not a text for display, so it can still be
        // compared and formatted by whoever reads it.
        QCOMPARE(model.data(model.index(0, FILE_COLUMN_SIZE), Qt::DisplayRole).toULongLong(), 1ull);
    }

    // The headers of the file table and of the search results: each model's
    // titles in the list only, its own text colour, and the name column's
    // width kept while the table is empty.
    void headersOfBothTables()
    {
        FileTableModel files(host.get());
        FileBrowserSearchModel hits;
        const auto header = [](const QAbstractItemModel &model, int section, int role) {
            return model.headerData(section, Qt::Horizontal, role);
        };
        const auto titles = [&](const QAbstractItemModel &model) {
            QStringList texts;
            for (int section = 0; section < model.columnCount(); ++section)
                texts << header(model, section, Qt::DisplayRole).toString();
            return texts;
        };
        QCOMPARE(titles(files), QStringList({"Name", "Last Modified", "Size", "Modifier", "", ""}));
        QCOMPARE(titles(hits), QStringList({"Name", "Last Modified", "Size"}));
        // The two models take different colours from the same manager, so one expected colour for
        // both would be wrong.
        const ColorManager *colors = gApplet->colorManager();
        QVERIFY(colors);
        QCOMPARE(header(files, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(colors->getColor(TextColor)));
        QCOMPARE(header(hits, 1, Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(colors->getColor(SecondaryForegroundColor)));
        for (const QAbstractItemModel *model : QList<const QAbstractItemModel *>{&files, &hits}) {
            QCOMPARE(header(*model, 2, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
            // The body size of the desktop's font.
            QCOMPARE(header(*model, 0, Qt::FontRole).value<QFont>().pointSizeF(), designPointSize(12));
            QVERIFY(!model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        }

        // There is no view here to pass its size on, so the test does it by hand. Of the 900 px,
        // 390 go to the other columns, which leaves 510 for the name; the hint's height of 0 makes
        // no demand.
        files.onResize(QSize(900, 400));
        hits.onResize(QSize(900, 400));
        QCOMPARE(header(files, 0, Qt::SizeHintRole).toSize(), QSize(510, 0));
        QCOMPARE(header(hits, 0, Qt::SizeHintRole).toSize(), QSize(510, 0));
        QVERIFY(!header(files, 1, Qt::SizeHintRole).isValid());
        // With entries in the table the hint must vanish, or it would go on prescribing the name
        // column's width beside the view's own fitting.
        files.setDirents({file("a")});
        FileSearchResult hit;
        hit.name = "a";
        hits.setSearchResults({hit});
        QVERIFY(!header(files, 0, Qt::SizeHintRole).isValid());
        QVERIFY(!header(hits, 0, Qt::SizeHintRole).isValid());

        files.setMode(MEDIUM_ICON_MODE);
        hits.setMode(MEDIUM_ICON_MODE);
        QVERIFY(!header(files, 0, Qt::DisplayRole).isValid());
        QVERIFY(!header(hits, 0, Qt::DisplayRole).isValid());
    }

    void dropsGoOntoFoldersOnly()
    {
        FileTableModel model(host.get());
        model.setDirents({folder("dir"), file("f.txt")});
        QSignalSpy dropped(&model, &FileTableModel::itemsDropped);
        // The caller owns the mime data that a model returns, hence the delete at the end. One
        // object serves all three drops.
        QMimeData *data = model.mimeData({model.index(1, 0)});
        // Row and column -1 with a valid parent is Qt's way of saying "dropped right on this
        // item"; the parent decides whether the drop is taken.
        QVERIFY(!model.dropMimeData(data, Qt::MoveAction, -1, -1, model.index(1, 0))); // onto a file
        QVERIFY(!model.dropMimeData(data, Qt::MoveAction, 2, 0, QModelIndex()));      // past the end
        QVERIFY(model.dropMimeData(data, Qt::MoveAction, -1, -1, model.index(0, 0)));
        // One signal for three attempts: the two refused drops must not announce anything. The
        // first argument is the name of the folder dropped on.
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().first().toString(), QString("dir"));
        delete data;
    }

    // The entry menu for the entry under the pointer, as a table of what
    // the actions show.
    void menuForOneEntry_data()
    {
        QTest::addColumn<QString>("kind");       // file, folder, library
        QTest::addColumn<QString>("lock");       // none, mine, other
        QTest::addColumn<bool>("readonly");
        QTest::addColumn<QString>("server");     // pro42, pro41, free
        QTest::addColumn<QString>("lockAction"); // hidden, or "text enabled/disabled"
        QTest::addColumn<bool>("changeable");    // cut, rename, delete enabled
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("sync");

        QTest::newRow("file") << "file" << "none" << false << "pro42" << "&Lock enabled" << true << true << false;
        QTest::newRow("file, free server") << "file" << "none" << false << "free" << "hidden" << true << true << false;
        // Locking needs server 4.2 here: on a professional 4.1 server the action is shown but
        // disabled, while on a free server it is not shown at all.
        QTest::newRow("file, pro 4.1") << "file" << "none" << false << "pro41" << "&Lock disabled" << true << true << false;
        // The user's own lock outweighs the read-only flag: the entry can still be unlocked, cut,
        // renamed and deleted. Compare the plain read-only file below, where all of this is
        // denied.
        QTest::newRow("file locked by me, read-only") << "file" << "mine" << true << "pro42" << "Un&lock enabled" << true
                                                      << true << false;
        // Another user's lock blocks changes but not reading, so saving a copy stays on offer.
        QTest::newRow("file locked by another") << "file" << "other" << false << "pro42" << "hidden" << false << true
                                                << false;
        QTest::newRow("read-only file") << "file" << "none" << true << "pro42" << "hidden" << false << true << false;
        QTest::newRow("folder") << "folder" << "none" << false << "pro42" << "hidden" << true << false << true;
        // Read-only takes away the changes but not the sync: a folder that cannot be edited can
        // still be synced.
        QTest::newRow("read-only folder") << "folder" << "none" << true << "pro42" << "hidden" << false << false << true;
        QTest::newRow("library") << "library" << "none" << false << "pro42" << "hidden" << true << false << false;
    }
    void menuForOneEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lock);
        QFETCH(bool, readonly);
        QFETCH(QString, server);
        QFETCH(QString, lockAction);
        QFETCH(bool, changeable);
        QFETCH(bool, saveAs);
        QFETCH(bool, sync);

        // Everything but "free" counts as professional, and everything but "pro41" as 4.2. The
        // version is set before the table exists, so the first menu already sees it.
        host->account.serverInfo.proEdition = server != "free";
        host->account.serverInfo.majorVersion = 4;
        host->account.serverInfo.minorVersion = server == "pro41" ? 1 : 2;
        DrovDirent entry = kind == "file" ? file("entry.txt") : folder("entry");
        // A library is a folder entry turned into a REPO one that carries the host's library,
        // shown in a table that lists libraries. The entry and the host's flag have to be set
        // together.
        if (kind == "library") {
            entry.type = DrovDirent::REPO;
            entry.repo = host->repo;
            host->libraries = true;
        }
        entry.readonly = readonly;
        entry.is_locked = lock != "none";
        entry.locked_by_me = lock == "mine";

        Table table(host.get());
        QVERIFY(table.exposed);
        FileTableView &view = table.view;
        // The tested entry is sure to be in row 0: a folder or library goes before files, and
        // "entry.txt" before "other.txt". The menu is asked for at that row.
        table.model.setDirents({entry, file("other.txt")});
        QMenu *menu = view.prepareContextMenu(rowPoint(view, 0));
        QCOMPARE(menu, static_cast<QMenu *>(view.entryMenu()));
        QVERIFY(view.contextDirent());

        QAction *lockItem = view.action(FileTableView::Lock);
        // Joins text and state into one string so that a single column of the data table covers
        // three outcomes. The state counts only while the action is visible.
        const QString shown = lockItem->isVisible()
                                  ? lockItem->text() + (lockItem->isEnabled() ? " enabled" : " disabled")
                                  : QString("hidden");
        QCOMPARE(shown, lockAction);
        if (shown.endsWith("disabled"))
            QCOMPARE(lockItem->toolTip(), QString("This feature is available in pro version only\n"));
        for (auto which : {FileTableView::Cut, FileTableView::Rename, FileTableView::Remove})
            if (view.action(which)->isVisible()) // a hidden action is disabled as well
                QCOMPARE(view.action(which)->isEnabled(), changeable);
        QCOMPARE(view.action(FileTableView::SaveAs)->isVisible(), saveAs);
        QCOMPARE(view.action(FileTableView::SyncSubdirectory)->isVisible(), sync);
        QCOMPARE(view.action(FileTableView::Cut)->isVisible(), kind != "library");
        // Neither a running download nor a cached copy exists for these entries, so both actions
        // must stay away in every row.
        QCOMPARE(view.action(FileTableView::CancelDownload)->isVisible(), false);
        QCOMPARE(view.action(FileTableView::RetryUpload)->isVisible(), false);
    }

    // A cached copy that was edited shows the local-version actions.
    void menuOffersTheLocalVersionOfAnEditedCopy()
    {
        // The cache is one shared instance, opened here in this test's data folder. It is closed
        // at the end, before cleanup() takes the environment away.
        FileCache::instance()->start(env->dataDir);
        applet->accounts()->setCurrentAccount(host->account);
        applet->applet->dataManager()->start();
        const QString local = DataManager::getLocalCacheFilePath(kRepoId, "/edited.txt");
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile out(local);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("old");
        out.close();
        const DrovDirent edited = file("edited.txt");
        // Registered while the file still holds "old", so the cache knows the copy in that state.
        // The id is that of the listed entry: the server's version is unchanged, and only the
        // later local edit makes a difference.
        FileCache::instance()->saveCachedFileId(kRepoId, "/edited.txt", host->account.getSignature(), edited.id, "c1",
                                                local);
        // Grows the file from 3 to 11 bytes behind the cache's back. It is closed before the table
        // is built, so the new content is on disk when the state is worked out.
        QVERIFY(out.open(QIODevice::Append));
        out.write(" and new"); // edited after it was cached
        out.close();

        Table table(host.get());
        QVERIFY(table.exposed);
        FileTableView &view = table.view;
        table.model.setDirents({edited, file("plain.txt")});
        // Cache state 2 is that of a copy edited locally; "edited.txt" sorts before "plain.txt"
        // and is row 0.
        QCOMPARE(view.model()->data(view.model()->index(0, 0), FileCacheStatusRole).toInt(), 2);
        view.prepareContextMenu(rowPoint(view, 0));
        for (auto which : {FileTableView::RetryUpload, FileTableView::DeleteLocalVersion,
                           FileTableView::LocalVersionSaveAs})
            QVERIFY(view.action(which)->isVisible());
        QVERIFY(view.action(FileTableView::OpenLocalCacheFolder)->isEnabled());

        // The actions are shared between menus, so a second menu has to take back what the first
        // one showed. Opening the cache folder is only disabled, not hidden, for an entry without
        // a copy.
        view.prepareContextMenu(rowPoint(view, 1));
        QVERIFY(!view.action(FileTableView::RetryUpload)->isVisible());
        QVERIFY(!view.action(FileTableView::OpenLocalCacheFolder)->isEnabled());
        FileCache::instance()->close();
    }

    void menuForSeveralEntries()
    {
        Table table(host.get());
        QVERIFY(table.exposed);
        FileTableView &view = table.view;
        table.model.setDirents({folder("dir"), file("a.txt"), file("b.txt"), file("c.txt")});
        // rows in table order: dir, a.txt, b.txt, c.txt
        view.selectionModel()->select(view.model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.selectionModel()->select(view.model()->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.selectionModel()->select(view.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The row lies inside the selection of three, so the menu is for all of them and there is
        // no single entry to name.
        view.prepareContextMenu(rowPoint(view, 1));
        QVERIFY(!view.contextDirent());
        QAction *saveAs = view.action(FileTableView::SaveAs);
        QCOMPARE(saveAs->text(), QString("&Save As To..."));
        QVERIFY(saveAs->isVisible());
        // Visible but disabled, because a folder is among the selected entries; with files alone,
        // further down, the same action is enabled.
        QVERIFY(!saveAs->isEnabled());
        for (auto which : {FileTableView::Rename, FileTableView::Lock, FileTableView::Share})
            QVERIFY(!view.action(which)->isVisible());

        // An entry outside the selection gets the menu for itself alone.
        view.prepareContextMenu(rowPoint(view, 3));
        QVERIFY(view.contextDirent());
        QCOMPARE(view.contextDirent()->name, QString("c.txt"));
        QCOMPARE(view.action(FileTableView::SaveAs)->text(), QString("&Save As..."));

        // The save-as shortcut with no menu open acts on the selected files.
        view.selectionModel()->select(view.model()->index(0, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        // The menu for c.txt left the selection as it was: dir, a.txt and b.txt, less dir and plus
        // c.txt, makes the three files counted below.
        view.selectionModel()->select(view.model()->index(3, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.prepareContextMenu(rowPoint(view, 1)); // the menu for the three files
        QVERIFY(view.action(FileTableView::SaveAs)->isEnabled());
        QSignalSpy saved(&view, &FileTableView::direntSaveAs);
        view.action(FileTableView::SaveAs)->trigger();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().value<QList<const DrovDirent *>>().size(), 3);
    }

    void emptyAreaOffersPasteInFoldersOnly()
    {
        Table table(host.get());
        QVERIFY(table.exposed);
        FileTableView &view = table.view;
        table.model.setDirents({file("a.txt")});
        // Below the single row of a view 400 px high, so the point hits no entry.
        const QPoint empty(100, 350);
        QCOMPARE(view.prepareContextMenu(empty), static_cast<QMenu *>(nullptr));
        host->setFilesToBePasted(true, {{"x", 0}});
        QCOMPARE(view.prepareContextMenu(empty), static_cast<QMenu *>(view.pasteMenu()));
        QVERIFY(view.action(FileTableView::Paste)->isEnabled());
        // Same user name but another server: the accounts must differ as a whole. The menu still
        // opens, with Paste disabled.
        host->clipAccount = Account(QUrl("https://other.example.org"), "alice@example.org", "t");
        view.prepareContextMenu(empty);
        QVERIFY(!view.action(FileTableView::Paste)->isEnabled()); // entries of another account
        // The clipboard is still filled, so it is the list of libraries alone that takes the paste
        // menu away.
        host->libraries = true;
        QCOMPARE(view.prepareContextMenu(empty), static_cast<QMenu *>(nullptr));
    }

    // Cut and Delete refuse read-only entries and tell the window why;
    // Copy takes them.
    void cutRefusesReadOnlyEntriesAndCopyTakesThem()
    {
        Table table(host.get());
        FileTableView &view = table.view;
        QSignalSpy refused(&view, &FileTableView::refused);
        // The signal is overloaded, so the wanted form has to be picked by its argument type.
        QSignalSpy removed(&view, qOverload<const QList<const DrovDirent *> &>(&FileTableView::direntRemove));
        DrovDirent fixed = file("fixed.txt");
        fixed.readonly = true;
        table.model.setDirents({fixed});
        view.selectRow(0);
        view.action(FileTableView::Copy)->trigger();
        QCOMPARE(host->clipboard, (QMap<QString, int>{{"fixed.txt", 0}}));
        QVERIFY(host->clipboardCopy);
        QVERIFY(refused.isEmpty());
        // Emptied after the copy, so that anything found in it afterwards could only come from the
        // refused cut.
        host->clipboard.clear();
        QVERIFY(!view.cutEntries());
        QVERIFY(host->clipboard.isEmpty());
        view.action(FileTableView::Remove)->trigger();
        QVERIFY(removed.isEmpty());
        // One refusal each for cut and delete, in that order; the successful copy before them
        // added none.
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).at(0).toString(), QString("Unable to move readonly files"));
        QCOMPARE(refused.at(1).at(0).toString(), QString("Unable to remove readonly files"));
    }

    // The order chosen in one table is kept in the settings and the next
    // table starts in it; without settings a table starts by name,
    // ascending.
    void chosenOrderIsKeptForTheNextTable()
    {
        SettingsManager *settings = applet->applet->settingsManager();
        // A known start that differs from the order chosen below, so the later checks cannot pass
        // on a value that was there before.
        settings->setFileBrowserSort(0, Qt::AscendingOrder);
        {
            FileTableModel model(host.get());
            FileTableView view(host.get(), settings);
            view.setModel(&model);
            // The scope ends right after this, and both model and view are gone. Only the settings
            // can carry the order over to the next table.
            view.sortByColumn(FILE_COLUMN_SIZE, Qt::DescendingOrder);
        }
        QCOMPARE(settings->fileBrowserSortColumn(), int(FILE_COLUMN_SIZE));
        QCOMPARE(settings->fileBrowserSortOrder(), int(Qt::DescendingOrder));

        FileTableModel model(host.get());
        FileTableView view(host.get(), settings);
        view.setModel(&model);
        model.setDirents({file("small", 1), file("large", 300), folder("dir")});
        QCOMPARE(model.sortColumn(), int(FILE_COLUMN_SIZE));
        QCOMPARE(model.sortOrder(), Qt::DescendingOrder);
        // Model and header must agree on the restored order, or the arrow would stand over a
        // column the rows are not sorted by.
        QCOMPARE(view.horizontalHeader()->sortIndicatorSection(), int(FILE_COLUMN_SIZE));
        // Descending by size gives large (300) before small (1), with the folder still on top.
        QCOMPARE(namesOf(model), (QStringList{"dir", "large", "small"}));

        FileTableModel plain(host.get());
        FileTableView plainView(host.get());
        plainView.setModel(&plain);
        QCOMPARE(plain.sortColumn(), 0);
        QCOMPARE(plain.sortOrder(), Qt::AscendingOrder);
        // Ascending on purpose, the opposite of what is stored: had this view written to the
        // settings, the last check would see it.
        plainView.sortByColumn(FILE_COLUMN_SIZE, Qt::AscendingOrder);
        QCOMPARE(settings->fileBrowserSortOrder(), int(Qt::DescendingOrder)); // kept nowhere
    }

private:
    // Members are destroyed in reverse order of declaration, so the applet goes before the
    // environment it was built on, as in cleanup().
    std::unique_ptr<ApiTestEnv> env;
    std::unique_ptr<TestApplet> applet;
    std::unique_ptr<FakeHost> host;
};

} // namespace

ZELVORA_TEST_MAIN(TestFbTable)
#include "tst_fb_table.moc"
