#pragma once
// Changes the server address of one stored account. The daemon moves its
// libraries to the new address first; only when it has, the account store
// takes the new address, so a refusal leaves everything as it was.
#include <QDialog>

#include "client/api/account.h"

class QLineEdit;
class QPushButton;
struct WindowServices;

class AccountSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    AccountSettingsDialog(const WindowServices &services, const Account &account, QWidget *parent = nullptr);

    QLineEdit *serverField() const { return mServerAddr; }
    QLineEdit *emailField() const { return mUsername; }
    QPushButton *okButton() const { return mOkBtn; }
    QPushButton *cancelButton() const { return mCancelBtn; }
    bool validateInputs();

signals:
    void confirm();

public slots:
    void onSubmitBtnClicked();

private:
    void buildForm();
    void showWarning(const QString &text);
    void leave(bool saved);

    const WindowServices &mServices;
    Account mAccount;
    QLineEdit *mServerAddr = nullptr;
    QLineEdit *mUsername = nullptr;
    QPushButton *mCancelBtn = nullptr;
    QPushButton *mOkBtn = nullptr;
};
