#pragma once
// The "File sync errors" window: one per process (instance()), so there is
// one poller of the daemon's errors for the whole run. Each error is a card
// with buttons to delete it, open its library's folder, open it on the web
// and unfold it; deleting one or all goes through the daemon. Showing it
// clears the tray's new-errors flag and the account's library error marks,
// and keeps what the user chose to ignore.
#include <QDialog>

#include "client/ui/repos/sync-errors-model.h"

class DaemonQuery;
class QPushButton;
class CustomSizeGrip;
class QStackedWidget;
class SyncErrorsTableView;
class SyncErrorsViewDelegate;
struct WindowServices;

class SyncErrorsDialog : public QDialog
{
    Q_OBJECT
public:
    // The process's dialog, created hidden on first use with the services
    // last set.
    static SyncErrorsDialog *instance();
    // The applet's, when it is made; null when it goes. A change closes the
    // dialog made with the former ones.
    static void setServices(const WindowServices *services);

    // services: the daemon, the account store, the prompts and the tray;
    // they outlive the dialog.
    explicit SyncErrorsDialog(const WindowServices &services, QWidget *parent = nullptr,
                              SyncErrorsTableModel::Fetch fetch = {});

    SyncErrorsTableModel *model() const { return mModel; }
    SyncErrorsTableView *tableView() const { return mView; }
    SyncErrorsViewDelegate *delegate() const { return mDelegate; }
    QStackedWidget *pages() const { return mStack; }

public slots:
    void updateErrors();
    void onDeleteAll();
    void onModelReset();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void runAction(const QModelIndex &index, int type);
    QWidget *createHeader();
    // Lays the rows out for the table's current width.
    void applyRowHeights();
    void scheduleLayout();

    const WindowServices &mServices;
    DaemonQuery *mDeleteQuery;
    SyncErrorsTableModel *mModel;
    SyncErrorsViewDelegate *mDelegate;
    SyncErrorsTableView *mView;
    QStackedWidget *mStack;
    QPushButton *mDeleteAll = nullptr;
    // By corner: top left, top right, bottom left, bottom right.
    CustomSizeGrip *mGrips[4] = {};
};
