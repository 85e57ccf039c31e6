// Pictures of the libraries tab in both themes, with libraries in every
// state a row can show, kept in the build tree under ui-shots/ for a person
// to look at; the download tasks and the sync errors go through the
// accessibility walk (names, Tab order, visible focus).
#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/repos/repo-detail-dialog.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-item.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repos-tab-select-menu.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/repos/sync-errors-view.h"
#include "client/utils/style/theme.h"
#include "client/widgets/password-edit.h"
#include "fake-daemon-list.h"
#include "fake-repo-state.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/build-paths.h"
#include "tests/support/layout-fit.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/sentence-case.h"
#include "tests/support/text-contrast.h"
#include "ui-test-env.h"

class TestReposShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(QString::fromUtf8(zelvora_test_shots_dir()))); }
    void tabInBothThemes();
    void dialogsInBothThemes();
    void dialogsFitTheirSizes_data();
    void dialogsFitTheirSizes();

private:
    void save(QWidget *widget, const QString &name) { saveShot(widget, QString::fromUtf8(zelvora_test_shots_dir()), name); }
    // The first text gets all the lines it wraps to, and the second starts below them.
    static void checkRowsApart(QWidget *dialog, const QString &first, const QString &second)
    {
        QLabel *above = nullptr, *below = nullptr;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            above = label->text() == first ? label : above;
            below = label->text() == second ? label : below;
        }
        QVERIFY(above && below);
        QVERIFY2(above->height() >= above->heightForWidth(above->width()),
                 qPrintable(QString("%1 px for %2").arg(above->height()).arg(above->heightForWidth(above->width()))));
        QVERIFY(above->heightForWidth(above->width()) > below->height());  // the fixture wraps
        QVERIFY(above->mapTo(dialog, QPoint(0, above->height())).y() <= below->mapTo(dialog, QPoint(0, 0)).y());
    }

    UiTestEnv mEnv;
    RecordingPrompts mPrompts;
};

namespace {

// A library, its upload as the daemon reads it, three download tasks and
// two sync errors, for the dialogs' pictures.
struct DialogFixture
{
    ServerRepo repo;
    std::function<RepoDetailReading(const QString &)> syncing;
    std::function<RepoDetailReading(const QString &)> failing;
    FakeDaemonList<CloneTask> tasks;
    FakeDaemonList<SyncError> errors;

    DialogFixture()
    {
        repo.id = "11111111-2222-4333-8444-555555555555";
        repo.name = "Project <b>Zelvora</b> design documents";
        repo.owner = "ann@example.com";
        repo.ownerName = "Ann Example";
        repo.size = 123456789;
        repo.mtime = QDateTime::currentSecsSinceEpoch() - 7200;
        repo.type = "repo";
        // A library that is uploading, as the daemon reads it.
        syncing = [](const QString &id) {
            RepoDetailReading reading;
            reading.answered = reading.synced = true;
            reading.local.id = id;
            reading.local.worktree = "/home/ann/Zelvora/Project design documents";
            reading.local.syncState = LocalRepo::SYNC_STATE_ING;
            reading.local.syncStateStr = "uploading";
            reading.transferRead = true;
            reading.percent = 40;
            reading.rate = 120 * 1024;
            reading.intervalRead = true;
            reading.intervalSeconds = 60;
            return reading;
        };
        // A library whose folder is gone.
        failing = [read = syncing](const QString &id) {
            RepoDetailReading reading = read(id);
            reading.local.syncState = LocalRepo::SYNC_STATE_ERROR;
            reading.local.syncErrorStr = "The folder of this library was removed or cannot be reached";
            reading.transferRead = false;
            return reading;
        };
        CloneTask fetching;
        fetching.repoId = "a";
        fetching.repoName = "Team handbook";
        fetching.worktree = "/home/ann/Zelvora/Team handbook";
        fetching.state = "fetch";
        fetching.stateStr = "Downloading files... 30%";
        CloneTask failed = fetching;
        failed.repoId = "b";
        failed.repoName = "Music";
        failed.state = "error";
        failed.errorStr = "Server error";
        CloneTask deep = fetching;
        deep.repoId = "c";
        deep.repoName = "Photos";
        deep.worktree = "/home/ann/Zelvora/archive/2019/holidays/summer/the long trip along the coast/Photos";
        tasks.set({fetching, failed, deep});
        SyncError e;
        e.id = 2;
        e.repoName = "Photos 2024";
        e.path = "holiday/IMG_0001.jpg";
        e.errorId = 9;
        e.errorStr = "Permission denied on server";
        e.timestamp = QDateTime::currentSecsSinceEpoch() - 300;
        SyncError metadata = e;
        metadata.id = 3;
        metadata.repoName = "Team handbook";
        metadata.path = "chapters/2024/onboarding and the first weeks in the team.md";
        metadata.errorId = 39;
        metadata.errorStr = "The metadata of this library is damaged; the library cannot be synchronized "
                            "until it is downloaded again";
        errors.set({metadata, e});
    }
};

// The colour a label's text is drawn in: of its pixels, the one that stands
// out most from the most common one (the background).
QColor inkOf(QLabel *label)
{
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<QRgb> drawn = text_contrast::pixels(image, QRegion(image.rect()));
    const QRgb background = text_contrast::mostCommon(drawn);
    const auto distance = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
    };
    QRgb ink = background;
    for (QRgb colour : drawn)
        ink = distance(colour, background) > distance(ink, background) ? colour : ink;
    return QColor(ink);
}

// Each library's card of the view as shown, with its row and group.
void forEachCard(RepoTreeView *view, const std::function<void(const QModelIndex &, int, int)> &visit)
{
    const QAbstractItemModel *model = view->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex category = model->index(group, 0);
        for (int row = 0; row < model->rowCount(category); ++row)
            visit(model->index(row, 0, category), row, group);
    }
}

QImage shown(RepoTreeView *view)
{
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The "..." that opens each library's menu stands out from its card by
// what a control needs (a fixed grey, 2.4:1, faded into the dark theme's
// cards).
QStringList faintMenuButtons(RepoTreeView *view)
{
    QStringList found;
    const QImage image = shown(view);
    forEachCard(view, [&](const QModelIndex &index, int row, int group) {
        const QRect zone = RepoItemDelegate::menuButtonZone(view->visualRect(index));
        // The strip of the three dots, inside the button's outline.
        const QRect dots(zone.left() + 8, zone.top() + 7, 20, 5);
        if (!image.rect().contains(dots))
            return;
        const double contrast = text_contrast::inkContrast(image, QRegion(dots));
        if (contrast < text_contrast::kReadable)
            found << QString("row %1 of group %2: %3:1").arg(row).arg(group).arg(contrast, 0, 'f', 2);
    });
    return found;
}

// The frame that tells a card's state (synced, paused on a missing folder,
// failed) stands out from the card: fixed colours read 1.9-2.0:1 (green,
// orange) on the light theme's cards and 2.2:1 (red) on the dark theme's.
QStringList faintStateFrames(RepoTreeView *view, const QStringList &names)
{
    QStringList found;
    const QImage image = shown(view);
    forEachCard(view, [&](const QModelIndex &index, int, int) {
        const RepoItem *item = repoItemOf(view->getRepoItem(index));
        if (!item || !names.contains(item->repo().name))
            return;
        const QRect card = view->visualRect(index).adjusted(15, 0, -18, -10);
        const int y = card.center().y();
        const QRgb frame = image.pixel(card.left() + 1, y), fill = image.pixel(card.left() + 8, y);
        const double contrast = text_contrast::ratio(frame, fill);
        if (contrast < text_contrast::kReadable)
            found << QString("%1: %2 on %3, %4:1").arg(item->repo().name, QColor(frame).name(), QColor(fill).name())
                         .arg(contrast, 0, 'f', 2);
    });
    return found;
}

} // namespace

void TestReposShots::dialogsInBothThemes()
{
    DialogFixture f;
    const ServerRepo &repo = f.repo;
    const auto &syncing = f.syncing;
    auto &tasks = f.tasks;
    auto &errors = f.errors;
    for (int theme : {0, 1}) {
        mEnv.setTheme(theme);
        RepoDetailDialog detail(repo, LocalRepo(), syncing);
        QVERIFY(answered(detail));
        save(&detail, "repo-detail-dialog");
        // A name on two lines: each row below it keeps its own line.
        ServerRepo longName = repo;
        longName.name = "Project Zelvora design documents, drafts, reviews and the minutes of every meeting";
        RepoDetailDialog wrapped(longName, LocalRepo(), {});
        save(&wrapped, "repo-detail-dialog-long-name");
        checkRowsApart(&wrapped, longName.name, "Ann Example (ann@example.com)");
        SetRepoPasswordDialog password(repo, Account(), mPrompts);
        save(&password, "repo-password-dialog");
        CloneTasksDialog clones({}, mPrompts, nullptr, tasks.fetch());
        QVERIFY(answered(*clones.model()));
        save(&clones, "clone-tasks-dialog");
        {
            // Close is the default and drawn filled; Clear, which takes rows
            // away, is drawn as a secondary button.
            auto *close = clones.findChild<QPushButton *>("closeButton");
            auto *clear = clones.findChild<QPushButton *>("clearButton");
            QVERIFY(close && clear);
            QVERIFY(close->isDefault() && !clear->isDefault());
            const QImage picture = clones.grab().toImage();
            const auto fillOf = [&](const QPushButton *button) {
                return picture.pixelColor(button->mapTo(&clones, QPoint(12, button->height() / 2)));
            };
            QCOMPARE(fillOf(close), themeColor(ZelvoColor));
            QVERIFY2(fillOf(clear) != themeColor(ZelvoColor), qPrintable(fillOf(clear).name()));
        }
        A11Y_WALK(&clones, "download tasks");
        SyncErrorsDialog syncErrors(mEnv.windows(), nullptr, errors.fetch());
        QVERIFY(answered(*syncErrors.model()));
        save(&syncErrors, "sync-errors-dialog");
        // Their titles and headings in sentence case, as the applet's other
        // windows have them.
        const QLabel *heading = syncErrors.findChild<QLabel *>("mTitle");
        QVERIFY(heading);
        for (const QString &title : {clones.windowTitle(), syncErrors.windowTitle(), heading->text(),
                                     detail.windowTitle(), password.windowTitle()})
            QVERIFY2(sentence_case::capitalisedWords(title).isEmpty(), qPrintable(title));
        {
            // The list's panel stands off the window's right and bottom edges
            // as it does off the left one.
            QWidget *list = syncErrors.findChild<QAbstractItemView *>();
            QVERIFY(list);
            const QRect panel(list->mapTo(&syncErrors, QPoint(0, 0)), list->size());
            const int right = syncErrors.width() - 1 - panel.right();
            const int bottom = syncErrors.height() - 1 - panel.bottom();
            QVERIFY2(qAbs(right - panel.left()) <= 8 && bottom >= 16,
                     qPrintable(QString("left %1, right %2, bottom %3").arg(panel.left()).arg(right).arg(bottom)));
        }
        A11Y_WALK(&syncErrors, "sync errors");
    }
}

void TestReposShots::tabInBothThemes()
{
    const QString outDir = QString::fromUtf8(zelvora_test_shots_dir());
    QVERIFY(QDir().mkpath(outDir));
    FakeRepoState daemon;
    daemon.sync("synced");
    LocalRepo &syncing = daemon.sync("syncing", LocalRepo::SYNC_STATE_ING);
    syncing.syncStateStr = "uploading";
    syncing.hasDataTransfer = true;
    syncing.transferPercentage = 42;
    daemon.sync("error", LocalRepo::SYNC_STATE_ERROR).syncErrorStr =
        "The folder of this library was removed or cannot be reached";
    daemon.sync("paused", LocalRepo::SYNC_STATE_DISABLED);
    CloneTask download;
    download.repoId = "downloading";
    download.state = "fetch";
    download.stateStr = "Downloading files... 30%";
    daemon.tasks = {download};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ServerRepo encrypted = serverRepo("encrypted", "Tax papers", now - 86400 * 40);
    encrypted.encrypted = true;
    const std::vector<ServerRepo> repos = {
        serverRepo("synced", "Photos 2024", now - 3600),
        serverRepo("syncing", "Project Zelvora design documents and drafts", now - 60),
        serverRepo("error", "Music", now - 86400),
        serverRepo("paused", "Archive", now - 86400 * 400),
        serverRepo("downloading", "Team handbook", now - 7200, "rw", "grepo"),
        encrypted,
        serverRepo("shared", "Shared with me", now - 86400 * 3, "rw", "srepo"),
        serverRepo("readonly", "Read-only reports", now - 86400 * 9, "r", "srepo"),
    };
    for (int theme : {0, 1}) {
        mEnv.setTheme(theme);
        ReposTab tab(mEnv.windows(), nullptr, nullptr, &daemon);
        tab.resize(420, 760);
        tab.refreshRepos(repos);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.model()->refreshLocalRepos();
        QVERIFY(settled(*tab.model()));
        QTest::qWait(50);
        const QImage image = tab.grab().toImage();
        QVERIFY(distinctColours(image) > 3);
        QVERIFY(image.save(QDir(outDir).filePath(
            QStringLiteral("repos-tab-%1.png").arg(theme ? "dark" : "light"))));
        const QStringList faint = faintMenuButtons(tab.treeView())
                                  << faintStateFrames(tab.treeView(), {"Music", "Photos 2024", "Archive"});
        QVERIFY2(faint.isEmpty(), qPrintable(QString(theme ? "dark: " : "light: ") + faint.join("; ")));
        // The server stops answering: the rows stay under the offline line.
        tab.refreshReposFailed(ApiError::fromNetworkError(QNetworkReply::ConnectionRefusedError,
                                                          "Connection refused"));
        QVERIFY(!tab.offlineText()->isHidden());
        QTest::qWait(50);
        const QImage offline = tab.grab().toImage();
        QVERIFY(offline.save(QDir(outDir).filePath(
            QStringLiteral("repos-tab-offline-%1.png").arg(theme ? "dark" : "light"))));
        const QStringList unreadable = text_contrast::unreadableTexts(tab.offlineText());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        // The menu of a synced library and the tab's select menu.
        RepoTreeView *view = tab.treeView();
        DrovMenu *menu = view->createContextMenu(repoItemOf(view->getRepoItem(
            view->model()->index(1, 0, view->model()->index(0, 0)))));
        save(menu, "repos-context-menu");
        delete menu;
        save(tab.selectMenu(), "repos-select-menu");
        tab.selectMenu()->hide();
    }
}

ZELVORA_TEST_MAIN(TestReposShots)

// Each dialog at the size it opens with and at the smallest it allows:
// nothing scrolls sideways, is cut off at the right or has a text bigger
// than its label; buttons side by side are of one height (pictures:
// fit-<dialog>-<size>-<theme>.png).
void TestReposShots::dialogsFitTheirSizes_data()
{
    layout_fit::addFitRows("dialog", {"repo-detail", "repo-detail-error", "repo-detail-long-name", "repo-password",
                                      "clone-tasks", "sync-errors"});
}

void TestReposShots::dialogsFitTheirSizes()
{
    QFETCH(QString, dialog);
    QFETCH(bool, smallest);
    QFETCH(int, theme);
    mEnv.setTheme(theme);
    DialogFixture f;
    std::unique_ptr<QWidget> shown;
    if (dialog == "repo-detail" || dialog == "repo-detail-error") {
        auto *detail = new RepoDetailDialog(f.repo, LocalRepo(), dialog == "repo-detail" ? f.syncing : f.failing);
        shown.reset(detail);
        QVERIFY(answered(*detail));
    } else if (dialog == "repo-detail-long-name") {
        ServerRepo longName = f.repo;
        longName.name = "Project Zelvora design documents, drafts, reviews and the minutes of every meeting";
        shown = std::make_unique<RepoDetailDialog>(longName, LocalRepo(), std::function<RepoDetailReading(const QString &)>());
    } else if (dialog == "repo-password") {
        shown = std::make_unique<SetRepoPasswordDialog>(f.repo, Account(), mPrompts);
    } else if (dialog == "clone-tasks") {
        auto *clones = new CloneTasksDialog({}, mPrompts, nullptr, f.tasks.fetch());
        shown.reset(clones);
        QVERIFY(answered(*clones->model()));
    } else {
        auto *syncErrors = new SyncErrorsDialog(mEnv.windows(), nullptr, f.errors.fetch());
        shown.reset(syncErrors);
        QVERIFY(answered(*syncErrors->model()));
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    if (smallest)
        shown->resize(shown->minimumSize());
    QTest::qWait(30);
    QStringList wrong = layout_fit::problems(shown.get());
    wrong << layout_fit::unevenButtonRows(shown.get());
    // Before the daemon answers (the long-name row never asks) the status
    // and the interval say that they are coming: no row with an empty value.
    if (auto *detail = qobject_cast<RepoDetailDialog *>(shown.get()))
        for (QLabel *value : {detail->statusLabel(), detail->syncIntervalLabel()})
            if (value->isVisibleTo(detail) && value->text().trimmed().isEmpty())
                wrong << QString("%1 is shown empty").arg(value == detail->statusLabel() ? "the status"
                                                                                         : "the sync interval");
    // A sync error reads in the theme's error colour, in either theme; the
    // dialog grew for its lines, its rounded mask with it.
    if (dialog == "repo-detail-error") {
        auto *detail = static_cast<RepoDetailDialog *>(shown.get());
        if (!detail->isVisible() || detail->mask().boundingRect() != detail->rect())
            wrong << QString("the dialog's mask covers %1x%2 px of its %3x%4")
                         .arg(detail->mask().boundingRect().width()).arg(detail->mask().boundingRect().height())
                         .arg(detail->width()).arg(detail->height());
        const QColor ink = inkOf(detail->statusLabel()), error = themeColor(DetailNotDisplayableColor);
        if (!detail->statusLabel()->text().startsWith("Error: The folder")
            || qAbs(ink.red() - error.red()) + qAbs(ink.green() - error.green()) + qAbs(ink.blue() - error.blue()) > 40)
            wrong << QString("the error \"%1\" is drawn in %2, not in the theme's %3")
                         .arg(detail->statusLabel()->text(), ink.name(), error.name());
    }
    // The window resizes from each corner, by grips that draw nothing: the
    // style's dotted ones speckled the rounded corners.
    if (dialog == "sync-errors") {
        const QImage picture = shown->grab().toImage();
        const int side = 20;
        const QRect corners[] = {{0, 0, side, side}, {shown->width() - side, 0, side, side},
                                 {0, shown->height() - side, side, side},
                                 {shown->width() - side, shown->height() - side, side, side}};
        QList<QWidget *> grips;
        for (const QRect &corner : corners) {
            // A few pixels in from the window's own corner.
            const QPoint in(corner.left() ? corner.right() - 3 : 3, corner.top() ? corner.bottom() - 3 : 3);
            QWidget *grip = shown->childAt(in);
            const Qt::CursorShape cursor = grip ? grip->cursor().shape() : Qt::ArrowCursor;
            if (cursor == Qt::SizeFDiagCursor || cursor == Qt::SizeBDiagCursor)
                grips << grip;
            else
                wrong << QString("no grip resizes from the corner at %1,%2").arg(corner.x()).arg(corner.y());
        }
        for (QWidget *grip : grips)
            grip->hide();
        const QImage bare = shown->grab().toImage();
        for (QWidget *grip : grips)
            grip->show();
        for (const QRect &corner : corners)
            if (picture.copy(corner) != bare.copy(corner))
                wrong << QString("the grip at %1,%2 draws on the corner").arg(corner.x()).arg(corner.y());
        // Each card's first line, the library's name, reads on the card in
        // either theme (the brand green did not on white).
        auto *table = shown->findChild<SyncErrorsTableView *>();
        const QImage cards = table->viewport()->grab().toImage();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            const QString name = index.data().toString();
            const QRect cell = table->visualRect(index);
            const QRect line(cell.left() + 20, cell.top() + 12, cell.width() - 20, 20);
            if (!table->viewport()->rect().contains(line))
                continue;
            const double contrast = text_contrast::inkContrast(cards, QRegion(line), text_contrast::inkOf(name));
            if (name.isEmpty() || contrast < text_contrast::kReadable)
                wrong << QString("the library \"%1\" reads at %2:1").arg(name).arg(contrast, 0, 'f', 2);
        }
    }
    // The library password is typed at once, into a field like the other
    // password fields (its eye shows or masks it), and Enter means OK.
    if (auto *password = qobject_cast<SetRepoPasswordDialog *>(shown.get())) {
        auto *field = qobject_cast<PasswordEdit *>(password->passwordField());
        if (!field || !field->viewButton()->isVisibleTo(password))
            wrong << "the password field has no eye button";
        if (password->focusWidget() != password->passwordField())
            wrong << QString("%1 has the focus, not the password field")
                         .arg(password->focusWidget() ? layout_fit::nameOf(password->focusWidget()) : "nothing");
        if (field && field->placeholderText().isEmpty())
            wrong << "the empty password field does not say what it is for";
        if (!password->okButton()->isDefault())
            wrong << "OK is not the default button";
    }
    const QString name =
        QString("fit-%1-%2-%3.png").arg(dialog, smallest ? "smallest" : "default", theme ? "dark" : "light");
    QVERIFY(shown->grab().save(QDir(QString::fromUtf8(zelvora_test_shots_dir())).filePath(name)));
    QVERIFY2(wrong.isEmpty(), qPrintable(QString("%1x%2: ").arg(shown->width()).arg(shown->height()) + wrong.join("; ")));
}

#include "tst_repos_shots.moc"
