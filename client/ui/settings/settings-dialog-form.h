/*
 * Gives the dialog's code direct access to the widgets of the settings window through public
 * members. The dialog calls setupUi first, which fills the members by way of the private setup
 * methods, and then works on the widgets through the pointers. retranslateUi can be run again
 * later to renew the texts alone.
 */
#pragma once
// The settings window's widget tree, written out by hand in the manner of a
// designer form: one pointer per widget, layout and spacer, none of them
// owned here. setupUi builds the tree on the dialog; the dialog's own code
// fills the combo boxes and values and makes every connection but Cancel's.
#include <QtCore/qglobal.h>

// Forward declarations are enough for pointer members; code that calls into a widget has to
// include that widget's own header.
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class PasswordEdit;
class TitleWidget;

// A plain class, not a widget itself. The members have no initializers, so they mustn't be read
// before setupUi, and they dangle once the dialog has been destroyed with its children.
class Ui_SettingsDialog
{
public:
    // The outermost layout: title bar, tab_hl and the bottom row, from top to bottom.
    QVBoxLayout *verticalLayout_3;
    TitleWidget *titlewidget;
    // Button column on the left, page stack on the right.
    QHBoxLayout *tab_hl;
    QVBoxLayout *mButtonColumnLayout;
    QWidget *mButtonWidget;
    QVBoxLayout *verticalLayout_5;
    QPushButton *mBasicButt;
    QPushButton *mAdvancedButt;
    QPushButton *mLanguageButt;
    QPushButton *mNetworkButt;
    QSpacerItem *verticalSpacer_buttons;
    // Page indexes follow the order of the sections below, 0 to 3.
    QStackedWidget *mStackedWidget;

    // Page 0: basic.
    QWidget *mBasicTab;
    QVBoxLayout *verticalLayout;
    QCheckBox *mHideMainWinCheckBox;
    QCheckBox *mNotifyCheckBox;
    QCheckBox *mSyncExtraTempFileCheckBox;
    QCheckBox *mAutoLockFileCheckBox;
    QCheckBox *mAutoStartCheckBox;
    QCheckBox *mHideDockIconCheckBox;
    QCheckBox *mFinderSyncCheckBox;
    QCheckBox *mShellExtCheckBox;
    QCheckBox *mHideWindowsIncompatibilityCheckBox;
    QCheckBox *mUpdateCheckBox;
    QSpacerItem *verticalSpacer_basic1;
    QFrame *line2;
    QSpacerItem *verticalSpacer_basic2;
    QGridLayout *gridLayout;
    // Belongs to mDownloadSpinBox, while label_4 belongs to mUploadSpinBox.
    QLabel *label_5;
    QLabel *label_4;
    // Hidden by setupUi until other code shows it.
    QLabel *mSecretsNoticeLabel;
    QSpinBox *mUploadSpinBox;
    QSpinBox *mDownloadSpinBox;
    QSpacerItem *horizontalSpacer_limits;
    QSpacerItem *verticalSpacer_basic3;

    // Page 1: advanced.
    QWidget *mAdvancedTab;
    QVBoxLayout *verticalLayout_2;
    QCheckBox *mAllowInvalidWorktreeCheckBox;
    QCheckBox *mAllowRepoNotFoundCheckBox;
    QCheckBox *mDisableVerifyHttpSyncCert;
    QSpacerItem *verticalSpacer_adv1;
    QFrame *lineConfigTop;
    QSpacerItem *verticalSpacer_adv2;
    QHBoxLayout *horizontalLayout_openOfficeWith;
    QLabel *mOpenOfficeWithLabel;
    QSpacerItem *horizontalSpacer_office;
    QComboBox *mOpenOfficeWithComboBox;
    QSpacerItem *verticalSpacer_adv3;
    QFrame *lineBetweenOpenOfficeAndMetadata;
    QHBoxLayout *horizontalLayout_metadataCheck;
    QLabel *mMetadataCheckLabel;
    QSpacerItem *horizontalSpacer_metadata;
    QComboBox *mMetadataCheckComboBox;
    QSpacerItem *verticalSpacer_adv4;
    QFrame *lineBeforeDefaultDownloadDir;
    QSpacerItem *verticalSpacer_adv5;
    QLabel *mDefaultDownloadDirLabel;
    QHBoxLayout *horizontalLayout_defaultDownloadDir;
    QLineEdit *mDefaultDownloadDirEdit;
    QPushButton *mDefaultDownloadDirBrowseButton;
    QLabel *mDefaultDownloadDirHelpLabel;
    QSpacerItem *verticalSpacer_adv6;
    QFrame *lineBetweenFolders;
    QSpacerItem *verticalSpacer_adv7;
    QLabel *mConfigDirLabel;
    QHBoxLayout *horizontalLayout_configDir;
    QLineEdit *mConfigDirEdit;
    QPushButton *mConfigDirBrowseButton;
    QLabel *mConfigDirHelpLabel;
    QSpacerItem *verticalSpacer_adv8;
    QFrame *line3;
    QSpacerItem *verticalSpacer_adv9;
    QGridLayout *gridLayout_3;
    // Caption of mDeleteConfirmSpinBox.
    QLabel *label_6;
    // Ranges from 1 to 100000 and starts at 500.
    QSpinBox *mDeleteConfirmSpinBox;
    QSpacerItem *horizontalSpacer_delete;
    QSpacerItem *verticalSpacer_adv10;

    // Page 2: language.
    QWidget *mLanguageTab;
    QVBoxLayout *languageTabLayout;
    QHBoxLayout *languageLayout;
    QLabel *mLanguageLabel;
    QComboBox *mLanguageComboBox;
    QSpacerItem *verticalSpacer_lang;

    // Page 3: network.
    QWidget *mNetworkTab;
    QVBoxLayout *verticalLayout_4;
    QGridLayout *gridLayout_2;
    QLabel *mProxyUsernameLabel;
    QLabel *mProxyPortLabel;
    QLabel *mProxyHostLabel;
    // Starts unchecked, with the user name and password widgets disabled to match.
    QCheckBox *mProxyRequirePassword;
    QLineEdit *mProxyUsername;
    QLabel *mProxyMethodLabel;
    QSpacerItem *verticalSpacer_net1;
    PasswordEdit *mProxyPassword;
    QLineEdit *mProxyHost;
    QSpinBox *mProxyPort;
    QLabel *mProxyPasswordLabel;
    QComboBox *mProxyMethodComboBox;
    QSpacerItem *verticalSpacer_net2;
    QSpacerItem *verticalSpacer_net3;

    // Bottom row.
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer_left;
    QPushButton *mCancelBtn;
    QSpacerItem *horizontalSpacer_middle;
    QPushButton *mOkBtn;
    QSpacerItem *horizontalSpacer_right;

    // Call it once per dialog: a widget takes only one top-level layout, and a second run would
    // overwrite the pointers to the first set of widgets.
    void setupUi(QDialog *SettingsDialog);
    // Needs a completed setupUi, which also calls it once itself.
    void retranslateUi(QDialog *SettingsDialog);

private:
    // These helpers depend on what setupUi has made before them: the button column on tab_hl, the
    // pages on mStackedWidget, the bottom row on verticalLayout_3.
    void setupButtonColumn(QDialog *dialog);
    void setupBasicPage();
    void setupAdvancedPage();
    void setupLanguagePage();
    void setupNetworkPage();
    void setupBottomRow(QDialog *dialog);
};

namespace Ui {
// Adds nothing to its base; the namespace lets a dialog class outside it use the same name.
class SettingsDialog : public Ui_SettingsDialog
{
};
} // namespace Ui
