#pragma once
// The form of the private share dialog: the share target and permission in
// a frame, the table of shares below them (added by the dialog), and a
// status line with the Close button.
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

class Ui_PrivateShareDialog
{
public:
    QVBoxLayout *verticalLayout;
    QFrame *mFrame;
    QVBoxLayout *verticalLayout_2;
    QGridLayout *gridLayout;
    QLabel *label;
    QStackedWidget *mInputStack;
    QWidget *page;
    QWidget *page_2;
    QPushButton *mOkBtn;
    QLabel *label_2;
    QComboBox *mPermission;
    QHBoxLayout *horizontalLayout_2;
    QLabel *mStatusText;
    QSpacerItem *horizontalSpacer;
    QPushButton *mCancelBtn;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class PrivateShareDialog : public Ui_PrivateShareDialog
{
};
} // namespace Ui
