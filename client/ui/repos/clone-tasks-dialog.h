#pragma once
// The download tasks window: the daemon's clone tasks (library, folder,
// progress or error), re-read every second while the window exists, with a
// menu per task to cancel a running one or remove a finished one, and
// "Clear" for every finished task. Created once by the cloud view and kept.
#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QTableView>
#include <functional>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/rpc-source.h"

class DrovMenu;
class QAction;
class QStackedWidget;
class UserPrompts;

class CloneTasksTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 1000;
    using Fetch = std::function<bool(QList<CloneTask> *)>;

    // fetch: the daemon's tasks; rpc's when empty. rpc also removes the
    // finished tasks.
    CloneTasksTableModel(RpcSource rpc, QObject *parent = nullptr, Fetch fetch = {});

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    CloneTask taskAt(int row) const;

public slots:
    void updateTasks();
    void clearSuccessfulTasks();

private:
    RpcSource mRpc;
    Fetch mFetch;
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
    // rpc and prompts outlive the dialog.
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
