#pragma once
// The "File Sync Errors" window: one per process (instance()), so there is
// one poller of the daemon's errors for the whole run. Each error is a card
// with buttons to delete it, open its library's folder, open it on the web
// and unfold it; deleting one or all goes through the daemon. Showing it
// clears the tray's new-errors flag and the account's library error marks,
// and keeps what the user chose to ignore.
#include <QDialog>

#include "client/ui/repos/sync-errors-model.h"

class QPushButton;
class QSizeGrip;
class QStackedWidget;
class SyncErrorsTableView;
class SyncErrorsViewDelegate;

class SyncErrorsDialog : public QDialog
{
    Q_OBJECT
public:
    // The process's dialog, created hidden on first use.
    static SyncErrorsDialog *instance();

    explicit SyncErrorsDialog(QWidget *parent = nullptr, SyncErrorsTableModel::Fetch fetch = {});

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

    SyncErrorsTableModel *mModel;
    SyncErrorsViewDelegate *mDelegate;
    SyncErrorsTableView *mView;
    QStackedWidget *mStack;
    QPushButton *mDeleteAll = nullptr;
    QSizeGrip *mGrips[4] = {};
};
