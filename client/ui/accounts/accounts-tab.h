#pragma once
// The panel's "Accounts" tab: a card for every stored account with its
// avatar, name, e-mail, server and quota and the buttons edit, log in or out
// and remove, an add button under the list, and a line when there is no
// account. Every action goes to the account view; the list follows the
// account store, and a card whose account the view is removing shows the
// wait. Enter on a card makes its account the current one.
#include <QDialog>
#include <QTableView>

class AccountCardButtons;
class AccountManager;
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
    void keyPressEvent(QKeyEvent *event) override;
};

class AccountsTab : public QDialog
{
    Q_OBJECT
public:
    explicit AccountsTab(AccountManager *accounts, QWidget *parent = nullptr);

    AccountsTableModel *model() const { return mModel; }
    AccountsTableView *tableView() const { return mView; }
    QStackedWidget *pages() const { return mStack; }
    QPushButton *addButton() const { return mAddButton; }
    AccountsViewDelegate *delegate() const { return mDelegate; }
    // The buttons of a card; null for a row that is not there.
    AccountCardButtons *cardButtons(int row) const;

public slots:
    void onModelReset();
    void onAccountAdd();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onToolButton(int row, int type);
    void rebuildCardButtons();

    AccountsTableModel *mModel = nullptr;
    AccountsTableView *mView = nullptr;
    AccountsViewDelegate *mDelegate = nullptr;
    QStackedWidget *mStack = nullptr;
    QWidget *mPlaceholder = nullptr;
    QPushButton *mAddButton = nullptr;
    bool mAddConnected = false;
};
