#pragma once
// The sync-library page: syncs one server library into a folder of the
// user's choice (the library's folder inside a chosen parent folder), or,
// for the library tree's resync, back into its former folder.
#include <QDialog>

#include "client/api/account.h"
#include "client/api/requests-repos.h"
#include "client/api/server-repo.h"
#include "ui_download-repo-dialog.h"

class ApiError;
class Configurator;
struct WindowServices;

class DownloadRepoDialog : public QDialog, public Ui::DownloadRepoDialog
{
    Q_OBJECT
public:
    DownloadRepoDialog(const WindowServices &services, const Account &account, const ServerRepo &repo,
                       const QString &password, QWidget *parent);

    // The library goes into this existing folder; only the parent folder's
    // checks run.
    void setMergeWithExisting(const QString &path);
    void setResyncMode();
    // Validates and asks the server for the download information (no summary).
    void sendDownloadRequest();

    // The library's folder inside `parent` ("" when the name cannot make one
    // there), as every road of this page computes it.
    QString targetFolder() const;

private slots:
    void onOkBtnClicked();
    void chooseDirAction();
    void clearFolder();
    void onDownloadRepoRequestSuccess(const RepoDownloadInfo &info);
    void onDownloadRepoRequestFailed(const ApiError &error);

private:
    void setDirectoryText(const QString &path);
    bool checkFolderExists();
    bool validateInputs();
    void showChosenParent(const QString &folder);
    void sendRequest();
    void warn(const QString &text, QWidget *parent = nullptr);

    const WindowServices &mServices;
    ServerRepo repo;
    Account account;
    bool skipTargetChecks = false;
    bool useClone = false;
    bool mergeWithExisting = false;
    QString existingWorktree;
    QString alternativeFolder;
    QString password;
    bool resyncMode = false;
};

// The folder libraries are synced into by default ("" when there is none),
// from the configurator's folders.
QString defaultSetupFolder(const Configurator *configurator);
// A fresh folder for the library `name` in `parent` (name, name-1 ... name-18),
// created; "" when none could be made.
QString createAlternativeFolder(const QString &parent, const QString &name);
