#pragma once
// The panel's "Accounts" tab: a card for every stored account with its
// avatar, name, server badge and the buttons edit, delete and log in or out,
// an add button under the list, and "No Accounts." when there is none.
// Every action goes to the account view; the list follows the account store.
#include <QDialog>
#include <QTableView>

class AccountsTableModel;
class AccountsViewDelegate;
class QPushButton;
class QStackedWidget;

class AccountsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit AccountsTableView(QWidget *parent = nullptr);

    void onEditClicked(const QModelIndex &index);
    void onDeleteClicked(const QModelIndex &index);
    void onToggleClicked(const QModelIndex &index);

signals:
    void refreshModel();

public slots:
    void onItemDoubleClicked(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class AccountsTab : public QDialog
{
    Q_OBJECT
public:
    explicit AccountsTab(QWidget *parent = nullptr);

    AccountsTableModel *model() const { return mModel; }
    AccountsTableView *tableView() const { return mView; }
    QStackedWidget *pages() const { return mStack; }
    QPushButton *addButton() const { return mAddButton; }
    AccountsViewDelegate *delegate() const { return mDelegate; }

public slots:
    void onModelReset();
    void onAccountAdd();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onToolButton(const QModelIndex &index, int type);

    AccountsTableModel *mModel = nullptr;
    AccountsTableView *mView = nullptr;
    AccountsViewDelegate *mDelegate = nullptr;
    QStackedWidget *mStack = nullptr;
    QWidget *mPlaceholder = nullptr;
    QPushButton *mAddButton = nullptr;
    bool mAddConnected = false;
};
