/*
 * Drives the option page from mExpanded, which holds at most one open panel. A click on a panel or
 * a radio button goes through select and changeSelect to the widgets, while a fold box goes
 * through onFoldClicked, which takes the box's new state as given. doSubmit reads the radio
 * buttons instead, checks that there is an account and pushes the matching page above this one.
 * That page's confirm signal leads to showDone, and the done page's quit signal closes this page,
 * so it has to stay alive underneath until the flow ends.
 */
#include "client/ui/wizard/wizard-main-page.h"

#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include "client/api/account-manager.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/create-repo-dialog.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/widgets/control-name.h"

namespace {

// Not owned. The constructor sets it and the destructor of the recorded page clears it, so it does
// not outlive the page it points to.
Wizard_main_page *gLastCreated = nullptr;

// The controls without words of their own are named by their options' titles.
void nameOptionControls(const Ui::Wizard_main_page &form)
{
    const struct {
        QAbstractButton *info, *fold;
        QLabel *title;
    } options[] = {{form.lIUpload, form.mUploadHide, form.lUpload},
                   {form.lISynchro, form.mSyncHide, form.lSynchro},
                   {form.lIDownload, form.mDownloadHide, form.lDownload}};
    for (const auto &option : options) {
        nameInfoButton(option.info, option.title->text());
        option.fold->setAccessibleName(Wizard_main_page::tr("Details: %1").arg(option.title->text()));
    }
}

} // namespace

Wizard_main_page::Wizard_main_page(QWidget *parent) : QDialog(parent), mParent(parent)
{
    gLastCreated = this;
    setupUi(this);
    // Reads the option titles, so it has to follow setupUi, which creates the labels.
    nameOptionControls(*this);
    lIUpload->setToolTip(tr(
        "<html><head/><body><p>Select a local folder to upload it securely to the cloud and create a "
        "corresponding library.<br>This protects your data from loss and allows access at any time, "
        "regardless of location.</p><p>The process may vary depending on the amount of data and internet "
        "speed.</p></body></html>"));
    lIDownload->setToolTip(tr(
        "<html><head/><body><p>Download a library to create a new local folder on your computer."
        "</p><p>This allows you to access and edit cloud data directly on your desktop, with changes "
        "automatically synchronized.</p></body></html>"));
    lISynchro->setToolTip(tr(
        "<html><head/><body><p>Synchronize an existing local folder with a library to always have "
        "the latest versions of your files on both platforms.</p><p>Ideal for seamless collaboration and "
        "minimizing version conflicts, regardless of where you work.</p></body></html>"));

    // The widget numbers do not follow the Option values: panel 2 is Download (1) and panel 3 is
    // Synchronize (2), whose Select button is mSubmitBtn_4.
    connect(mClickableWidget_1, &ClickableWidget::clicked, this, &Wizard_main_page::selectUpload);
    connect(mClickableWidget_2, &ClickableWidget::clicked, this, &Wizard_main_page::selectDownload);
    connect(mClickableWidget_3, &ClickableWidget::clicked, this, &Wizard_main_page::selectSynchro);
    // These connections use clicked and not toggled because the code itself calls setChecked on
    // the boxes and radio buttons. That emits toggled but not clicked, so redrawing the panels
    // does not come back into these handlers.
    connect(mUploadHide, &QCheckBox::clicked, this, [this] { onFoldClicked(Upload); });
    connect(mDownloadHide, &QCheckBox::clicked, this, [this] { onFoldClicked(Download); });
    connect(mSyncHide, &QCheckBox::clicked, this, [this] { onFoldClicked(Synchronize); });

    mDownload->setChecked(false);
    mUpload->setChecked(false);
    mSynchro->setChecked(false);
    // noCheck is a radio button the user does not see. Checking it lets the page start with none
    // of the three options chosen, a state doSubmit answers with a message.
    noCheck->setChecked(true);
    noCheck->hide();

    // The three Select buttons can share one slot because a button row is shown only together with
    // its option's checked radio button, and doSubmit takes the choice from there.
    for (QPushButton *button : {mSubmitBtn_1, mSubmitBtn_2, mSubmitBtn_4})
        connect(button, &QPushButton::clicked, this, &Wizard_main_page::doSubmit);
    connect(mDownload, &QRadioButton::clicked, this, &Wizard_main_page::selectDownload);
    connect(mUpload, &QRadioButton::clicked, this, &Wizard_main_page::selectUpload);
    connect(mSynchro, &QRadioButton::clicked, this, &Wizard_main_page::selectSynchro);

    // The panels start folded to match the initial false values of mExpanded.
    for (int which : {Upload, Download, Synchronize}) {
        option(which).description->hide();
        option(which).buttonRow->hide();
    }
    mCacnelBtn->hide();
    // Push buttons in a dialog are auto-default, so a focused Back or Cancel would take Enter for
    // itself. With this off, the key reaches keyPressEvent.
    mCacnelBtn->setAutoDefault(false);
    mCancelBtn->setAutoDefault(false);
    connect(mCacnelBtn, &QPushButton::clicked, this, &Wizard_main_page::goBack);
    connect(mCancelBtn, &QPushButton::clicked, this, &Wizard_main_page::quit);
    setObjectName("WizardMainPage");
}

Wizard_main_page::~Wizard_main_page()
{
    // Only the recorded page may clear the pointer: if page A is made and then page B, deleting A
    // must leave B recorded.
    if (gLastCreated == this)
        gLastCreated = nullptr;
}

Wizard_main_page *Wizard_main_page::openOnStack()
{
    // Without a parent nothing else owns the page, hence WA_DeleteOnClose. mParent is null too,
    // and doSubmit passes that null on to the pages it opens.
    auto *page = new Wizard_main_page(nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(page, true);
    return page;
}

Wizard_main_page *Wizard_main_page::lastCreated()
{
    return gLastCreated;
}

int Wizard_main_page::selectedOption() const
{
    if (mDownload->isChecked())
        return Download;
    if (mSynchro->isChecked())
        return Synchronize;
    return Upload;
}

void Wizard_main_page::offerBack(std::function<void()> back)
{
    mBack = std::move(back);
    // An empty function hides the button again.
    mCacnelBtn->setVisible(bool(mBack));
}

void Wizard_main_page::goBack()
{
    // The copy does not depend on the page, which quit may schedule for deletion. Quitting comes
    // first so that this page is off the stack before the function opens another one.
    const std::function<void()> back = mBack;
    quit();
    if (back)
        back();
}

// Gathers one option's widgets so that the loops can treat the three alike. Values other than
// Download and Synchronize give the upload widgets, but callers also index mExpanded with the same
// number, so it must stay within 0 to 2.
Wizard_main_page::OptionWidgets Wizard_main_page::option(int which) const
{
    switch (which) {
    case Download:
        return {mDownload, mDownloadHide, DText, downloadButtonRow};
    case Synchronize:
        return {mSynchro, mSyncHide, SText, syncButtonRow};
    default:
        return {mUpload, mUploadHide, UText, uploadButtonRow};
    }
}

void Wizard_main_page::selectUpload()
{
    select(Upload);
}

void Wizard_main_page::selectDownload()
{
    select(Download);
}

void Wizard_main_page::selectSynchro()
{
    select(Synchronize);
}

void Wizard_main_page::select(int which)
{
    // A second press on the same option folds its panel again.
    const bool expand = !mExpanded[which];
    // Clearing every flag before setting one keeps at most one panel open, which is why expand is
    // read first. With Upload open, select(Download) turns {true, false, false} into {false, true,
    // false}, and a second select(Download) leaves three false flags.
    for (bool &flag : mExpanded)
        flag = false;
    mExpanded[which] = expand;
    changeSelect();
}

// Redraws the panels from mExpanded without changing it, so the flags must be up to date before
// the call.
void Wizard_main_page::changeSelect()
{
    for (int which : {Upload, Download, Synchronize}) {
        if (mExpanded[which]) {
            showOnly(which);
            return;
        }
    }
    // All folded: the radio buttons keep their state.
    for (int which : {Upload, Download, Synchronize}) {
        const OptionWidgets w = option(which);
        w.description->hide();
        w.buttonRow->hide();
        w.fold->setChecked(false);
    }
}

void Wizard_main_page::showOnly(int which)
{
    for (int other : {Upload, Download, Synchronize}) {
        const OptionWidgets w = option(other);
        const bool shown = other == which;
        w.description->setVisible(shown);
        w.buttonRow->setVisible(shown);
        w.fold->setChecked(shown);
        w.radio->setChecked(shown);
    }
}

// The box has already flipped itself when clicked arrives, so its own state says whether to open
// the panel, whereas select works that out from mExpanded.
void Wizard_main_page::onFoldClicked(int which)
{
    // The flags must follow the box here as well, or the next click on a panel would toggle from
    // an outdated state.
    for (bool &flag : mExpanded)
        flag = false;
    for (int other : {Upload, Download, Synchronize})
        option(other).radio->setChecked(false);
    const OptionWidgets w = option(which);
    if (w.fold->isChecked()) {
        mExpanded[which] = true;
        w.radio->setChecked(true);
    }
    w.description->setVisible(w.fold->isChecked());
    w.buttonRow->setVisible(w.fold->isChecked());
    for (int other : {Upload, Download, Synchronize}) {
        if (other == which)
            continue;
        option(other).description->hide();
        option(other).buttonRow->hide();
        option(other).fold->setChecked(false);
    }
}

void Wizard_main_page::allHide()
{
    for (int which : {Upload, Download, Synchronize}) {
        option(which).fold->setChecked(false);
        option(which).description->hide();
    }
}

// Each of the three pages says "confirm" once its library is set up.
template <typename Page> void Wizard_main_page::openPage(Page *page)
{
    pushWizardPage(page, true);
    // The page frees itself when it finishes, which matters when mParent is null.
    page->setAttribute(Qt::WA_DeleteOnClose);
    connect(page, &Page::confirm, this, &Wizard_main_page::showDone);
}

void Wizard_main_page::doSubmit()
{
    // The hidden noCheck does not count as a choice.
    const bool chosen = mUpload->isChecked() || mDownload->isChecked() || mSynchro->isChecked();
    if (!chosen) {
        showMessage(tr("Please select an option"), this);
        return;
    }
    AccountManager *accounts = wizardServices().accounts;
    // The wizard's services can be empty, so the manager is tested before its list is read. The
    // list must have an entry because the upload branch calls first() on it.
    if (!accounts || accounts->accounts().isEmpty()) {
        showMessage(tr("Please log in to your account first."), this);
        return;
    }
    // One of the three is known to be checked here, so the last branch can only mean Synchronize.
    if (mUpload->isChecked())
        openPage(new CreateRepoDialog(wizardServices(), accounts->accounts().first(), QString(), nullptr,
                                      daemonLibraryKeys(), mParent));
    else if (mDownload->isChecked())
        openPage(new Wizard_download(mParent, nullptr, false));
    else
        openPage(new WizardSync(mParent, nullptr, false));
}

void Wizard_main_page::showDone()
{
    auto *done = new wizard_done(nullptr);
    done->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(done, true);
    if (AccountView *view = AccountView::instance())
        emit view->refresh();
    // This page still lies below the done page, so leaving that one has to end this one too.
    connect(done, &wizard_done::quit, this, &Wizard_main_page::quit);
}

void Wizard_main_page::quit()
{
    finishPage(this, kPageResult);
}

void Wizard_main_page::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return choose; Escape leaves the wizard like Cancel.
    if (event->key() == Qt::Key_Escape) {
        // Handled here because QDialog would answer Escape with reject, while quit finishes with
        // kPageResult.
        event->accept();
        quit();
        return;
    }
    if (isMainButtonKey(event))
        doSubmit();
}

void Wizard_main_page::resizeEvent(QResizeEvent *event)
{
    // Whether there is anything to scroll depends on the size, so the handle is refreshed on each
    // resize and again when the page is shown.
    refreshScrollHandle(scrollArea);
    QDialog::resizeEvent(event);
}

void Wizard_main_page::showEvent(QShowEvent *event)
{
    refreshScrollHandle(scrollArea);
    QDialog::showEvent(event);
}

void Wizard_main_page::reject()
{
    // QDialog also calls reject when its window is closed, so the page has to leave the stack here
    // as well, before the base class hides it.
    leavePageStack(this);
    QDialog::reject();
}
