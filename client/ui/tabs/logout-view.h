#pragma once
// What a tab shows when no account is logged in: which account is logged
// out and a link that logs it in again, or, without accounts, a link that
// adds one. It follows the account list by itself.
#include <QWidget>

class QLabel;

class LogoutView : public QWidget
{
    Q_OBJECT
public:
    explicit LogoutView(QWidget *parent = nullptr);

    QLabel *linkLabel() const { return mLinkLabel; }

public slots:
    void onAccountChanged();
    void reloginCurrentAccount();

private:
    QLabel *mLinkLabel;
};
