/*
 * Holds the pointers to the parts of the create-library page, listed from top to bottom, and
 * declares the steps that build them. The dialog inherits this class and so uses the parts as its
 * own members. The pointers have no initial values, so setupUi() has to run before anything else
 * touches them. The widget types are only forward declared; a source file that uses a part
 * includes that part's header itself.
 */
#pragma once
// The form of the create-library page: a scrolling page with the folder
// section, the name-and-encryption section, a status row and Back / Next.
#include <QDialog>

class ClickableWidget;
class PasswordEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class WrapLabel;

class Ui_CreateRepoDialog
{
public:
    QVBoxLayout *verticalLayout;
    QWidget *container;
    QVBoxLayout *verticalLayout_2;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QVBoxLayout *verticalLayout_11;
    QLabel *mTitle;
    QSpacerItem *verticalSpacer_title;
    // Section 1: the local folder.
    QWidget *mReposTab_dock;
    // The dock names run crosswise to the sections: validateAccordion() treats mReposTab_dock as
    // the folder section and mFolders_dock as the name section.
    QVBoxLayout *mFolders_dock_vl;
    ClickableWidget *mClickableWidget_1;
    QVBoxLayout *verticalLayout_8;
    QHBoxLayout *title_2_hl;
    QLabel *lSelectFolder_num;
    QSpacerItem *horizontalSpacer_5;
    WrapLabel *lSelectFolder;
    QSpacerItem *horizontalSpacer_6;
    QPushButton *lISelectFolder;
    QRadioButton *mSection1_rb;
    QWidget *mPath;
    QVBoxLayout *path_vl;
    // The dialog hides this field but keeps the chosen path in it, and validateInputs() reads the
    // folder from here.
    QLineEdit *mDirectory;
    QWidget *mDropArea;
    QVBoxLayout *verticalLayout_3;
    QHBoxLayout *horizontalLayout_6;
    QFrame *mDropInner;
    QVBoxLayout *verticalLayout_5;
    QLabel *lFolderName3;
    QToolButton *mSelectFolderBtn;
    QSpacerItem *verticalSpacer_drop;
    QWidget *mFolderName;
    QVBoxLayout *verticalLayout_6;
    QLabel *lFolderName;
    QHBoxLayout *horizontalLayout_2;
    QSpacerItem *horizontalSpacer;
    QWidget *mClearFolderWgt_Btn;
    QHBoxLayout *horizontalLayout_3;
    ClickableWidget *mClickableWgt_1;
    QHBoxLayout *horizontalLayout_4;
    QLabel *lClearFolderName_1;
    QLabel *lTrashIcon_1;
    QSpacerItem *horizontalSpacer_2;
    QLabel *lFolderPath;
    QSpacerItem *verticalSpacer_sections;
    // Section 2: the name and encryption.
    QWidget *mFolders_dock;
    QVBoxLayout *mReposTab_dock_vl;
    ClickableWidget *mClickableWidget_2;
    QVBoxLayout *verticalLayout_9;
    QHBoxLayout *title_1_hl;
    QLabel *lSelectOnline_num;
    QSpacerItem *horizontalSpacer_7;
    WrapLabel *lSelectOnline;
    QSpacerItem *horizontalSpacer_8;
    QPushButton *lISelectName;
    QRadioButton *mSection2_rb;
    QWidget *mRepo;
    QVBoxLayout *verticalLayout_4;
    QLineEdit *mName;
    QWidget *toggleArea;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer_3;
    QLabel *label;
    // Used as an on/off switch through isChecked(), which stays false for a button that is not
    // checkable.
    QPushButton *mEncrypteCheckBox;
    QSpacerItem *horizontalSpacer_4;
    PasswordEdit *mPassword;
    PasswordEdit *mPasswordAgain;
    QSpacerItem *verticalSpacer;
    // Status and buttons.
    QVBoxLayout *btn_vl;
    QHBoxLayout *tips_hl;
    QLabel *mStatusText;
    QSpacerItem *horizontalSpacer_9;
    QLabel *mTipLabel;
    QHBoxLayout *ok_hl;
    QSpacerItem *horizontalSpacer_10;
    QPushButton *mCacnelBtn;
    QSpacerItem *horizontalSpacer_11;
    QPushButton *mOkBtn;
    QSpacerItem *horizontalSpacer_12;
    QSpacerItem *verticalSpacer_bottom;

    void setupUi(QDialog *CreateRepoDialog);
    void retranslateUi(QDialog *CreateRepoDialog);

private:
    void setupFolderSection();
    void setupNameSection();
    void setupButtons();
};

namespace Ui {
// Gives the form a name in its own namespace, so that the dialog class can also be called
// CreateRepoDialog.
class CreateRepoDialog : public Ui_CreateRepoDialog {};
} // namespace Ui
