#pragma once
// What a tab shows when no account is logged in: one line with a link that
// logs the current account in again, or, without accounts, adds one. It
// follows the account list by itself.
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
