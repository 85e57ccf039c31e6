#pragma once
// The create-library page: turns a local folder into a new library on the
// server and has the daemon sync it from that folder. It lives on the main
// window's page stack, above its opener. An encrypted library's keys are
// made by the daemon off the GUI thread while the page shows it is busy.
#include <QDialog>
#include <QPointer>

#include "client/api/account.h"
#include "client/api/requests-repos.h"
#include "client/ui/library-setup/library-keys.h"
#include "ui_create-repo-dialog.h"

class ApiError;
class DaemonQuery;
class TabView;
struct WindowServices;

class CreateRepoDialog : public QDialog, public Ui::CreateRepoDialog
{
    Q_OBJECT
public:
    // `path` may be empty (the user then picks or drops a folder);
    // `reposTab` (may be null) is refreshed once the library exists;
    // `makeKeys` makes an encrypted library's keys.
    CreateRepoDialog(const WindowServices &services, const Account &account, const QString &path,
                     TabView *reposTab, MakeLibraryKeys makeKeys = daemonLibraryKeys(), QWidget *parent = nullptr);
    ~CreateRepoDialog() override;

    // The daemon is making the keys of the library asked for.
    bool isMakingKeys() const { return !mKeyQuery.isNull(); }

signals:
    // The library exists on the server and the daemon syncs it.
    void confirm();

private slots:
    void createAction();
    void chooseDirAction();
    void createSuccess(const RepoDownloadInfo &info);
    void createFailed(const ApiError &error);
    void selection1Clicked();
    void selection2Clicked();
    void validateAccordion();
    void clearFolder();
    void encryptClicked();
    void confirm_from_summary();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    bool validateInputs();
    void setAllInputsEnabled(bool enabled);
    QString translateErrorMessage(const QString &error) const;
    void showChosenFolder(const QString &path);
    void refreshFolderLabels();
    void showFolderLabels(const QString &path);
    void sendCreateRequest();
    void send(CreateRepoRequest *request);
    void makeKeysThenCreate(const LibraryKeyRequest &request);
    void createEncrypted(const LibraryKeyRequest &request, const std::optional<LibraryKeys> &keys);
    void dropKeyQuery();
    void addCloneTask();
    void leave(int result);
    void warn(const QString &text);

    const WindowServices &mServices;
    MakeLibraryKeys mMakeKeys;
    // The keys asked for; cleared when the page is left, so that a late
    // answer creates nothing.
    QPointer<DaemonQuery> mKeyQuery;
    Account account;
    QString localPath;
    QString repoName;
    QString password;
    CreateRepoRequest *createRequest = nullptr;
    TabView *reposTab;
    // The library the server created for the current choice. A clone the
    // daemon refused is retried with it, so no second library is made.
    RepoDownloadInfo createdRepo;
    bool hasCreatedRepo = false;
    QString createdFor; // name and password the library was made for
};
