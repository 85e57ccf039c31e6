// Painted texts follow the desktop's font: the cards of the search, starred,
// activities and libraries tabs, the libraries tab's sort and category menu,
// the sync error cards, the rows of a change's details, the file browser's
// column titles, the share dialog's title and the office choice all grow
// with the application's font. A fixed pixel or point size stays the same
// when the font doubles, and fails here.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include "client/ui/activities/event-details-delegate.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/activities/event-item-delegate.h"
#include "client/ui/activities/events-list-model.h"
#include "client/ui/file-browser/table-header.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repos-tab-select-menu.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/repos/sync-errors-delegate.h"
#include "client/ui/repos/sync-errors-model.h"
#include "client/ui/search/search-result-delegate.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/sharing/share-dialog-form.h"
#include "client/ui/starred/starred-file-delegate.h"
#include "client/ui/starred/starred-files-model.h"
#include "../client-ui-repos/fake-repo-state.h"
#include "tests/support/painted-fonts.h"
#include "tests/support/qt-test-main.h"
#include "client/ui/window-services.h"
#include "ui-test-env.h"

namespace {

using Sizes = QList<qreal>;
using Measure = Sizes (*)();

// Paints one model row the way a view would, but onto a painter supplied by painted_fonts, and
// returns the pixel size of the texts drawn. No view or window is needed, so the card functions
// below can share it.
Sizes paintRow(QStyledItemDelegate &delegate, const QModelIndex &index)
{
    // The rectangle is the same at both font sizes, so the font is the one thing that differs
    // between two measurements. The font is read at each call, which means the application's font
    // must already be set when a row is painted.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 420, 130);
    option.font = QApplication::font();
    option.state = QStyle::State_Enabled;
    return painted_fonts::textPixelSizes([&](QPainter *painter) { delegate.paint(painter, option, index); });
}

// Like the other card functions, this builds its model and delegate afresh on each call. A font
// taken in a constructor is therefore taken at the size being measured and not kept from the
// earlier run.
Sizes searchCard()
{
    FileSearchResult hit;
    hit.repo_id = "r1";
    hit.repo_name = "Projects";
    hit.name = "report.pdf";
    hit.fullpath = "/2024/report.pdf";
    hit.size = 52000;
    hit.mtime = 1700000000;
    SearchResultListModel model;
    model.setItems({SearchResultListModel::makeItem(hit)}, false, false);
    SearchResultItemDelegate delegate;
    return paintRow(delegate, model.index(0, 0));
}

Sizes starredCard()
{
    StarredItem item;
    item.repoId = "r1";
    item.repoName = "Projects";
    item.path = "/2024/report.pdf";
    item.objName = "report.pdf";
    item.mtime = 1700000000;
    StarredFilesListModel model;
    model.setFiles({item});
    StarredFileItemDelegate delegate;
    return paintRow(delegate, model.index(0, 0));
}

// Shared by activityCard and detailsRow, so both paint the same change.
DrovEvent sampleEvent()
{
    DrovEvent event;
    event.nick = "Ann Example";
    event.repoId = "r1";
    event.repoName = "Projects";
    event.commitId = "c1";
    event.desc = "Added \"report.pdf\".";
    event.operationText = "Created";
    event.isV2 = true;
    event.timestamp = 1700000000;
    return event;
}

Sizes activityCard()
{
    EventsListModel model;
    model.addEvents({sampleEvent()}, false, false);
    EventItemDelegate delegate;
    return paintRow(delegate, model.index(0, 0));
}

Sizes detailsRow()
{
    EventDetailsListModel model(sampleEvent());
    CommitDetails details;
    details.added_files << "2024/report.pdf";
    model.setCommitDetails(details);
    EventDetailsFileItemDelegate delegate;
    return paintRow(delegate, model.index(0, 0));
}

// A library synced here (title, status line, date) and one being
// downloaded (title and a status badge).
Sizes libraryCards()
{
    // The model is handed a pointer to this state, so the state is declared first and outlives it.
    FakeRepoState daemon;
    daemon.sync("synced");
    CloneTask fetching;
    fetching.repoId = "fetching";
    fetching.state = "fetch";
    daemon.tasks = {fetching};
    RepoTreeModel model(nullptr, &daemon);
    model.setRepos({serverRepo("synced", "Projects", 1700000000), serverRepo("fetching", "Photos", 1700000000)});
    // An empty list stands for a model that did not settle. The test then fails, either on its "no
    // text drawn" check or on the differing number of texts, instead of measuring half-filled
    // cards.
    if (!settled(model))
        return {};
    model.refreshLocalRepos();
    if (!settled(model))
        return {};
    RepoItemDelegate delegate(nullptr);
    Sizes sizes;
    // Sizes are appended in the order the items are visited. The test compares the two runs
    // position by position, so that order has to be the same in both.
    model.forEachRepoItem([&](RepoItem *item) { sizes << paintRow(delegate, model.indexFromItem(item)); });
    return sizes;
}

Sizes librarySelectMenu()
{
    FakeRepoState daemon;
    const WindowServices none;
    ReposTab tab(none, nullptr, nullptr, &daemon);
    ReposTabSelectMenu *menu = tab.selectMenu();
    // The menu is never shown, so it gets its size by hand; render() then draws it with its child
    // widgets into the measuring painter.
    menu->resize(300, 600);
    return painted_fonts::textPixelSizes([&](QPainter *painter) { menu->render(painter); });
}

Sizes syncErrorCard()
{
    // The reader runs off the GUI thread, so it captures nothing and builds its single error
    // locally.
    SyncErrorsTableModel model(nullptr, [](QList<SyncError> *errors) {
        SyncError error;
        error.id = 1;
        error.repoName = "Projects";
        error.path = "r.pdf";
        error.timestamp = 1700000000;
        error.errorId = 3;
        error.errorStr = "Locked";
        *errors = {error};
        return true;
    });
    // The model reads off the GUI thread.
    if (!QTest::qWaitFor([&] { return !model.isReading(); }))
        return {};
    SyncErrorsViewDelegate delegate;
    Sizes sizes;
    for (int column = 0; column < 2; column++)
        sizes << paintRow(delegate, model.index(0, column));
    return sizes;
}

// Nothing is painted here: the header hands its font out through Qt::FontRole, and that font is
// converted to pixels directly.
Sizes browserHeader()
{
    TableHeaderLook look;
    look.titles = {"Name", "Size"};
    return {painted_fonts::pixelsOf(tableHeaderData(0, Qt::Horizontal, Qt::FontRole, look).value<QFont>())};
}

// Sets the form up on a plain QDialog and reads the label's font, so no share dialog with its own
// data has to be created.
Sizes shareTitle()
{
    QDialog dialog;
    ShareDialogForm form;
    form.setupUi(&dialog);
    return {painted_fonts::pixelsOf(form.label_green->font())};
}

Sizes officeChoice()
{
    ChooseOfficeDialog dialog("report.docx", nullptr, nullptr);
    dialog.ensurePolished();
    Sizes sizes;
    // Takes each button and label that carries text. Those without text are skipped, since their
    // font is never seen and would only add meaningless entries.
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        auto *button = qobject_cast<QToolButton *>(widget);
        auto *label = qobject_cast<QLabel *>(widget);
        if ((button && !button->text().isEmpty()) || (label && !label->text().isEmpty())) {
            // Fonts from a style sheet reach a widget when it is polished, which normally happens
            // on its first show. Without this call the font read next could be the one from before
            // the style applied.
            widget->ensurePolished();
            sizes << painted_fonts::pixelsOf(widget->font());
        }
    }
    return sizes;
}

// Runs a measurement with the application's font at the given point size and puts the earlier font
// back afterwards. The font is global to the process, so leaving it changed would carry over into
// the next measurement.
Sizes atApplicationFont(qreal points, Measure measure)
{
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    const Sizes sizes = measure();
    QApplication::setFont(before);
    return sizes;
}

} // namespace

// Lets the function pointer travel through addColumn and QFETCH. The macro has to stand at global
// scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Measure)

class TestPainterFonts : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;

private slots:
    void initTestCase() { env = new UiTestEnv; }
    void cleanupTestCase() { delete env; }

    void textsGrowWithTheDesktopFont_data()
    {
        QTest::addColumn<Measure>("measure");
        QTest::newRow("search card") << Measure(&searchCard);
        QTest::newRow("starred card") << Measure(&starredCard);
        QTest::newRow("activity card") << Measure(&activityCard);
        QTest::newRow("change details row") << Measure(&detailsRow);
        QTest::newRow("library cards") << Measure(&libraryCards);
        QTest::newRow("library sort and category menu") << Measure(&librarySelectMenu);
        QTest::newRow("sync error card") << Measure(&syncErrorCard);
        QTest::newRow("file browser column titles") << Measure(&browserHeader);
        QTest::newRow("share dialog title") << Measure(&shareTitle);
        QTest::newRow("office choice") << Measure(&officeChoice);
    }
    void textsGrowWithTheDesktopFont()
    {
        QFETCH(Measure, measure);
        const Sizes normal = atApplicationFont(9, measure);
        const Sizes doubled = atApplicationFont(18, measure);
        // Two empty lists would pass the size comparison and skip the loop, so a card that draws
        // nothing has to be caught here.
        QVERIFY2(!normal.isEmpty(), "no text drawn");
        QCOMPARE(doubled.size(), normal.size());
        // At 96 dpi, 9 pt is 12 px and 18 pt is 24 px: the difference from twice the normal size
        // is 0. A text fixed at 12 px gives |12 - 24| = 12 and fails. The one pixel of tolerance
        // covers rounding, such as 13 px growing to 25.
        for (int i = 0; i < normal.size(); ++i)
            QVERIFY2(qAbs(doubled[i] - 2 * normal[i]) <= 1.0,
                     qPrintable(QString("text %1: %2 px at 9 pt, %3 px at 18 pt")
                                    .arg(i)
                                    .arg(normal[i])
                                    .arg(doubled[i])));
    }
};

ZELVORA_TEST_MAIN(TestPainterFonts)
#include "tst_painter_fonts.moc"
