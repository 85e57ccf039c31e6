#pragma once
// Asks for the password of an encrypted library and gives it to the server;
// exec() ends Accepted only once the server took it, so the opener simply
// retries what failed. The password goes out exactly as typed: surrounding
// spaces may belong to it (only a password of spaces counts as empty).
#include <QDialog>
#include <QPointer>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/server-repo.h"

class QLabel;
class QLineEdit;
class QPushButton;
class SetRepoPasswordRequest;
class UserPrompts;

class SetRepoPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    // The password goes to the server for account; prompts outlive the dialog.
    SetRepoPasswordDialog(const ServerRepo &repo, const Account &account, UserPrompts &prompts,
                          QWidget *parent = nullptr);

    const QString &password() const { return mPassword; }
    QLineEdit *passwordField() const { return mPasswordEdit; }
    QLabel *errorText() const { return mErrorText; }
    QPushButton *okButton() const { return mOk; }

public slots:
    void onOkBtnClicked();
    void requestFailed(const ApiError &error);

private:
    void setInputsEnabled(bool enabled);

    ServerRepo mRepo;
    Account mAccount;
    UserPrompts &mPrompts;
    QString mPassword;
    QPointer<SetRepoPasswordRequest> mRequest;
    QLabel *mHintText;
    QLineEdit *mPasswordEdit;
    QLabel *mErrorText;
    QPushButton *mCancel;
    QPushButton *mOk;
};
