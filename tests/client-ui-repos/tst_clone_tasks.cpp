// The download tasks window over a fake task list: its pages, the menu
// entries offered per task state, updates that keep unchanged rows, a long
// folder elided in its middle with the whole of it as the tip, and the
// warning when the daemon is not there to cancel a task, and the current
// cell framed only under keyboard focus.
#include <QSignalSpy>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "client/ui/repos/clone-tasks-dialog.h"
#include "fake-daemon-list.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "ui-test-env.h"

namespace {

CloneTask task(const QString &id, const QString &state, const QString &stateStr = "")
{
    CloneTask t;
    t.repoId = id;
    t.repoName = id;
    t.worktree = "/home/u/" + id;
    t.state = state;
    t.stateStr = stateStr;
    return t;
}

} // namespace

class TestCloneTasks : public QObject
{
    Q_OBJECT

private slots:
    void pagesFollowTheTasks();
    void menuEntriesByState();
    void longFolderElidedInTheMiddle();
    void failedCancelWarns();
    void currentCellFramedUnderKeyboardOnly();

private:
    UiTestEnv mEnv;
    RecordingPrompts mPrompts;
};

void TestCloneTasks::pagesFollowTheTasks()
{
    FakeDaemonList<CloneTask> daemon;
    CloneTasksDialog dialog({}, mPrompts, nullptr, daemon.fetch());
    CloneTasksTableModel *model = dialog.model();
    QVERIFY(answered(*model));
    QCOMPARE(dialog.pages()->currentIndex(), 0);
    daemon.edit([](QList<CloneTask> &tasks) {
        tasks = {task("a", "fetch", "Downloading files... 10%"), task("b", "error")};
        tasks[1].errorStr = "Server error";
    });
    dialog.updateTasks();
    QVERIFY(answered(*model));
    QCOMPARE(dialog.pages()->currentIndex(), 1);
    // Every column says what it holds (the state's had no title).
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, QStringList({"Library", "Path", "Status"}));
    QCOMPARE(model->index(1, 2).data().toString(), QString("Server error"));
    QCOMPARE(model->index(0, 1).data().toString(), QString("/home/u/a"));

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    daemon.edit([](QList<CloneTask> &tasks) { tasks[0].stateStr = "Downloading files... 20%"; });
    dialog.updateTasks();
    QVERIFY(answered(*model));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    daemon.set({});
    dialog.updateTasks();
    QVERIFY(answered(*model));
    QCOMPARE(dialog.pages()->currentIndex(), 0);
}

void TestCloneTasks::menuEntriesByState()
{
    CloneTasksTableView view({}, mPrompts);
    const struct {
        const char *state;
        bool cancel;
        bool remove;
    } cases[] = {{"fetch", true, false},      {"error", true, false},     {"done", false, true},
                 {"canceled", false, true},   {"checkout", false, false}, {"canceling", false, false}};
    for (const auto &c : cases) {
        view.prepareContextMenu(task("lib", c.state));
        QCOMPARE(view.cancelAction()->isVisible(), c.cancel);
        QCOMPARE(view.removeAction()->isVisible(), c.remove);
        QCOMPARE(view.cancelAction()->data().toString(), QString("lib"));
    }
}


void TestCloneTasks::longFolderElidedInTheMiddle()
{
    CloneTask deep = task("deep", "fetch");
    deep.worktree = "/home/u/" + QString("projects/").repeated(12) + "final-report";
    FakeDaemonList<CloneTask> daemon({deep});
    CloneTasksDialog dialog({}, mPrompts, nullptr, daemon.fetch());
    QVERIFY(answered(*dialog.model()));
    dialog.resize(600, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QModelIndex path = dialog.model()->index(0, 1);
    QCOMPARE(path.data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators(deep.worktree));
    CloneTasksTableView *view = dialog.tableView();
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    QVERIFY(!view->wordWrap());
    // The fixture's folder does not fit its cell: the elision is what shows.
    QVERIFY(QFontMetrics(view->font()).horizontalAdvance(deep.worktree) > view->visualRect(path).width());
}

void TestCloneTasks::failedCancelWarns()
{
    mPrompts.takeLines();
    CloneTasksTableView view({}, mPrompts);
    view.prepareContextMenu(task("lib", "fetch"));
    view.cancelTask();
    view.prepareContextMenu(task("lib", "done"));
    view.removeTask();
    const QStringList warnings = mPrompts.texts("warning");
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings[0].startsWith("Failed to cancel this task"));
    QVERIFY(warnings[1].startsWith("Failed to remove this task"));
}

// The table takes the focus when the window opens and has a current cell
// then: no frame is drawn round it until the keyboard walks into the table.
void TestCloneTasks::currentCellFramedUnderKeyboardOnly()
{
    FakeDaemonList<CloneTask> daemon;
    daemon.set({task("a", "fetch", "Downloading files... 10%"), task("b", "fetch", "Downloading files... 50%")});
    CloneTasksDialog dialog({}, mPrompts, nullptr, daemon.fetch());
    QVERIFY(answered(*dialog.model()));
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *view = dialog.findChild<CloneTasksTableView *>();
    QVERIFY(view);
    QCOMPARE(dialog.focusWidget(), view);
    QVERIFY(view->currentIndex().isValid());
    const auto cells = [view] {
        QTest::qWait(20);
        return view->viewport()->grab().toImage();
    };
    const QImage opened = cells();
    QPushButton *clear = nullptr;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        clear = button->text() == "Clear" ? button : clear;
    QVERIFY(clear);
    clear->setFocus(Qt::OtherFocusReason);
    QVERIFY(!view->hasFocus());
    QVERIFY2(cells() == opened, "the cell the window opened on is framed");
    QTest::keyClick(clear, Qt::Key_Backtab);
    QVERIFY(view->hasFocus());
    QVERIFY2(cells() != opened, "the cell the keyboard reached is not framed");
    // A click takes the focus without a frame.
    clear->setFocus(Qt::OtherFocusReason);
    view->setFocus(Qt::MouseFocusReason);
    QVERIFY2(cells() == opened, "a clicked table frames its cell");
}

ZELVORA_TEST_MAIN(TestCloneTasks)
#include "tst_clone_tasks.moc"
