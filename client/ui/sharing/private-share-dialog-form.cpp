/*
 * Creates the widgets of the private share dialog: a framed grid with the share target and
 * permission rows, and below it the status text and the close button. setupUi builds and names the
 * widgets, then has retranslateUi fill in the texts, and connects slots by name last. Qt parents
 * own the widgets, so the members are plain pointers that end with the dialog.
 */
#include "client/ui/sharing/private-share-dialog-form.h"

#include <QCoreApplication>

void Ui_PrivateShareDialog::setupUi(QDialog *dialog)
{
    // A name the caller has already set is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("PrivateShareDialog"));
    dialog->resize(455, 155);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    mFrame = new QFrame(dialog);
    mFrame->setObjectName(QStringLiteral("mFrame"));
    mFrame->setFrameShape(QFrame::StyledPanel);
    mFrame->setFrameShadow(QFrame::Raised);
    verticalLayout_2 = new QVBoxLayout(mFrame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Has no parent yet; addLayout hands it to the frame's layout once the grid is filled.
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    label = new QLabel(mFrame);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    gridLayout->addWidget(label, 0, 0);
    mInputStack = new QStackedWidget(mFrame);
    mInputStack->setObjectName(QStringLiteral("mInputStack"));
    // Both pages start empty and without a parent; addWidget gives them to the stack. The order of
    // adding fixes their indexes, 0 for page and 1 for page_2.
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    mInputStack->addWidget(page);
    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    mInputStack->addWidget(page_2);
    gridLayout->addWidget(mInputStack, 0, 1);
    mOkBtn = new QPushButton(mFrame);
    mOkBtn->setObjectName(QStringLiteral("mOkBtn"));
    gridLayout->addWidget(mOkBtn, 0, 2);

    label_2 = new QLabel(mFrame);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    gridLayout->addWidget(label_2, 1, 0);
    mPermission = new QComboBox(mFrame);
    // Two blank entries reserve indexes 0 and 1. retranslateUi only sets the text of existing
    // entries, so without them the box would stay empty.
    mPermission->addItem(QString());
    mPermission->addItem(QString());
    mPermission->setObjectName(QStringLiteral("mPermission"));
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    mPermission->setSizePolicy(policy);
    gridLayout->addWidget(mPermission, 1, 1);
    verticalLayout_2->addLayout(gridLayout);
    verticalLayout->addWidget(mFrame);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setSpacing(10);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Only the side margins become 8; top and bottom keep their current values.
    const QMargins margins = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(8, margins.top(), 8, margins.bottom());
    mStatusText = new QLabel(dialog);
    mStatusText->setObjectName(QStringLiteral("mStatusText"));
    horizontalLayout_2->addWidget(mStatusText);
    // Takes the spare width, which keeps the status text at the left and the button at the right.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    mCancelBtn = new QPushButton(dialog);
    mCancelBtn->setObjectName(QStringLiteral("mCancelBtn"));
    horizontalLayout_2->addWidget(mCancelBtn);
    verticalLayout->addLayout(horizontalLayout_2);

    // Needs every widget to exist, as it uses the member pointers unchecked.
    retranslateUi(dialog);
    // Starts on page_2, the second page added.
    mInputStack->setCurrentIndex(1);
    // Matches slots named on_<object name>_<signal> with the child widgets, so it must follow the
    // naming above; a renamed widget would lose such a slot.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_PrivateShareDialog::retranslateUi(QDialog *dialog)
{
    // The context name must stay the one used in the translation files, or the texts appear
    // untranslated.
    auto tr = [](const char *text) { return QCoreApplication::translate("PrivateShareDialog", text); };
    // Sets a placeholder title and, further down, clears the status text, so a dialog must set its
    // own values after this call and again after each later one.
    dialog->setWindowTitle(tr("Dialog"));
    label->setText(tr("Share To:"));
    mOkBtn->setText(tr("Share"));
    label_2->setText(tr("Permission:"));
    // Index 0 is read-write and 1 is read-only; code that reads the choice by index depends on
    // this order.
    mPermission->setItemText(0, tr("Read-Write"));
    mPermission->setItemText(1, tr("Read-Only"));
    mStatusText->setText(QString());
    mCancelBtn->setText(tr("Close"));
}
