/*
 * Declares the widgets of the page, which DownloadRepoDialog inherits as its own members and reads
 * and writes directly. setupUi has to run before any of these pointers is used, since none has an
 * initial value here. Some widgets also carry the page's state: the chosen parent folder lives in
 * mDirectory and in no separate field.
 */
#pragma once
// The form of the sync-library page: title bar, library panel, folder
// panel with the path, the chosen-folder chip and a "Select" area, and
// Back / Next.
#include <QDialog>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TitleWidget;
class WrapLabel;

class Ui_DownloadRepoDialog
{
public:
    QVBoxLayout *verticalLayout_2;
    TitleWidget *titlewidget;
    QWidget *container;
    QVBoxLayout *verticalLayout;
    QLabel *mTitle;
    QSpacerItem *verticalSpacer;
    QWidget *mReposTab_dock2;
    QHBoxLayout *horizontalLayout_3;
    QLabel *lRepo2;
    QVBoxLayout *verticalLayout_5;
    WrapLabel *lFolderName2;
    WrapLabel *lFolderMDate2;
    QWidget *mFolders_dock;
    QVBoxLayout *mFolders_dock_vl;
    QHBoxLayout *title_2_hl;
    QSpacerItem *horizontalSpacer_5;
    WrapLabel *lSelectFolder;
    QSpacerItem *horizontalSpacer_6;
    QPushButton *lISelectFolder;
    QWidget *mPath;
    QVBoxLayout *path_vl;
    // Holds the full path of the parent folder, which the checks, the target folder and the
    // download request read back.
    QLineEdit *mDirectory;
    // Hidden while no folder is chosen, and shown again by showChosenParent.
    QWidget *mFolderName;
    QVBoxLayout *verticalLayout_6;
    QLabel *lFolderName;
    QHBoxLayout *horizontalLayout_2;
    QSpacerItem *horizontalSpacer_7;
    QPushButton *mClearFolderBtn;
    QSpacerItem *horizontalSpacer_8;
    QSpacerItem *verticalSpacer_3;
    QWidget *mDropArea;
    QVBoxLayout *verticalLayout_3;
    QHBoxLayout *horizontalLayout_6;
    QFrame *mDropInner;
    QHBoxLayout *horizontalLayout_7;
    QLabel *mDropFolderText;
    QPushButton *mSelectFolderBtn;
    QSpacerItem *verticalSpacer_4;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    // Closes the page with result 100, unlike the title bar, which rejects it.
    QPushButton *mCacnelBtn;
    QSpacerItem *horizontalSpacer_2;
    QPushButton *mSubmitBtn;
    QSpacerItem *horizontalSpacer_3;
    QSpacerItem *verticalSpacer_2;

    void setupUi(QDialog *DownloadRepoDialog);
    void retranslateUi(QDialog *DownloadRepoDialog);

private:
    void setupLibraryPanel();
    void setupFolderPanel();
};

namespace Ui {
class DownloadRepoDialog : public Ui_DownloadRepoDialog {};
} // namespace Ui
