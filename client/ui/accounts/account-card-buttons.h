#pragma once
// The buttons of one account card in the accounts tab: edit and log out (or
// in) together, remove apart at the other end. Real buttons, so that they
// take the keyboard focus and carry tool tips and accessible names.
#include <QWidget>

class QToolButton;

class AccountCardButtons : public QWidget
{
    Q_OBJECT
public:
    enum Action { EditAction = 0, RemoveAction = 1, ToggleAction = 2 };

    AccountCardButtons(const QString &accountName, bool loggedIn, QWidget *parent = nullptr);

    QToolButton *button(Action action) const;
    // The account is being removed: the buttons are off, and a line says so.
    void showRemoving();

signals:
    void triggered(int action);

private:
    QToolButton *addButton(Action action, const QString &icon, const QString &tip, const QString &name);
};
