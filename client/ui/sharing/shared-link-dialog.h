#pragma once
// Shows a download link of a library item, optionally as a direct-download
// link; given no link it creates one, with an optional password and expiry.
// Every request goes to the server of the dialog's own account.
#include <QDialog>

#include "client/api/account.h"
#include "client/ui/sharing/request-holder.h"

class ApiError;
class CreateSharedLinkRequest;
class QCheckBox;
class QLineEdit;
class QPushButton;
class UserPrompts;

class SharedLinkDialog : public QDialog
{
    Q_OBJECT
public:
    SharedLinkDialog(UserPrompts &prompts, const QString &link, const QString &repoId, const QString &path,
                     const Account &account);
    ~SharedLinkDialog() override;

private slots:
    void onCopyText();
    void onDownloadStateChanged(int state);
    void slotGenSharedLink();
    void onCreateSharedLinkSuccess(const QString &link);
    void onCreateSharedLinkFailed(const ApiError &error);
    void slotShowPasswordCheckBoxClicked(int state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createLinkRows(QLayout *layout);
    void createOptionRows(QLayout *layout);

    UserPrompts &mPrompts;
    QString mLink;
    QString mRepoId;
    QString mPath;
    Account mAccount;
    QLineEdit *mEditor = nullptr;
    QLineEdit *mPasswordEditor = nullptr;
    QLineEdit *mExpireDaysEditor = nullptr;
    QPushButton *mGenerateButton = nullptr;
    QCheckBox *mDirectDownload = nullptr;
    RequestHolder<CreateSharedLinkRequest> mCreateRequest;
};
