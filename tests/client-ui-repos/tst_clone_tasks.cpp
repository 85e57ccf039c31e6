// The download tasks window over a fake task list: its pages, the menu
// entries offered per task state, and updates that keep unchanged rows.
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "client/ui/repos/clone-tasks-dialog.h"
#include "tests/support/qt-test-main.h"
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

private:
    UiTestEnv mEnv;
};

void TestCloneTasks::pagesFollowTheTasks()
{
    QList<CloneTask> tasks;
    CloneTasksDialog dialog(nullptr, [&tasks](QList<CloneTask> *out) {
        *out = tasks;
        return true;
    });
    QCOMPARE(dialog.pages()->currentIndex(), 0);
    tasks = {task("a", "fetch", "Downloading files... 10%"), task("b", "error")};
    tasks[1].errorStr = "Server error";
    dialog.updateTasks();
    QCOMPARE(dialog.pages()->currentIndex(), 1);
    CloneTasksTableModel *model = dialog.model();
    QCOMPARE(model->index(1, 2).data().toString(), QString("Server error"));
    QCOMPARE(model->index(0, 1).data().toString(), QString("/home/u/a"));

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    tasks[0].stateStr = "Downloading files... 20%";
    dialog.updateTasks();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    tasks.clear();
    dialog.updateTasks();
    QCOMPARE(dialog.pages()->currentIndex(), 0);
}

void TestCloneTasks::menuEntriesByState()
{
    CloneTasksTableView view;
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

ZELVORA_TEST_MAIN(TestCloneTasks)
#include "tst_clone_tasks.moc"
