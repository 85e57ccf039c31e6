#pragma once
// What the wizard's download and synchronise pages share: a cloud library
// (picked from the embedded list, or fixed by the opener) and a local
// folder, in two sections of which at most one is open; the folder picker
// and drop area; the checks every choice must pass; the summary page; the
// request for the library's download information. The pages themselves
// decide what the folder becomes and how the daemon gets the library.
#include <QDialog>
#include <functional>

#include "client/api/account.h"
#include "client/api/requests-repos.h"
#include "client/api/server-repo.h"
#include "ui_library-page-form.h"

class ApiError;
class WizardRepoList;

// The form (library-page-form.ui) is shared by the download and
// synchronise pages, which differ only in texts and a few sizes.
class WizardLibraryPage : public QDialog, public Ui::WizardLibraryForm
{
    Q_OBJECT
public:
    enum Variant { DownloadForm, SyncForm };

    // `repo` (may be null) fixes the library when `fromLibraryTree` is set;
    // otherwise the user picks one from the list.
    WizardLibraryPage(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree, Variant variant);
    ~WizardLibraryPage() override;

    WizardRepoList *repoList() const { return mReposTab; }
    const ServerRepo &repo() const { return mRepo; }

signals:
    // A download or clone task was added for the chosen library.
    void confirm();

public slots:
    void activeRepoChangedSlot();
    void doSubmit();
    void chooseDirAction();
    void changeLabel_1();
    void changeLabel_2();
    void showDock1();
    void showDock2();
    void clearFolder();
    void clearRepo();
    void confirm_from_summary();
    virtual void onDownloadRepoRequestFailed(const ApiError &error);
    virtual void onDownloadRepoRequestSuccess(const RepoDownloadInfo &info) = 0;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The checks past the common ones: what the chosen folder becomes.
    virtual bool validateTarget() = 0;
    // The summary page's picture and kind.
    virtual QPixmap summaryPicture() const = 0;
    virtual int summaryKind() const = 0;
    // The folder the library's files will be in, as the summary shows it
    // (after validateTarget): the chosen one unless the page makes one.
    virtual QString summaryFolder() const { return chosenFolder(); }
    virtual QString summaryFolderName() const;
    // A folder from the picker; the download page refuses the root here.
    virtual bool acceptPickedFolder(const QString &path);
    // Section 2 closed with no folder chosen: is the folder panel shown?
    virtual bool showsEmptyFolderPanel() const { return true; }

    bool validateInputs();
    bool checkFolderExists();
    void setInputsEnabled(bool enabled);
    void setDirectoryText(const QString &path);
    void updateSections();
    void frameSections();
    // Shows the folder as the chosen one (no section change).
    void setChosenFolder(const QString &path);
    // Sends the download-information request for the chosen library; the
    // answer goes to `onSuccess`, a failure to onDownloadRepoRequestFailed.
    void requestDownloadInfo(std::function<void(const RepoDownloadInfo &)> onSuccess);
    QString password() const;
    QString chosenFolder() const;
    void warn(const QString &text);

    WizardRepoList *mReposTab = nullptr;
    ServerRepo mRepo;
    Account mAccount;
    bool mFromLibraryTree;
    // Whether each section's choice is made (its frame says so).
    bool mRepoChosen = false;
    bool mFolderChosen = false;

private:
    void fitVariant(Variant variant);
    void nameControls();
    void connectSections();
    void checkPasswordThenSummarize();
    void openSummary();
    void setupPictures();
    void showFixedRepo();
    void onCurrentRowChanged();
    void refreshElidedLabels();
    void highlightDrop(bool on);
    bool handleDragEnter(QEvent *event);
    void handleDrop(QEvent *event);
};
