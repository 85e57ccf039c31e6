#include "client/ui/repos/sync-errors-dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/core/applet.h"
#include "client/daemon-link/rpc-client.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/tray/tray-icon.h"

SyncErrorsDialog *SyncErrorsDialog::instance()
{
    static QPointer<SyncErrorsDialog> dialog;
    if (!dialog)
        dialog = new SyncErrorsDialog;
    return dialog;
}

SyncErrorsDialog::SyncErrorsDialog(QWidget *parent, SyncErrorsTableModel::Fetch fetch)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncErrorsDialog"));
    setWindowTitle(tr("File Sync Errors"));
    setWindowIcon(QIcon(QStringLiteral(":/images/zelvora.png")));
    resize(800, 460);
    mModel = new SyncErrorsTableModel(this, std::move(fetch));
    if (gApplet && gApplet->trayIcon())
        connect(mModel, &SyncErrorsTableModel::sigSyncErrorUpdated, gApplet->trayIcon(),
                &DrovikTrayIcon::slotSyncErrorUpdate);

    auto *title = new QLabel(tr("File Sync Errors"));
    title->setStyleSheet(QStringLiteral("QLabel{color: #42D75F; font-size: 20px;}"));
    mDeleteAll = new QPushButton(tr("Delete All"));
    mDeleteAll->setToolTip(tr("Delete All"));
    mDeleteAll->setMinimumWidth(120);
    connect(mDeleteAll, &QPushButton::clicked, this, &SyncErrorsDialog::onDeleteAll);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(32, 16, 32, 0);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(mDeleteAll);

    auto *empty = new QLabel(tr("No sync errors."));
    empty->setStyleSheet(QStringLiteral("QLabel{font-size: 16px; color: #ADADAD;}"));
    empty->setAlignment(Qt::AlignCenter);
    mView = new QTableView;
    mView->setModel(mModel);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->verticalHeader()->hide();
    mView->horizontalHeader()->hide();
    mView->setShowGrid(false);
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mStack = new QStackedWidget;
    mStack->addWidget(empty);
    mStack->addWidget(mView);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mStack);
    connect(mModel, &QAbstractItemModel::modelReset, this, &SyncErrorsDialog::onModelReset);
    onModelReset();
}

void SyncErrorsDialog::updateErrors()
{
    mModel->updateErrors();
}

void SyncErrorsDialog::onModelReset()
{
    mStack->setCurrentIndex(mModel->rowCount() > 0 ? 1 : 0);
    QTimer::singleShot(0, this, &SyncErrorsDialog::applyRowHeights);
}

void SyncErrorsDialog::applyRowHeights()
{
    const QVector<int> heights = mModel->layoutRows(mView->viewport()->width(), font());
    for (int row = 0; row < heights.size(); row++)
        mView->setRowHeight(row, heights.at(row));
    // The name column takes what the fixed columns leave.
    QHeaderView *header = mView->horizontalHeader();
    if (header->count() > 0)
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    const int fixed[] = {0, 128, 160, 20};
    for (int column = 1; column < header->count() && column < 4; column++) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, fixed[column]);
    }
}

bool SyncErrorsDialog::deleteError(int row)
{
    DrovikRpcClient *rpc = gApplet ? gApplet->rpcClient() : nullptr;
    if (!rpc || !rpc->delFileSyncErrorById(mModel->errorAt(row).id)) {
        gApplet->messageBox(tr("Delete file sync error failed"));
        return false;
    }
    mModel->updateErrors();
    return true;
}

void SyncErrorsDialog::onDeleteAll()
{
    if (!gApplet->yesOrNoBox(tr("Are you sure you want to delete all synchronization errors?"), this))
        return;
    DrovikRpcClient *rpc = gApplet ? gApplet->rpcClient() : nullptr;
    for (int row = 0; row < mModel->rowCount(); row++) {
        if (!rpc || !rpc->delFileSyncErrorById(mModel->errorAt(row).id)) {
            gApplet->messageBox(tr("Delete file sync error failed"));
            return;
        }
    }
    mModel->updateErrors();
}

void SyncErrorsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (gApplet && gApplet->trayIcon())
        gApplet->trayIcon()->setSyncErrorUpdated(false);
    // The marks go; errors the user ignored stay ignored.
    SyncErrorStore::instance()->clearAccountRepoErrors();
    QTimer::singleShot(0, this, &SyncErrorsDialog::applyRowHeights);
}

void SyncErrorsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QTimer::singleShot(0, this, &SyncErrorsDialog::applyRowHeights);
}
