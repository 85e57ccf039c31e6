#pragma once
// The form of the share dialog (share-dialog-form.ui): a title row with a
// close button, a scroll area holding a stack of three pages (the choice
// between external and internal sharing, the external links, the internal
// link and shares) and a status line. Each section is a clickable header
// (logo, title, open icon) over its content. Here its sections are gathered
// for the code that treats them alike, and what the .ui file cannot say is
// added. The form hides nothing and connects nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/widgets/password-edit.h"
#include "client/widgets/right-click-button.h"
#include "ui_share-dialog-form.h"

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

class ShareDialogForm : public Ui::ShareDialog
{
public:
    ShareFormSection baseExt, baseInt;
    ShareFormSection dul, dl, ul;
    ShareFormLinkControls dulControls, dlControls, ulControls;
    ShareFormSection usl, gsl, il;

    void setupUi(QDialog *dialog);

private:
    void gatherSections();
    void nameControls();
};
