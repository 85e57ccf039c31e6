#pragma once
// The form shared by the wizard's download and synchronise pages: a
// scrolling page with a title, section 1 (the cloud library, with the
// library list and the password field) and section 2 (the local folder,
// with the chosen-folder chip and the drop area), and Back / Next. Each
// section also has a compact summary bar, which the pages keep hidden.
// The two pages' forms differ only in texts, a few object names and sizes.
#include <QDialog>

class ClearFolderBtn;
class ClickableWidget;
class PasswordEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class WrapLabel;

class Ui_WizardLibraryForm
{
public:
    enum Variant { DownloadForm, SyncForm };

    QWidget *container;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QLabel *mTitle;
    // Section 1, summary bar.
    QWidget *mReposTab_dock2;
    ClickableWidget *mRepoSummary;
    QLabel *lRepo2;
    WrapLabel *lFolderName2;
    WrapLabel *lFolderMDate2;
    QPushButton *mRepoHide;
    // Section 1, full panel.
    QWidget *mReposTab_dock;
    ClickableWidget *mRepoHeader;
    QLabel *lSelectOnline_num;
    WrapLabel *lSelectOnline;
    QPushButton *lISelectName;
    QRadioButton *mSection1_rb;
    QWidget *mRepoName;
    QLabel *lRepoName;
    QWidget *mClearRepoWidget;
    ClickableWidget *mRepoClear;
    QLabel *lClearRepoName;
    QLabel *lTrashIcon_2;
    QWidget *mPass;
    QVBoxLayout *mPass_vl;
    QWidget *passContainer;
    QLabel *mLogo;
    QLabel *mPasswordLabel;
    PasswordEdit *mPassword;
    // Section 2, summary bar.
    QWidget *mFolders_dock2;
    ClickableWidget *mFolderSummary;
    QLabel *lFolder2;
    ClearFolderBtn *mClearFolderBtn2;
    QPushButton *mFolderHide;
    // Section 2, full panel.
    QWidget *mFolders_dock;
    ClickableWidget *mFolderHeader;
    QLabel *lSelectFolder_num;
    WrapLabel *lSelectFolder;
    QPushButton *lISelectFolder;
    QRadioButton *mSection2_rb;
    QWidget *mPath;
    QLineEdit *mDirectory;
    QWidget *mFolderName;
    QLabel *lFolderName;
    QWidget *mClearFolderWidget;
    ClickableWidget *mFolderClear;
    QLabel *lClearFolderName_1;
    QLabel *lTrashIcon_1;
    QLabel *lFolderPath;
    QWidget *mDropArea;
    QFrame *mDropInner;
    QLabel *lFolderName3;
    QToolButton *mSelectFolderBtn;
    // Only the download page's form has it (null on the other).
    QLabel *cantSyncText = nullptr;
    // Back and Next.
    QPushButton *mCacnelBtn;
    QPushButton *mSubmitBtn;

    void setupUi(QWidget *page, Variant variant);
    void retranslateUi(QWidget *page);

private:
    void setupRepoSummary(QVBoxLayout *column);
    void setupRepoPanel(QVBoxLayout *column);
    void setupFolderSummary(QVBoxLayout *column);
    void setupFolderPanel(QVBoxLayout *column);
    void setupButtons(QVBoxLayout *column);
    QWidget *clearChip(QWidget *parent, const char *chipName, const char *clickName, const char *rowName,
                       QLabel **nameLabel, QLabel **trashLabel, ClickableWidget **clickable);
    bool isSync() const { return mVariant == SyncForm; }

    Variant mVariant = DownloadForm;
};
