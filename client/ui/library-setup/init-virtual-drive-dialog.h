#pragma once
// The first-run default library: finds the user's "My data" on the server,
// creates it when the server has none, and hands its download to the
// wizard's download page. The dialog shows itself only to report a failure.
#include <QDialog>
#include <vector>

#include "client/api/account.h"

class ApiError;
class CreateRepoRequest;
class ListReposRequest;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class RepoDownloadInfo;
class ServerRepo;

class Ui_InitVirtualDriveDialog
{
public:
    QVBoxLayout *verticalLayout;
    QFrame *line;
    QSpacerItem *verticalSpacer;
    QWidget *mWrapper;
    QHBoxLayout *horizontalLayout_3;
    QLabel *mStatusIcon;
    QLabel *mStatusText;
    QSpacerItem *horizontalSpacer_3;
    QSpacerItem *verticalSpacer_2;
    QVBoxLayout *verticalLayout_4;
    QFrame *line_2;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QPushButton *mSkipBtn;
    QPushButton *mOpenBtn;
    QSpacerItem *horizontalSpacer_4;
    QPushButton *mRunInBackgroundBtn;
    QPushButton *mOkBtn;
    QPushButton *mSubmitBtn;
    QSpacerItem *horizontalSpacer_2;

    void setupUi(QDialog *InitVirtualDriveDialog);
    void retranslateUi(QDialog *InitVirtualDriveDialog);
};

namespace Ui {
class InitVirtualDriveDialog : public Ui_InitVirtualDriveDialog {};
} // namespace Ui

class InitVirtualDriveDialog : public QDialog, public Ui::InitVirtualDriveDialog
{
    Q_OBJECT
public:
    InitVirtualDriveDialog(const Account &account, QWidget *parent = nullptr);
    ~InitVirtualDriveDialog() override;

    void accept() override;
    void reject() override;

    // The id of the default library once found or created.
    QString repoId() const { return mRepoId; }

    // The first library of the list named like the default library.
    static const ServerRepo *findDefaultRepo(const std::vector<ServerRepo> &repos);

signals:
    // The default library is known; its download page is about to open.
    void defaultRepoReady(const QString &repoId);

public slots:
    void start();

private slots:
    void onCreateDefaultRepoSuccess(const RepoDownloadInfo &info);
    void onCreateDefaultRepoFailure(const ApiError &error);
    void onCancel();

private:
    void checkDefaultRepo();
    void onListSuccess(const std::vector<ServerRepo> &repos);
    void downloadDefaultRepo(const QString &repoId);
    void createDefaultRepo();
    void finishWithError(const QString &text);
    void setStatusText(const QString &text);
    void setStatusIcon(const QString &path);
    void showWindow();

    CreateRepoRequest *mCreateRequest = nullptr;
    ListReposRequest *mListRequest = nullptr;
    QString mRepoId;
    Account mAccount;
    bool mRunning = false;
};
