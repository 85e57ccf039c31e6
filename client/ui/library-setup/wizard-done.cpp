/*
 * Runs the closing page of a set-up flow. Both buttons take the page off the stack and end it with
 * the same result code, so quit() is the only sign that the user chose the main button.
 */
#include "client/ui/library-setup/wizard-done.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "client/ui/library-setup/page-stack.h"
#include "ui_wizard-done.h"

wizard_done::wizard_done(QWidget *parent) : QDialog(parent), ui(new Ui_wizard_done)
{
    ui->setupUi(this);
    // A gap under the title (a widget's own margins are not among its form's properties).
    ui->mDetail->setContentsMargins(0, 16, 0, 0);
    ui->mLogo->setPixmap(QIcon(":/images/wizard/done.svg").pixmap(QSize(144, 147)));
    connect(ui->mSubmitBtn, &QPushButton::clicked, this, &wizard_done::doSubmit);
    connect(ui->mCancelBtn, &QPushButton::clicked, this, &wizard_done::leaveStack);
}

wizard_done::~wizard_done()
{
    // The form object is not a QObject, so no parent deletes it.
    delete ui;
}

void wizard_done::setDetail(const QString &text)
{
    ui->mDetail->setText(text);
    // An empty text hides the label, so its top gap takes no room.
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
    // Off the stack first, so a handler of quit() finds the page gone.
    leaveStack();
    emit quit();
}

void wizard_done::keyPressEvent(QKeyEvent *event)
{
    if (isMainButtonKey(event))
        doSubmit();
}
