/*
 * Starts one of two set-up paths and then closes this page. The simple path hands over to a hidden
 * dialog that opens the download page once the default library is known, and the advanced path
 * pushes the main page with a Back action. Skip only closes the page.
 */
#include "client/ui/wizard/wizard-setup.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include "client/api/account-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/init-virtual-drive-dialog.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-page.h"

Wizard_setup::Wizard_setup(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    mSimple->setChecked(true);
    mAdvanced->setChecked(false);
    connect(mClickableWidget_1, &ClickableWidget::clicked, mSimple, [this] { mSimple->setChecked(true); });
    connect(mClickableWidget_2, &ClickableWidget::clicked, mAdvanced, [this] { mAdvanced->setChecked(true); });
    // Enter chooses; "Skip" is never the default.
    mCacnelBtn->setAutoDefault(false);
    mSubmitBtn->setDefault(true);
    connect(mSubmitBtn, &QPushButton::clicked, this, &Wizard_setup::doSubmit);
    connect(mCacnelBtn, &QPushButton::clicked, this, &Wizard_setup::quit);
}

Wizard_setup *Wizard_setup::openOnStack()
{
    auto *page = new Wizard_setup(pageParentWindow());
    page->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(page, true);
    return page;
}

void Wizard_setup::doSubmit()
{
    if (mSimple->isChecked()) {
        startSimpleSetup();
    } else if (mAdvanced->isChecked()) {
        auto *page = new Wizard_main_page(pageParentWindow());
        pushWizardPage(page, true);
        // quit closes this page below, so Back has to build a new start page instead of returning
        // to this one.
        page->offerBack([] { Wizard_setup::openOnStack(); });
    }
    quit();
}

void Wizard_setup::startSimpleSetup()
{
    AccountManager *accounts = wizardServices().accounts;
    // One isValid test then covers both a missing manager and an unusable account.
    const Account account = accounts ? accounts->currentAccount() : Account();
    if (!account.isValid()) {
        showMessage(tr("Please log in to your account first."), this);
        return;
    }
    // The dialog looks the default library up (or creates it) and shows
    // itself only to report a failure; the download page takes over once
    // the library is known.
    auto *drive = new InitVirtualDriveDialog(account, nullptr);
    // The dialog has no parent because it must outlive this page, which doSubmit closes right
    // after this call, so it has to free itself.
    drive->setAttribute(Qt::WA_DeleteOnClose);
    drive->hide();
    // Connected before start, so that a result reported at once is not missed. The slot runs
    // inside the dialog's own signal, hence deleteLater and not a direct delete.
    connect(drive, &InitVirtualDriveDialog::defaultRepoReady, drive, [drive](const QString &repoId) {
        Wizard_download::openForDefaultLibrary(repoId);
        drive->deleteLater();
    });
    drive->start();
    RepoService::instance()->requestRefresh(true);
}

void Wizard_setup::quit()
{
    finishPage(this, kPageResult);
}

void Wizard_setup::resizeEvent(QResizeEvent *event)
{
    // The handle depends on how much fits, which changes with the size.
    refreshScrollHandle(scrollArea);
    QDialog::resizeEvent(event);
}

void Wizard_setup::showEvent(QShowEvent *event)
{
    refreshScrollHandle(scrollArea);
    QDialog::showEvent(event);
}

void Wizard_setup::reject()
{
    // finishPage ends in done(), which does not pass through reject, so this route has to take the
    // page off the stack itself.
    leavePageStack(this);
    QDialog::reject();
}
