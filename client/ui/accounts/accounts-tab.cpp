#include "client/ui/accounts/accounts-tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/ui/accounts/accounts-view-delegate.h"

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
    verticalHeader()->setDefaultSectionSize(AccountsTableModel::kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridStyle(Qt::NoPen);
    setShowGrid(false);
    setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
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

void AccountsTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (auto *accounts = qobject_cast<AccountsTableModel *>(model())) {
        accounts->onResize(viewport()->size());
        // The filler closes the card at the right edge at every width.
        setColumnWidth(2, accounts->fillerWidth());
        setColumnWidth(3, 5);
    }
}

AccountsTab::AccountsTab(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountsTab"));
    setAttribute(Qt::WA_StyledBackground);
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowType_Mask);
    setWindowFlags(flags | Qt::Widget);

    mPlaceholder = new QWidget(this);
    auto *placeholderLayout = new QVBoxLayout(mPlaceholder);
    auto *label = new QLabel(tr("No Accounts."), mPlaceholder);
    label->setStyleSheet(QStringLiteral("QLabel{font-size: 16px; color: #ADADAD;}"));
    label->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(label);

    mView = new AccountsTableView;
    mDelegate = new AccountsViewDelegate(this);
    connect(mDelegate, &AccountsViewDelegate::tool_button_clicked, this, &AccountsTab::onToolButton);
    mView->setItemDelegate(mDelegate);
    mModel = new AccountsTableModel(this);
    mView->setModel(mModel);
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
    mAddButton->setIcon(QIcon(icon.scaled(36, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    mAddButton->setIconSize(QSize(54, 60));
    mAddButton->setToolTip(tr("Add an account"));
    mAddButton->setStyleSheet(QStringLiteral(
        "\n        QPushButton{\n            min-height: 80px;\n            min-width: 80px;\n"
        "            border: 0px solid #42D75F;\n            background: transparent;\n"
        "            border-radius: 25px;\n            qproperty-focusPolicy: NoFocus;\n"
        "            qproperty-flat: true;\n            padding: 0;\n            margin: 0;\n    }"));
    connect(mAddButton, &QPushButton::clicked, this, &AccountsTab::onAccountAdd);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(mAddButton);

    mStack = new QStackedWidget(this);
    mStack->setContentsMargins(0, 0, 0, 0);
    mStack->addWidget(mPlaceholder);
    mStack->addWidget(mView);
    containerLayout->addWidget(mStack);
    containerLayout->addLayout(addRow);

    onModelReset();
    connect(mModel, &QAbstractItemModel::modelReset, this, &AccountsTab::onModelReset);
    if (gApplet && gApplet->accountManager()) {
        connect(gApplet->accountManager(), &AccountManager::accountsChanged, mModel, &AccountsTableModel::onRefresh);
        connect(gApplet->accountManager(), &AccountManager::accountsChanged, this, &AccountsTab::onModelReset);
        connect(gApplet->accountManager(), &AccountManager::accountInfoUpdated, mModel,
                &AccountsTableModel::onRefresh);
    }
}

void AccountsTab::onModelReset()
{
    mStack->setCurrentIndex(mModel->rowCount() == 0 ? 0 : 1);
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

void AccountsTab::onToolButton(const QModelIndex &index, int type)
{
    switch (type) {
    case AccountsViewDelegate::EditButton: mView->onEditClicked(index); break;
    case AccountsViewDelegate::DeleteButton: mView->onDeleteClicked(index); break;
    case AccountsViewDelegate::ToggleButton: mView->onToggleClicked(index); break;
    default: break;
    }
    QToolTip::hideText();
}

void AccountsTab::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    mView->setColumnWidth(2, mModel->fillerWidth());
    mView->setColumnWidth(3, 5);
}
