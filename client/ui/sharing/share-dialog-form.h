#pragma once
// The form of the share dialog: a title row with a close button, a scroll
// area holding a stack of three pages (the choice between external and
// internal sharing, the external links, the internal link and shares) and
// a status line. Each section is a clickable header (logo, title, open
// icon) over its content. The form hides nothing and connects nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/widgets/password-edit.h"
#include "client/widgets/right-click-button.h"

// The header and content of one section.
struct ShareFormSection {
    QWidget *page = nullptr;
    QGridLayout *pageLayout = nullptr;
    QLabel *logo = nullptr;
    QPushButton *textBtn = nullptr;
    QPushButton *iconBtn = nullptr;
    QWidget *content = nullptr;
    QGridLayout *contentLayout = nullptr;
};

// The controls of one link section.
struct ShareFormLinkControls {
    QWidget *hidedPart = nullptr;
    QCheckBox *usePasswd = nullptr;
    PasswordEdit *passFirst = nullptr;
    PasswordEdit *passSecond = nullptr;
    QCheckBox *useTime = nullptr;
    QLineEdit *time = nullptr;
    QLabel *shareLabel = nullptr;
    QLineEdit *link = nullptr; // null for the download link (a combo box)
    QPushButton *linkCopy = nullptr;
    QRightClickButton *qr = nullptr;
    QPushButton *generate = nullptr;
};

class Ui_ShareDialog
{
public:
    QVBoxLayout *verticalLayout_9;
    QWidget *labelContainer;
    QLabel *label_green;
    QLabel *label_base;
    QWidget *closeContainer;
    QPushButton *mCloseBtn;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QStackedWidget *mMainStack;
    QLabel *mStatusText;

    QWidget *mBasepage;
    QGridLayout *mBASEpage_layout;
    ShareFormSection baseExt, baseInt;
    QWidget *mBaseExtpage, *mBaseIntpage;

    QWidget *mEXTpage;
    QPushButton *mEXTreturnicon, *mEXTreturn;
    ShareFormSection dul, dl, ul;
    QWidget *mDULpage, *mDLpage, *mULpage;
    QWidget *mDULconntent, *mDLconntent, *mULconntent;
    ShareFormLinkControls dulControls, dlControls, ulControls;
    QWidget *mDLLinkWidget;
    QComboBox *mDLLink;
    QComboBox *mDLPermission;

    QWidget *mINTpage;
    QPushButton *mINTreturnicon, *mINTreturn;
    ShareFormSection usl, gsl, il;
    QWidget *mUSLpage, *mGSLpage, *mILpage;
    QWidget *mUSLconntent, *mGSLconntent, *mILconntent;
    QFrame *mUSLFrame, *mGSLFrame;
    QLineEdit *username_input_;
    QComboBox *groupname_input_;
    QComboBox *mUSLPermission, *mGSLPermission;
    QPushButton *mUSLShareBtn, *mGSLShareBtn;
    QLabel *lILIternalLink, *lILDesktopLink;
    QLineEdit *mILIternalLink, *mILDesktopLink;
    QPushButton *mILIternalCopy, *mILDesktopCopy;
    QRightClickButton *mILQR;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

private:
    QWidget *buildBasePage();
    QWidget *buildExternalPage();
    QWidget *buildInternalPage();
    void buildLinkSection(ShareFormSection &section, ShareFormLinkControls &controls, const QString &prefix,
                          bool withPermission);
    QFrame *buildShareFrame(ShareFormSection &section, const QString &prefix, QWidget *input,
                            QComboBox *&permission, QPushButton *&share);
};

namespace Ui {
class ShareDialog : public Ui_ShareDialog
{
};
} // namespace Ui
