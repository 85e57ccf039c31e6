#pragma once
// The first-run default library: finds the user's "My data" on the server,
// creates it when the server has none, and hands its download to the
// wizard's download page. The dialog shows itself only to report a failure.
#include <QDialog>
#include <vector>

#include "client/api/account.h"
#include "ui_init-virtual-drive-dialog.h"

class ApiError;
class CreateRepoRequest;
class ListReposRequest;
class RepoDownloadInfo;
class ServerRepo;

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
