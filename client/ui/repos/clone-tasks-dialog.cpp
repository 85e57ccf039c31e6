/*
 * Shows the daemon's clone tasks in a table and lets the user cancel, remove or clear them. The
 * model's timer asks mQuery for the list, and the answer reaches showTasks(), which resets the
 * model or updates the changed rows. The dialog follows the resets to switch between the table and
 * the text for an empty list. Cancel and remove go from the view's menu to the daemon through
 * mRpc, and the table catches up at a later read. Clearing goes through mClearQuery and ends in
 * showTasks() too.
 */
#include "client/ui/repos/clone-tasks-dialog.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/utils/user-prompts.h"
#include "client/widgets/keyboard-focus-ring.h"

namespace {

DrovikRpcClient *clientOf(const RpcSource &rpc)
{
    // The source itself may be empty as well as return null; callers take both as a failed call.
    return rpc ? rpc() : nullptr;
}

bool sameTask(const CloneTask &a, const CloneTask &b)
{
    return a.repoId == b.repoId && a.repoName == b.repoName && a.worktree == b.worktree
           && a.stateStr == b.stateStr && a.error == b.error && a.errorStr == b.errorStr;
}

} // namespace

CloneTasksTableModel::Fetch CloneTasksTableModel::daemonTasks()
{
    return [](QList<CloneTask> *tasks) {
        // A negative result is a failed call; zero and above mean that the list was filled, even
        // if with no tasks.
        return DaemonQuery::withReadingClient([tasks](DrovikRpcClient &rpc) { return rpc.getCloneTasks(tasks) >= 0; });
    };
}

CloneTasksTableModel::CloneTasksTableModel(QObject *parent, Fetch fetch)
    : QAbstractTableModel(parent),
      mFetch(fetch ? std::move(fetch) : daemonTasks()),
      mQuery(new DaemonQuery(this)),
      mClearQuery(new DaemonQuery(this))
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CloneTasksTableModel::updateTasks);
    timer->start(kRefreshMsec);
    // The timer first fires after a whole interval, so this read fills the table without that
    // wait.
    updateTasks();
}

int CloneTasksTableModel::rowCount(const QModelIndex &) const
{
    return mTasks.size();
}

int CloneTasksTableModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant CloneTasksTableModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the present list too, since an index may have been made for a
    // longer one.
    if (!index.isValid() || index.row() >= mTasks.size())
        return QVariant();
    const CloneTask &task = mTasks.at(index.row());
    // A long folder shows elided in its middle (the view's mode); the tip has it whole.
    if (role == Qt::ToolTipRole && index.column() == 1)
        return QDir::toNativeSeparators(task.worktree);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return task.repoName;
    case 1:
        return QDir::toNativeSeparators(task.worktree);
    case 2:
        // An error text takes the place of the state in the same column.
        return task.errorStr.isEmpty() ? task.stateStr : task.errorStr;
    default:
        return QVariant();
    }
}

QVariant CloneTasksTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Library");
    if (section == 1)
        return tr("Path");
    if (section == 2)
        return tr("Status");
    return QVariant();
}

CloneTask CloneTasksTableModel::taskAt(int row) const
{
    // A row out of range gives a default task instead of failing.
    return row >= 0 && row < mTasks.size() ? mTasks.at(row) : CloneTask();
}

bool CloneTasksTableModel::isReading() const
{
    return mQuery->isReading() || mClearQuery->isReading();
}

void CloneTasksTableModel::updateTasks()
{
    // The reading lambda holds its own copy of mFetch, so it does not touch the model from the
    // other thread; only the callback, which changes the rows, uses this.
    mQuery->ask([fetch = mFetch] { return readInto(fetch); },
                [this](const std::optional<QList<CloneTask>> &tasks) { showTasks(tasks); });
}

// Rows that only changed are updated in place, so the selection and the
// open menu survive the once-a-second read; a changed count resets.
void CloneTasksTableModel::showTasks(const std::optional<QList<CloneTask>> &read)
{
    // A failed read keeps the rows of the last good one, so a daemon that does not answer for a
    // moment does not empty the table.
    if (!read) {
        qDebug("failed to get clone tasks");
        return;
    }
    const QList<CloneTask> &tasks = *read;
    // Rows are matched by position, not by id: if A, B is read again as A, C, the count is still 2
    // and row 1 simply takes over C's data, with no reset.
    if (tasks.size() != mTasks.size()) {
        beginResetModel();
        mTasks = tasks;
        endResetModel();
        return;
    }
    for (int i = 0; i < tasks.size(); i++) {
        if (sameTask(tasks.at(i), mTasks.at(i)))
            continue;
        mTasks[i] = tasks.at(i);
        emit dataChanged(index(i, 0), index(i, 2));
    }
}

// One call per finished task, made on the reading thread too; by a query
// of its own, so that no poll asked meanwhile takes its place.
void CloneTasksTableModel::clearSuccessfulTasks()
{
    // The ids are gathered before the query starts, because mTasks belongs to the GUI thread and
    // the lambda must not read it.
    QStringList done;
    for (const CloneTask &task : std::as_const(mTasks)) {
        if (task.state == QLatin1String("done"))
            done << task.repoId;
    }
    const auto clear = [done, fetch = mFetch] {
        // With nothing finished no connection is asked for, and without one the removals are
        // skipped; the list is read again in either case.
        DrovikRpcClient *rpc = done.isEmpty() ? nullptr : DaemonQuery::readingClient();
        for (const QString &repoId : done) {
            QString error;
            // A failed removal is logged and the loop goes on with the next id; the task is still
            // in the daemon's list, so the read below brings it back.
            if (rpc && rpc->removeCloneTask(repoId, &error) < 0)
                qWarning("failed to remove clone task of %s: %s", qUtf8Printable(repoId), qUtf8Printable(error));
        }
        return readInto(fetch);
    };
    mClearQuery->ask(clear, [this](const std::optional<QList<CloneTask>> &tasks) { showTasks(tasks); });
}

CloneTasksTableView::CloneTasksTableView(RpcSource rpc, UserPrompts &prompts, QWidget *parent)
    : QTableView(parent), mRpc(std::move(rpc)), mPrompts(prompts)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    // Name and folder get room; the status takes the rest.
    horizontalHeader()->setDefaultSectionSize(170);
    horizontalHeader()->setStretchLastSection(true);
    // One line a cell, elided in its middle: both ends of a folder tell it
    // apart (its root and its own name).
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // The view takes the focus when the window opens: its first cell is
    // framed only once the keyboard walks the table.
    ringCurrentCellOnKeyboardFocus(this);
    // One menu serves every row: contextMenuEvent() has prepareContextMenu() fit it to the clicked
    // task before it is shown.
    mMenu = new DrovMenu(this);
    mCancel = mMenu->addAction(tr("Cancel this task"));
    mCancel->setStatusTip(tr("cancel this task"));
    connect(mCancel, &QAction::triggered, this, &CloneTasksTableView::cancelTask);
    mRemove = mMenu->addAction(tr("Remove this task"));
    mRemove->setStatusTip(tr("Remove this task"));
    connect(mRemove, &QAction::triggered, this, &CloneTasksTableView::removeTask);
}

void CloneTasksTableView::prepareContextMenu(const CloneTask &task)
{
    mCancel->setVisible(task.isCancelable());
    // The actions carry the task's id rather than its row, since the list is read again while the
    // menu is open and the row may by then hold another task.
    mCancel->setData(task.repoId);
    mRemove->setVisible(task.isRemovable());
    mRemove->setData(task.repoId);
}

void CloneTasksTableView::contextMenuEvent(QContextMenuEvent *event)
{
    // The event's position is relative to the viewport, as rowAt() expects; below the last row the
    // result is -1 and no menu opens.
    const int row = rowAt(event->pos().y());
    auto *tasks = qobject_cast<CloneTasksTableModel *>(model());
    if (row < 0 || !tasks)
        return;
    prepareContextMenu(tasks->taskAt(row));
    // A failed call is told in a box: the action runs after the menu's events.
    runMenuChoiceLater(mMenu, viewport()->mapToGlobal(event->pos()), this,
                       [](QAction *action) { action->trigger(); });
}

void CloneTasksTableView::cancelTask()
{
    QString error;
    DrovikRpcClient *rpc = clientOf(mRpc);
    // Without a client the call counts as failed too, and the warning then ends in an empty error
    // text.
    if (!rpc || rpc->cancelCloneTask(mCancel->data().toString(), &error) < 0)
        mPrompts.warning(tr("Failed to cancel this task:\n\n %1").arg(error), this);
}

// Works on the id that prepareContextMenu() left in mRemove. On success nothing changes here: the
// row goes when a later read returns the shorter list.
void CloneTasksTableView::removeTask()
{
    QString error;
    DrovikRpcClient *rpc = clientOf(mRpc);
    if (!rpc || rpc->removeCloneTask(mRemove->data().toString(), &error) < 0)
        mPrompts.warning(tr("Failed to remove this task:\n\n %1").arg(error), this);
}

CloneTasksDialog::CloneTasksDialog(RpcSource rpc, UserPrompts &prompts, QWidget *parent,
                                   CloneTasksTableModel::Fetch fetch)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CloneTasksDialog"));
    setWindowTitle(tr("Download tasks"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(600, 300);

    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    auto *emptyText = new QLabel(tr("No download tasks right now."));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    mView = new CloneTasksTableView(std::move(rpc), prompts);
    mView->setAccessibleName(tr("Download tasks"));
    // Tab leaves the table for the buttons below it; the arrows walk it.
    mView->setTabKeyNavigation(false);
    mModel = new CloneTasksTableModel(this, std::move(fetch));
    mView->setModel(mModel);
    mStack = new QStackedWidget;
    // onModelReset() picks the pages by these indexes, 0 for the text and 1 for the table, so the
    // two places must agree. The stack becomes the parent of both.
    mStack->insertWidget(0, empty);
    mStack->insertWidget(1, mView);

    // Close is what Enter presses and the one button drawn filled; Clear
    // takes rows away and stands back, never the default.
    auto *clear = new QPushButton(tr("Clear"));
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setToolTip(tr("Remove the finished tasks from the list"));
    // Push buttons in a dialog are auto-default unless told otherwise, and this one would then
    // take Enter whenever it has the focus.
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, mModel, &CloneTasksTableModel::clearSuccessfulTasks);
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mStack);
    layout->addLayout(buttons);

    // Chooses the page before any answer has come. Later the modelReset signal is enough, because
    // showTasks() resets whenever the number of rows changes.
    onModelReset();
    connect(mModel, &QAbstractItemModel::modelReset, this, &CloneTasksDialog::onModelReset);
}

void CloneTasksDialog::updateTasks()
{
    mModel->updateTasks();
}

void CloneTasksDialog::onModelReset()
{
    mStack->setCurrentIndex(mModel->rowCount() > 0 ? 1 : 0);
}
