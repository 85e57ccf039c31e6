/*
 * Shows the stored accounts as a table of cards, or a placeholder page when there are none, and
 * hands the user's actions to the AccountView singleton. Signals from the account store reset the
 * table model; its modelReset then makes the tab choose the page and put new buttons on each row.
 * A click on a card button comes back to onToolButton with its row number, goes to the table
 * view's matching handler and from there to AccountView. Double click and Enter reach AccountView
 * from the table view directly. AccountView::instance() may be null, so each use checks it first.
 */
#include "client/ui/accounts/accounts-tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/ui/accounts/account-card-buttons.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/ui/accounts/accounts-view-delegate.h"
#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"

AccountsTableView::AccountsTableView(QWidget *parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(0);
    horizontalHeader()->setCascadingSectionResizes(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height computed from the font, not from the model's size hints, whose
    // height is 0. A font change therefore needs this value set again, which
    // AccountsTab::changeEvent does.
    verticalHeader()->setDefaultSectionSize(AccountsViewDelegate::rowHeight(font()));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridStyle(Qt::NoPen);
    setShowGrid(false);
    setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    // Tab leaves the list for the cards' buttons; arrows move between cards.
    setTabKeyNavigation(false);
    connect(this, &QAbstractItemView::doubleClicked, this, &AccountsTableView::onItemDoubleClicked);
}

void AccountsTableView::onEditClicked(const QModelIndex &index)
{
    if (AccountView *view = AccountView::instance())
        view->showEditAccountWidget(index.row());
    emit refreshModel();
}

void AccountsTableView::onDeleteClicked(const QModelIndex &index)
{
    if (AccountView *view = AccountView::instance())
        view->showDeleteAccount(index.row());
    emit refreshModel();
}

void AccountsTableView::onToggleClicked(const QModelIndex &index)
{
    if (AccountView *view = AccountView::instance())
        view->showToggleAccount(index.row());
    emit refreshModel();
}

void AccountsTableView::onItemDoubleClicked(const QModelIndex &index)
{
    if (AccountView *view = AccountView::instance())
        view->showSelectAccount(index.row());
}

void AccountsTableView::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call leaves the key event accepted, so the enclosing QDialog
    // doesn't get Enter as well and press a default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        onItemDoubleClicked(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

void AccountsTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The cast gives null while no model is set, and the columns are then left alone. onResize()
    // has to run before fillerWidth() is read, because it computes that value. The viewport's size
    // is used since it leaves out a vertical scroll bar: a viewport 500 wide gives a filler of
    // 185, and 90 + 220 + 185 + 5 fills it exactly.
    if (auto *accounts = qobject_cast<AccountsTableModel *>(model())) {
        accounts->onResize(viewport()->size());
        // The filler closes the card at the right edge at every width.
        setColumnWidth(2, accounts->fillerWidth());
        setColumnWidth(3, 5);
    }
}

AccountsTab::AccountsTab(AccountManager *accounts, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountsTab"));
    setAttribute(Qt::WA_StyledBackground);
    // Clearing the window type bits takes away the dialog's own window; with Qt::Widget the tab is
    // laid out inside its parent like a plain widget.
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowType_Mask);
    setWindowFlags(flags | Qt::Widget);

    mPlaceholder = new QWidget(this);
    auto *placeholderLayout = new QVBoxLayout(mPlaceholder);
    auto *label = new QLabel(tr("No accounts yet. Add one with the button below."), mPlaceholder);
    label->setObjectName(QStringLiteral("emptyText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(label);

    // Created without a parent; adding it to mStack below gives it one, and with that an owner.
    mView = new AccountsTableView;
    mDelegate = new AccountsViewDelegate(this);
    mView->setItemDelegate(mDelegate);
    mModel = new AccountsTableModel(accounts, this);
    // The model has to be set before the column widths, as the header has no sections to resize
    // without one. The 100 for column 2 holds only until the first resize puts the filler width
    // there.
    mView->setModel(mModel);
    mView->setAccessibleName(tr("Accounts"));
    mView->setColumnWidth(0, 90);
    mView->setColumnWidth(1, 220);
    mView->setColumnWidth(2, 100);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(32, 16, 32, 16);
    containerLayout->setSpacing(16);
    layout->addWidget(container);

    const QPixmap icon = QIcon(QStringLiteral(":/images/filebrowser/add.svg")).pixmap(QSize(54, 60));
    mAddButton = new QPushButton(this);
    mAddButton->setObjectName(QStringLiteral("addAccountButton"));
    // The picture is 36x40 inside an icon area of 54x60. QIcon doesn't enlarge a pixmap beyond its
    // own size, so the rest of the area stays empty around it.
    mAddButton->setIcon(QIcon(icon.scaled(36, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    mAddButton->setIconSize(QSize(54, 60));
    nameIconControl(mAddButton, tr("Add an account"));
    mAddButton->setStyleSheet(QStringLiteral("QPushButton { min-height: 80px; min-width: 80px; border: none; "
                                             "background: transparent; border-radius: 25px; padding: 0; margin: 0; }"
                                             "QPushButton:focus { border: 2px solid palette(window-text); }"));
    connect(mAddButton, &QPushButton::clicked, this, &AccountsTab::onAccountAdd);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(mAddButton);

    mStack = new QStackedWidget(this);
    mStack->setContentsMargins(0, 0, 0, 0);
    // The order matters: onModelReset selects index 0 for the placeholder and index 1 for the
    // table.
    mStack->addWidget(mPlaceholder);
    mStack->addWidget(mView);
    containerLayout->addWidget(mStack);
    containerLayout->addLayout(addRow);

    // Called by hand once, because the model filled its rows in its constructor and no reset
    // signal announced them.
    onModelReset();
    // Connected after setModel(), so on a reset the view's own slot runs first and drops the old
    // index widgets. In the reverse order it would drop the buttons just made here.
    connect(mModel, &QAbstractItemModel::modelReset, this, &AccountsTab::onModelReset);
    // The card buttons' icons follow the theme.
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, &AccountsTab::rebuildCardButtons);
    // A card whose account is being removed shows the wait.
    if (AccountView *view = AccountView::instance())
        connect(view, &AccountView::removingChanged, this, &AccountsTab::rebuildCardButtons);
    if (accounts) {
        // The model's slot is connected ahead of the tab's, so the rows are up to date when
        // onModelReset counts them. accountInfoUpdated needs no tab slot of its own: the model's
        // reset reaches the tab through modelReset.
        connect(accounts, &AccountManager::accountsChanged, mModel, &AccountsTableModel::onRefresh);
        connect(accounts, &AccountManager::accountsChanged, this, &AccountsTab::onModelReset);
        connect(accounts, &AccountManager::accountInfoUpdated, mModel, &AccountsTableModel::onRefresh);
    }
}

void AccountsTab::onModelReset()
{
    mStack->setCurrentIndex(mModel->rowCount() == 0 ? 0 : 1);
    rebuildCardButtons();
}

// A reset drops the index widgets: every card gets its buttons again.
void AccountsTab::rebuildCardButtons()
{
    for (int row = 0; row < mModel->rowCount(); row++) {
        const QModelIndex details = mModel->index(row, 1);
        auto *buttons = new AccountCardButtons(details.data(AccountsTableModel::AccountNameRole).toString(),
                                               details.data(AccountsTableModel::AccountLoggedInRole).toBool());
        // The lambda keeps the row number, not an index. That holds because each reset builds the
        // buttons anew with current numbers.
        connect(buttons, &AccountCardButtons::triggered, this, [this, row](int action) { onToolButton(row, action); });
        if (AccountView *view = AccountView::instance(); view && view->isRemovingRow(row))
            buttons->showRemoving();
        // The view takes ownership and deletes the widget it replaces, so a rebuild without a
        // reset, as on a theme change, leaves no old buttons behind.
        mView->setIndexWidget(details, buttons);
    }
}

AccountCardButtons *AccountsTab::cardButtons(int row) const
{
    // A row out of range gives an invalid index, for which the view has no widget, and the cast
    // passes the null on.
    return qobject_cast<AccountCardButtons *>(mView->indexWidget(mModel->index(row, 1)));
}

void AccountsTab::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        mView->verticalHeader()->setDefaultSectionSize(AccountsViewDelegate::rowHeight(font()));
}

void AccountsTab::onAccountAdd()
{
    AccountView *view = AccountView::instance();
    if (!view)
        return;
    view->showAddAccountWidget();
    // Once is enough: a second connection would only repeat the same reset.
    if (!mAddConnected)
        connect(view, &AccountView::refresh, this, &AccountsTab::onModelReset);
    mAddConnected = true;
}

void AccountsTab::onToolButton(int row, int type)
{
    const QModelIndex index = mModel->index(row, 1);
    switch (type) {
    case AccountCardButtons::EditAction: mView->onEditClicked(index); break;
    case AccountCardButtons::RemoveAction: mView->onDeleteClicked(index); break;
    case AccountCardButtons::ToggleAction: mView->onToggleClicked(index); break;
    default: break;
    }
    QToolTip::hideText();
}

void AccountsTab::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // fillerWidth() is the value the table view's own resizeEvent last stored; it isn't computed
    // from this event's size.
    mView->setColumnWidth(2, mModel->fillerWidth());
    mView->setColumnWidth(3, 5);
}
