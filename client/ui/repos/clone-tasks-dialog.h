#pragma once
// The download tasks window: the daemon's clone tasks (library, folder,
// progress or error), re-read every second while the window exists (off
// the GUI thread), with a
// menu per task to cancel a running one or remove a finished one, and
// "Clear" for every finished task. Created once by the cloud view and kept.
#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QTableView>
#include <functional>
#include <optional>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/rpc-source.h"

class DaemonQuery;
class DrovMenu;
class QAction;
class QStackedWidget;
class UserPrompts;

class CloneTasksTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 1000;
    // Runs on the reading thread; false when the call failed.
    using Fetch = std::function<bool(QList<CloneTask> *)>;

    // fetch: the daemon's tasks; daemonTasks() when empty.
    explicit CloneTasksTableModel(QObject *parent = nullptr, Fetch fetch = {});
    // Through the reading thread's own daemon connection.
    static Fetch daemonTasks();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    CloneTask taskAt(int row) const;
    bool isReading() const;

public slots:
    void updateTasks();
    // Removes the finished tasks, then reads the list again.
    void clearSuccessfulTasks();

private:
    void showTasks(const std::optional<QList<CloneTask>> &tasks);

    Fetch mFetch;
    DaemonQuery *mQuery;
    DaemonQuery *mClearQuery;
    QList<CloneTask> mTasks;
};

class CloneTasksTableView : public QTableView
{
    Q_OBJECT
public:
    CloneTasksTableView(RpcSource rpc, UserPrompts &prompts, QWidget *parent = nullptr);
    // Shows the actions that fit task, carrying its library id.
    void prepareContextMenu(const CloneTask &task);
    QAction *cancelAction() const { return mCancel; }
    QAction *removeAction() const { return mRemove; }

public slots:
    void cancelTask();
    void removeTask();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    RpcSource mRpc;
    UserPrompts &mPrompts;
    DrovMenu *mMenu;
    QAction *mCancel;
    QAction *mRemove;
};

class CloneTasksDialog : public QDialog
{
    Q_OBJECT
public:
    // rpc (the cancel and remove of a task the user asks for) and prompts
    // outlive the dialog; fetch: as the model's.
    CloneTasksDialog(RpcSource rpc, UserPrompts &prompts, QWidget *parent = nullptr,
                     CloneTasksTableModel::Fetch fetch = {});
    CloneTasksTableModel *model() const { return mModel; }
    CloneTasksTableView *tableView() const { return mView; }
    QStackedWidget *pages() const { return mStack; }

public slots:
    void updateTasks();
    void onModelReset();

private:
    CloneTasksTableModel *mModel;
    CloneTasksTableView *mView;
    QStackedWidget *mStack;
};
