#include "client/ui/library-setup/wizard-done.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "client/ui/library-setup/page-stack.h"

void Ui_wizard_done::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("wizard_done");
    dialog->resize(400, 800);
    // The page background comes from the application style sheet, per theme.
    dialog->setStyleSheet("QPushButton#mCancelBtn,\nQPushButton#mSubmitBtn {\n\tmin-width : 131px;\n}");
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    container = new QWidget(dialog);
    container->setObjectName("container");
    verticalLayout_2 = new QVBoxLayout(container);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(18, 42, 18, 34);
    mTitle = new QLabel(container);
    mTitle->setObjectName("mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setWordWrap(true);
    verticalLayout_2->addWidget(mTitle);
    mDetail = new QLabel(container);
    mDetail->setObjectName("mDetail");
    mDetail->setAlignment(Qt::AlignCenter);
    mDetail->setWordWrap(true);
    mDetail->setTextFormat(Qt::PlainText);
    mDetail->setContentsMargins(0, 16, 0, 0);
    mDetail->hide();
    verticalLayout_2->addWidget(mDetail);
    verticalSpacer = new QSpacerItem(20, 150, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);
    mLogo = new QLabel(container);
    mLogo->setObjectName("mLogo");
    mLogo->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(mLogo);
    verticalSpacer_2 = new QSpacerItem(20, 150, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer_2);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    const QMargins m = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(m.left(), 10, m.right(), 10);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    mCancelBtn = new QPushButton(container);
    mCancelBtn->setObjectName("mCancelBtn");
    mCancelBtn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mCancelBtn->setMinimumWidth(153);
    mCancelBtn->setStyleSheet("padding-left:10px;\npadding-right: 10px");
    horizontalLayout->addWidget(mCancelBtn);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_2);
    mSubmitBtn = new QPushButton(container);
    mSubmitBtn->setObjectName("mSubmitBtn");
    mSubmitBtn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mSubmitBtn->setMinimumWidth(153);
    mSubmitBtn->setStyleSheet("padding-left:10px;\npadding-right: 10px;");
    horizontalLayout->addWidget(mSubmitBtn);
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout->addWidget(container);
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_wizard_done::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("wizard_done", "Done"));
    mTitle->setText(QCoreApplication::translate("wizard_done", "Done!"));
    mLogo->setText(QCoreApplication::translate("wizard_done", "TextLabel"));
    mCancelBtn->setText(QCoreApplication::translate("wizard_done", "Restart Wizard"));
    mSubmitBtn->setText(QCoreApplication::translate("wizard_done", "Finish Wizard"));
}

wizard_done::wizard_done(QWidget *parent) : QDialog(parent), ui(new Ui_wizard_done)
{
    ui->setupUi(this);
    ui->mLogo->setPixmap(QIcon(":/images/wizard/done.svg").pixmap(QSize(144, 147)));
    connect(ui->mSubmitBtn, &QPushButton::clicked, this, &wizard_done::doSubmit);
    connect(ui->mCancelBtn, &QPushButton::clicked, this, &wizard_done::leaveStack);
}

wizard_done::~wizard_done()
{
    delete ui;
}

void wizard_done::setDetail(const QString &text)
{
    ui->mDetail->setText(text);
    ui->mDetail->setVisible(!text.isEmpty());
}

QString wizard_done::detail() const
{
    return ui->mDetail->text();
}

void wizard_done::leaveStack()
{
    leavePageStack(this);
    done(100);
}

void wizard_done::doSubmit()
{
    leaveStack();
    emit quit();
}

void wizard_done::keyPressEvent(QKeyEvent *event)
{
    if (isMainButtonKey(event))
        doSubmit();
}
