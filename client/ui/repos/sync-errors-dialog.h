#pragma once
// The "File Sync Errors" window: one per process (instance()), so there is
// one poller of the daemon's errors for the whole run. Rows come from the
// daemon; deleting one or all goes through the daemon. Showing it clears the
// tray's new-errors flag and the account's library error marks, and keeps
// what the user chose to ignore.
#include <QDialog>
#include <QTableView>

#include "client/ui/repos/sync-errors-model.h"

class QPushButton;
class QStackedWidget;

class SyncErrorsDialog : public QDialog
{
    Q_OBJECT
public:
    // The process's dialog, created hidden on first use.
    static SyncErrorsDialog *instance();

    explicit SyncErrorsDialog(QWidget *parent = nullptr, SyncErrorsTableModel::Fetch fetch = {});

    SyncErrorsTableModel *model() const { return mModel; }
    QTableView *tableView() const { return mView; }
    QStackedWidget *pages() const { return mStack; }

    // Deletes the error of a row through the daemon; false when refused.
    bool deleteError(int row);

public slots:
    void updateErrors();
    void onDeleteAll();
    void onModelReset();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyRowHeights();

    SyncErrorsTableModel *mModel;
    QTableView *mView;
    QStackedWidget *mStack;
    QPushButton *mDeleteAll;
};
