// Pictures of the browser window for a person to look at, in the light and
// the dark theme, into the build tree (ui-shots/file-browser/): a folder in
// list mode, offline (as last listed) and in medium tiles, the entry menu of
// a file, the calendar of a date field and the library list. Each picture
// must hold a drawn window, not a blank one; the window goes through the
// accessibility walk (names, Tab order, visible focus) on its listing and
// its advanced search.
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "browser-test-env.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/advanced-search-form.h"
#include "client/utils/display-texts.h"
#include "client/ui/file-browser/offline-note.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/layout-fit.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"

namespace {

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The list's columns: the date, size and modifier columns as wide as what
// they show (the header's title or the widest shown text), no more than a
// margin beyond; the name column takes all the rest of the view.
QStringList columnsThatWasteRoom(QTableView *view)
{
    QStringList found;
    QAbstractItemModel *model = view->model();
    QHeaderView *header = view->horizontalHeader();
    const QFontMetrics metrics(view->font());
    int total = 0;
    for (int column = 0; column < model->columnCount(); ++column)
        if (!view->isColumnHidden(column))
            total += view->columnWidth(column);
    if (qAbs(total - view->viewport()->width()) > 1)
        found << QString("the columns take %1 px of a %2 px view").arg(total).arg(view->viewport()->width());
    for (const int column : {int(FILE_COLUMN_MTIME), int(FILE_COLUMN_SIZE), int(FILE_COLUMN_MODIFIER)}) {
        int needed = header->sectionSizeHint(column);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QVariant value = model->index(row, column).data();
            QString shown = value.toString();
            if (column == FILE_COLUMN_MTIME)
                shown = relativeTimeText(value.toLongLong(), true);
            else if (column == FILE_COLUMN_SIZE && !shown.isEmpty())
                shown = readableFileSize(value.toLongLong());
            needed = qMax(needed, metrics.horizontalAdvance(shown) + 9);
        }
        const int width = view->columnWidth(column);
        if (width < needed || width > needed + 32)
            found << QString("column %1 (%2) is %3 px for %4 px of content")
                         .arg(column)
                         .arg(model->headerData(column, Qt::Horizontal).toString())
                         .arg(width)
                         .arg(needed);
    }
    return found;
}

// Each titled column sorted in turn: its arrow is drawn right after its
// title, inside its section, as the narrow columns' arrows are (at a wide
// name column's far edge it sat beside the next column's title).
QStringList arrowsAwayFromTitles(QTableView *view)
{
    QStringList found;
    QHeaderView *header = view->horizontalHeader();
    const int sorted = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    for (const int column : {int(FILE_COLUMN_NAME), int(FILE_COLUMN_MTIME), int(FILE_COLUMN_SIZE),
                             int(FILE_COLUMN_MODIFIER)}) {
        header->setSortIndicator(column, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = text_contrast::background(image, QRegion(image.rect()));
        const auto inkAt = [&](int x) {
            for (int y = 0; y < image.height(); ++y) {
                const QRgb p = image.pixel(x, y);
                if (qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background))
                        + qAbs(qBlue(p) - qBlue(background)) > 60)
                    return true;
            }
            return false;
        };
        const int left = header->sectionViewportPosition(column);
        const int right = qMin(left + header->sectionSize(column), image.width());
        int titleStart = left;
        while (titleStart < right && !inkAt(titleStart))
            ++titleStart;
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        const QVariant font = view->model()->headerData(column, Qt::Horizontal, Qt::FontRole);
        const int titleEnd = titleStart + QFontMetrics(font.value<QFont>()).horizontalAdvance(title);
        int arrow = titleEnd + 2;
        while (arrow < right && !inkAt(arrow))
            ++arrow;
        if (arrow >= right)
            found << QString("the %1 column shows no sort arrow").arg(title);
        else if (arrow > titleEnd + 24)
            found << QString("the sort arrow of the %1 column is %2 px after its title").arg(title).arg(arrow - titleEnd);
    }
    header->setSortIndicator(sorted, order);
    return found;
}

// The "..." that opens each entry's menu stands out from its row by what a
// control needs (a fixed grey, 2.4:1, faded into the dark theme's rows).
QStringList faintMenuButtons(QTableView *view)
{
    QStringList found;
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QRect cell = view->visualRect(view->model()->index(row, FILE_COLUMN_MENU));
        // The strip of the three dots, inside the button's outline.
        const QRect dots(cell.x() + 8, cell.y() + (cell.height() - 18) / 2 + 7, 20, 5);
        if (!image.rect().contains(dots))
            continue;
        const double contrast = text_contrast::inkContrast(image, QRegion(dots));
        if (contrast < text_contrast::kReadable)
            found << QString("row %1: %2:1").arg(row).arg(contrast, 0, 'f', 2);
    }
    return found;
}

// A shared entry's badge at the row's right end sits on the row's middle
// line, as its "..." and texts do (it sat 12 px above it, at the top of the
// row), and stands out from the row's highlight under it by 3:1 at least
// (the bright green gave 1.6:1 on the light theme).
QStringList misplacedShareBadges(QTableView *view)
{
    QStringList found;
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, FILE_COLUMN_MENU);
        if (index.data(Qt::DecorationRole).toString().isEmpty())
            continue;
        const QRect cell = view->visualRect(index);
        const QRect end(cell.right() - 40, cell.y(), 40, cell.height());
        const QRgb ground = text_contrast::background(image, QRegion(end));
        int top = -1, bottom = -1;
        QRect badge;
        for (int y = end.top(); y <= end.bottom(); ++y)
            for (int x = end.left(); x <= end.right(); ++x)
                if (image.rect().contains(x, y) && text_contrast::ratio(image.pixel(x, y), ground) >= 1.5) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    badge |= QRect(x, y, 1, 1);
                }
        if (top < 0) {
            found << QString("row %1: no badge").arg(row);
            continue;
        }
        if (qAbs((top + bottom) / 2 - cell.center().y()) > 2)
            found << QString("row %1: badge centred at %2, the row at %3")
                         .arg(row).arg((top + bottom) / 2).arg(cell.center().y());
        QRgb under = 0;
        const double contrast = text_contrast::inkContrast(image, QRegion(badge.adjusted(-2, -2, 2, 2)), 5, &under);
        if (contrast < 3.0)
            found << QString("row %1: badge at %2:1 on %3").arg(row).arg(contrast, 0, 'f', 2).arg(QColor(under).name());
    }
    return found;
}

// The calendar's chosen day: its number reads on its mark, and round the
// mark the cell keeps the ground of the other days (a light mark with green
// digits, 1.7:1, sat on a green cell in both themes).
QStringList chosenDayFaults(QCalendarWidget *calendar)
{
    QStringList found;
    auto *view = calendar->findChild<QTableView *>();
    const QModelIndexList chosen = view ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    if (chosen.size() != 1)
        return {"no chosen day in view"};
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect cell = view->visualRect(chosen.first());
    const int side = qMin(cell.width(), cell.height());
    const QRect inner(cell.center() - QPoint(side / 3, side / 3), QSize(2 * side / 3, 2 * side / 3));
    QRgb mark = 0;
    const double contrast = text_contrast::inkContrast(image, QRegion(inner), 5, &mark);
    if (contrast < text_contrast::kReadable)
        found << QString("day %1 reads %2:1 on its mark %3")
                     .arg(chosen.first().data().toString()).arg(contrast, 0, 'f', 2).arg(QColor(mark).name());
    const QModelIndex other = chosen.first().siblingAtColumn(chosen.first().column() == 1 ? 2 : 1);
    const QRect next = view->visualRect(other);
    const QColor ground = image.pixelColor(next.topLeft() + QPoint(1, 1));
    const QColor corner = image.pixelColor(cell.topLeft() + QPoint(1, 1));
    if (corner != ground)
        found << QString("the chosen day's cell is %1 round its mark, the others %2").arg(corner.name(), ground.name());
    return found;
}

// The weekend's day numbers of the shown month read 4.5:1 on their cells
// (Qt's fixed red was about 3:1 on the dark theme's calendar).
QStringList weekendFaults(QCalendarWidget *calendar)
{
    auto *view = calendar->findChild<QTableView *>();
    if (!view)
        return {"no calendar table"};
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QList<Qt::DayOfWeek> workdays = calendar->locale().weekdays();
    QStringList weekendNames;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        if (!workdays.contains(Qt::DayOfWeek(day)))
            weekendNames << calendar->locale().dayName(day, QLocale::ShortFormat);
    QAbstractItemModel *model = view->model();
    QStringList found;
    int measured = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!weekendNames.contains(model->index(0, column).data().toString()))
            continue;
        for (int row = 1; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, column);
            const int day = cell.data().toInt();
            const bool otherMonth = (row == 1 && day > 7) || (row >= 4 && day < 15);
            if (otherMonth || view->selectionModel()->isSelected(cell))
                continue;
            ++measured;
            const double contrast = text_contrast::inkContrast(image, QRegion(view->visualRect(cell)));
            if (contrast < 4.5)
                found << QString("weekend day %1 reads %2:1").arg(day).arg(contrast, 0, 'f', 2);
        }
    }
    if (!measured)
        found << "no weekend day measured";
    return found;
}

} // namespace

class TestFbShots : public QObject
{
    Q_OBJECT

    QString outDir;

    void save(QWidget *widget, const QString &name)
    {
        QTest::qWait(100);
        const QImage image = widget->grab().toImage();
        QVERIFY2(distinctColours(image) > 3, qPrintable(name));
        const QString theme = gApplet->darkTheme() ? "dark" : "light";
        QVERIFY(image.save(QDir(outDir).filePath(name + "-" + theme + ".png")));
        const QStringList unreadable = text_contrast::unreadableTexts(widget);
        QVERIFY2(unreadable.isEmpty(), qPrintable(name + ": " + unreadable.join("; ")));
    }

private slots:
    void initTestCase()
    {
        outDir = qEnvironmentVariable("FB_SHOTS_DIR", QDir::temp().filePath("fb-shots"));
        QVERIFY(QDir().mkpath(outDir));
    }

    void windows_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void windows()
    {
        QFETCH(int, theme);
        BrowserFixture f;
        // The application style sheet, as the program loads it at start.
        if (f.applet.applet->darkTheme() != theme)
            f.applet.applet->toggleTheme();
        else
            f.applet.applet->loadQss();
        f.account.serverInfo.proEdition = true;
        const QString id = f.seededLibrary(
            "Projects", {{"Designs/logo.svg", "<svg/>"},
                         {"Reports/2024/q1.pdf", "%PDF"},
                         {"budget 2024.xlsx", QByteArray(52000, 'x')},
                         {"notes.txt", "notes"},
                         {"minutes 10.docx", QByteArray(2300, 'x')},
                         {"minutes 9.docx", QByteArray(1900, 'x')},
                         {"photo.png", "png"}});
        f.server.admin("POST", "libraries/" + id + "/lock", {{"path", "notes.txt"}, {"email", QString(kUser)}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Projects"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        dialog->resize(880, 735);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->tableView()->selectRow(3);
        save(dialog, "browser-list");
        const QStringList faint = faintMenuButtons(dialog->tableView());
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join("; ")));
        // The focus a window hands a bar button as it opens draws no ring;
        // the keyboard's does.
        for (QToolButton *button : {dialog->backwardButton(), dialog->refreshButton()}) {
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            button->clearFocus();
            const QImage bare = button->grab().toImage();
            button->setFocus(Qt::ActiveWindowFocusReason);
            QVERIFY(button->hasFocus());
            QCOMPARE(button->grab().toImage(), bare);
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY2(button->grab().toImage() != bare, qPrintable(button->objectName()));
            button->clearFocus();
        }
        A11Y_WALK(dialog, "file browser");

        f.server.addFault({{"path", "/dir/$"}, {"close", true}});
        dialog->refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->offlineNote()->isHidden(), 20000);
        save(dialog, "browser-offline");
        f.server.clearFaults();
        dialog->refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->offlineNote()->isHidden(), 20000);
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        dialog->tableView()->selectRow(3);

        QMenu *menu = dialog->tableView()->prepareContextMenu(
            dialog->tableView()->visualRect(dialog->tableView()->model()->index(3, 0)).center());
        QVERIFY(menu);
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        save(menu, "browser-menu");
        menu->hide();

        dialog->modeButtons().at(1)->click();
        save(dialog, "browser-tiles");
        dialog->modeButtons().at(0)->click();

        dialog->searchBar()->setText("minutes");
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::SEARCH_VIEW), 20000);
        save(dialog, "browser-search");
        dialog->goBackward();
        QMetaObject::invokeMethod(dialog, "toggleAdvancedSearch");
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::ADVANCED_SEARCH_VIEW));
        save(dialog, "browser-advanced-search");
        A11Y_WALK(dialog, "file browser, advanced search");
        // A date field's calendar, open on the date it holds (drawn in the
        // picture's theme, its chosen day included).
        FileBrowserAdvanceSearch *form = dialog->advancedSearch();
        form->mUseRBRec->click();
        QDateEdit *begin = form->mDateEditBegin;
        QTest::mouseClick(begin, Qt::LeftButton, {}, QPoint(begin->width() - 11, begin->height() / 2));
        QCalendarWidget *calendar = begin->calendarWidget();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        save(calendar->window(), "browser-calendar");
        const QStringList dayFaults = chosenDayFaults(calendar) + weekendFaults(calendar);
        QVERIFY2(dayFaults.isEmpty(), qPrintable(dayFaults.join("; ")));
        calendar->window()->hide();
        form->mUseRBRec->click();
        QMetaObject::invokeMethod(dialog, "hideAdvancedSearch");

        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->refresh();
        QVERIFY(listed.wait(20000));
        dialog->goHome();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->tableModel()->dirents().isEmpty() &&
                                     dialog->currentPage() == FileBrowserDialog::TABLE_VIEW,
                                 10000);
        save(dialog, "browser-libraries");
        const QStringList badges = misplacedShareBadges(dialog->tableView());
        QVERIFY2(badges.isEmpty(), qPrintable(badges.join("; ")));
    }

    // The window at the size it opens with and at the smallest it allows,
    // on a listing, its tiles and the advanced search: nothing scrolls
    // sideways, is cut off at the right or has a text bigger than its
    // label (pictures: fit-<page>-<size>-<theme>.png).
    void windowFitsItsSizes_data()
    {
        layout_fit::addFitRows("page", {"list", "tiles", "advanced-search"});
    }
    void windowFitsItsSizes()
    {
        QFETCH(QString, page);
        QFETCH(bool, smallest);
        QFETCH(int, theme);
        BrowserFixture f;
        if (f.applet.applet->darkTheme() != theme)
            f.applet.applet->toggleTheme();
        else
            f.applet.applet->loadQss();
        const QString id = f.seededLibrary("Projects", {{"Reports/2024/q1.pdf", "%PDF"},
                                                        {"minutes of the quarterly planning meeting.docx", "doc"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Projects"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (page == "tiles")
            dialog->modeButtons().at(1)->click();
        else if (page == "advanced-search")
            QMetaObject::invokeMethod(dialog, "toggleAdvancedSearch");
        if (smallest)
            dialog->resize(dialog->minimumSize());
        QTest::qWait(50);
        QStringList wrong = layout_fit::problems(dialog);
        if (page == "list")
            wrong << columnsThatWasteRoom(dialog->tableView()) << arrowsAwayFromTitles(dialog->tableView());
        const QString name =
            QString("fit-%1-%2-%3.png").arg(page, smallest ? "smallest" : "default", theme ? "dark" : "light");
        QVERIFY(dialog->grab().save(QDir(outDir).filePath(name)));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1x%2: ").arg(dialog->width()).arg(dialog->height()) + wrong.join("; ")));
    }
};

ZELVORA_TEST_MAIN(TestFbShots)
#include "tst_fb_shots.moc"
