/*
 * Builds the window of sync errors and ties its table, model and delegate together. A press on a
 * card's button goes from the delegate through runAction() to the view, while a model reset picks
 * the page to show and lays the rows out. Row heights depend on the width of the table's viewport,
 * so showing and resizing schedule applyRowHeights() for when the layout has settled. The dialog
 * keeps a reference to its services, so setServices() discards a dialog made with other ones, and
 * the next instance() call builds a new one.
 */
#include "client/ui/repos/sync-errors-dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/repos/sync-errors-delegate.h"
#include "client/ui/repos/sync-errors-view.h"
#include "client/ui/tray/tray-icon.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/widgets/control-name.h"
#include "client/widgets/custom-size-grip.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

namespace {

// Widths of columns 1 to 3. Their sum, 128 + 160 + 20 = 308, is the model's kFixedColumnsWidth,
// and kColumnWidths there repeats them, so a change has to be made in all three places.
const int kFixedColumns[] = {128, 160, 20};
const QSize kMinimumSize(600, 400);

const char kDeleteAllStyle[] =
    "QPushButton { min-height: 80px; min-width: 80px; border: 0px solid #42D75F; "
    "background: transparent; border-radius: 25px; "
    "qproperty-flat: true; padding: 0; margin: 0; }"
    "QPushButton:focus { border: 2px solid palette(text); }";

} // namespace

namespace {

const WindowServices *gSyncErrorsServices = nullptr;
// Turns null when the dialog is destroyed by whatever route, so instance() makes a new one instead
// of returning a dangling pointer.
QPointer<SyncErrorsDialog> gSyncErrorsDialog;

} // namespace

SyncErrorsDialog *SyncErrorsDialog::instance()
{
    // Static because the dialog stores a reference to the services, not a copy; a local object
    // would be gone after this call.
    static const WindowServices none;
    if (!gSyncErrorsDialog)
        gSyncErrorsDialog = new SyncErrorsDialog(gSyncErrorsServices ? *gSyncErrorsServices : none);
    return gSyncErrorsDialog;
}

void SyncErrorsDialog::setServices(const WindowServices *services)
{
    if (services == gSyncErrorsServices)
        return;
    // The old dialog goes before the pointer changes, since it refers to the former services. With
    // no dialog made yet the delete does nothing.
    delete gSyncErrorsDialog;
    gSyncErrorsServices = services;
}

SyncErrorsDialog::SyncErrorsDialog(const WindowServices &services, QWidget *parent,
                                   SyncErrorsTableModel::Fetch fetch)
    : QDialog(parent), mServices(services), mDeleteQuery(new DaemonQuery(this))
{
    setObjectName(QStringLiteral("SyncErrorsDialog"));
    setWindowTitle(tr("File sync errors"));
    // Qt::Dialog contains the Qt::Window bit, so masking it out clears both and Qt::Window has to
    // be put back.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::Dialog) | Qt::Window
                   | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(1200, 800);

    auto *empty = new QWidget(this);
    auto *emptyLayout = new QVBoxLayout(empty);
    auto *emptyText = new QLabel(tr("No sync errors."));
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);

    mView = new SyncErrorsTableView(services);
    mView->setAccessibleName(tr("File sync errors"));
    // Tab leaves the table for the window's other controls.
    mView->setTabKeyNavigation(false);
    mDelegate = new SyncErrorsViewDelegate(mView);
    connect(mDelegate, &SyncErrorsViewDelegate::tool_button_clicked, this, &SyncErrorsDialog::runAction);
    mView->setItemDelegate(mDelegate);
    // An empty fetch means the real daemon; a caller can pass its own source of errors instead.
    if (!fetch)
        fetch = SyncErrorsTableModel::daemonErrors();
    mModel = new SyncErrorsTableModel(this, std::move(fetch));
    mView->setModel(mModel);
    QHeaderView *header = mView->horizontalHeader();
    // Column 0 takes what the three fixed columns leave, which is the width layoutRows() reckons
    // with.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; column++)
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    // The view emits this after a successful delete, so the list is read again without waiting for
    // the next poll.
    connect(mView, &SyncErrorsTableView::refreshModel, mModel, &SyncErrorsTableModel::updateErrors);
    if (DrovikTrayIcon *tray = services.tray())
        connect(mModel, &SyncErrorsTableModel::sigSyncErrorUpdated, tray, &DrovikTrayIcon::slotSyncErrorUpdate);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 6, 6);
    layout->setSpacing(0);
    auto *title = new TitleWidget(this, false, false);
    title->setObjectName(QStringLiteral("titlewidget"));
    title->setMinimumSize(0, 56);
    title->setMaximumSize(QWIDGETSIZE_MAX, 56);
    connect(title, &TitleWidget::closeClicked, this, &QDialog::reject);
    layout->addWidget(title);
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("container"));
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addWidget(createHeader());
    mStack = new QStackedWidget;
    // The list's panel keeps from the window's edges as far on the right and
    // below as on the left.
    mStack->setContentsMargins(32, 0, 32, 24);
    // The order matters: onModelReset() selects page 0 for the empty text and page 1 for the
    // table.
    mStack->addWidget(empty);
    mStack->addWidget(mView);
    containerLayout->addWidget(mStack, 1);
    layout->addWidget(container);

    // Sets the page for the rows the model has now, because its resets are heard only from the
    // next statement on.
    onModelReset();
    connect(mModel, &QAbstractItemModel::modelReset, this, &SyncErrorsDialog::onModelReset);
    // Unseen grips, as the other frameless windows have: the style's dotted
    // ones speckled the rounded corners, in the dark theme most.
    for (int corner = 0; corner < 4; corner++)
        mGrips[corner] = new CustomSizeGrip(this, corner, kMinimumSize.width(), kMinimumSize.height());
    setMinimumSize(kMinimumSize);
    applyRoundedWindowMask(this);
}

QWidget *SyncErrorsDialog::createHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(32, 16, 32, 0);
    auto *title = new QLabel(tr("File sync errors"));
    title->setObjectName(QStringLiteral("mTitle"));
    row->addWidget(title);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mDeleteAll = new QPushButton;
    nameIconControl(mDeleteAll, tr("Delete all"));
    // Scaling keeps the proportions, so a 54 by 60 picture becomes 30 by 33, the width being the
    // tighter limit. The larger icon size set below does not blow it up again, since QIcon does
    // not enlarge a pixmap.
    const QPixmap picture = QIcon(QStringLiteral(":/images/svg/delete_red.svg"))
                                .pixmap(54, 60)
                                .scaled(30, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mDeleteAll->setIcon(QIcon(picture));
    mDeleteAll->setIconSize(QSize(54, 60));
    mDeleteAll->setStyleSheet(QString::fromLatin1(kDeleteAllStyle));
    connect(mDeleteAll, &QPushButton::clicked, this, &SyncErrorsDialog::onDeleteAll);
    row->addWidget(mDeleteAll);
    return header;
}

void SyncErrorsDialog::updateErrors()
{
    mModel->updateErrors();
}

void SyncErrorsDialog::runAction(const QModelIndex &index, int type)
{
    switch (type) {
    case SyncErrorsViewDelegate::DeleteButton:
        mView->deleteSyncError(index);
        break;
    case SyncErrorsViewDelegate::OpenFolderButton:
        mView->openLocalFolder(index);
        break;
    case SyncErrorsViewDelegate::WebButton:
        mView->openInBrowser(index);
        break;
    case SyncErrorsViewDelegate::ExpandButton:
        mView->toggleExpanded(index);
        break;
    default:
        break;
    }
    // The action may have removed, moved or resized the row under the mouse, and a tip still
    // showing would belong to the former state.
    QToolTip::hideText();
}

void SyncErrorsDialog::onModelReset()
{
    const bool rows = mModel->rowCount() > 0;
    mStack->setCurrentIndex(rows ? 1 : 0);
    // The zero delay lets the table finish handling the reset before heights are set on its rows.
    // With the dialog as context, the call is dropped if the dialog is destroyed first.
    if (rows)
        QTimer::singleShot(0, this, [this] {
            applyRowHeights();
            mView->scrollToTop();
        });
}

// Sets the column widths first, then has the model compute the heights from the same viewport
// width. The model's expandable flags change on the way without a signal, hence the explicit
// repaint at the end.
void SyncErrorsDialog::applyRowHeights()
{
    const int width = mView->viewport()->width();
    // Before the first layout there is no usable width, and the name column would come out
    // negative; a later scheduled call does the work.
    if (width <= 0)
        return;
    for (int column = 1; column < 4; column++)
        mView->setColumnWidth(column, kFixedColumns[column - 1]);
    // Without rows the index is invalid and the list of heights comes back empty, so the loop
    // below does nothing.
    const QVector<int> heights =
        mModel->layoutRows(width, SyncErrorsViewDelegate::cardFont(mModel->index(0, 0)));
    for (int row = 0; row < heights.size(); row++)
        mView->setRowHeight(row, heights.at(row));
    mView->viewport()->update();
}

// Can be called many times in a row, as during a resize drag: each queued run computes everything
// anew from the current width, so repeats cost time but do not add up.
void SyncErrorsDialog::scheduleLayout()
{
    QTimer::singleShot(0, this, [this] {
        updateGeometry();
        mView->updateGeometry();
        // Once the layout has given the table its width.
        QTimer::singleShot(10, this, &SyncErrorsDialog::applyRowHeights);
    });
}

void SyncErrorsDialog::onDeleteAll()
{
    UserPrompts &prompts = mServices.prompts ? *mServices.prompts : userPrompts();
    if (!prompts.yesOrNo(tr("Are you sure you want to delete all synchronization errors?"), this))
        return;
    // The ids are copied here because the job runs on another thread and must not touch the model.
    // Errors that arrive after this point are not deleted.
    QList<int> ids;
    for (int row = 0; row < mModel->rowCount(); row++)
        ids << mModel->errorAt(row).id;
    // One call per error: made on the reading thread.
    const auto deleteAll = [ids] {
        DrovikRpcClient *rpc = DaemonQuery::readingClient();
        // Stops at the first failure: with ids 7, 8 and 9 and a failure on 8, 7 is already gone, 9
        // is not tried and the result is false.
        for (int id : ids) {
            if (!rpc || !rpc->delFileSyncErrorById(id))
                return false;
        }
        return true;
    };
    mDeleteQuery->ask(deleteAll, [this, &prompts](bool deleted) {
        if (!deleted)
            prompts.message(tr("Delete file sync error failed"));
        // Read again after a failure too, as some of the errors may have been deleted before it.
        mModel->updateErrors();
    });
}

void SyncErrorsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The marks go; errors the user ignored stay ignored.
    SyncErrorStore::instance()->clearAccountRepoErrors();
    if (DrovikTrayIcon *tray = mServices.tray())
        tray->setSyncErrorUpdated(false);
    scheduleLayout();
}

void SyncErrorsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Ends at the first grip not yet made, so a resize event that comes before the constructor has
    // filled the array is harmless.
    for (int corner = 0; corner < 4 && mGrips[corner]; corner++) {
        const QSize grip = mGrips[corner]->size();
        // Even corners sit at the left edge and odd ones at the right; 0 and 1 are at the top, 2
        // and 3 at the bottom. Raising keeps them above the container, where they get the mouse.
        mGrips[corner]->move(corner % 2 == 0 ? 0 : width() - grip.width(), corner < 2 ? 0 : height() - grip.height());
        mGrips[corner]->raise();
    }
    scheduleLayout();
    // The mask is cut for one window size, so each resize needs a new one.
    applyRoundedWindowMask(this);
}

// Closing just hides the window: the dialog and its model live on, so polling and the tray's
// notice continue and instance() returns the same object.
void SyncErrorsDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}
