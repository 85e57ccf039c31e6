#include "client/ui/file-browser/browser-peers.h"

#include <QFileDialog>
#include <QPointer>

#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-sync.h"

namespace {

// The windows the libraries tab and the set-up wizard build.
class AppWindowPeers : public BrowserPeers
{
public:
    // The dialog sends the password for the browser's account.
    bool askLibraryPassword(const Account &account, const ServerRepo &repo, QWidget *parent,
                            QString *password) override
    {
        const WindowServices &services = wizardServices();
        // Not on the stack: a window that closes while its prompt is open
        // deletes the prompt with it.
        const QPointer<SetRepoPasswordDialog> dialog =
            new SetRepoPasswordDialog(repo, account, services.prompts ? *services.prompts : userPrompts(), parent);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        if (!dialog)
            return false;
        if (accepted)
            *password = dialog->password();
        delete dialog;
        return accepted;
    }

    void startFolderSync(const ServerRepo &subRepo, bool withExisting, QWidget *parent,
                         std::function<void()> confirmed) override
    {
        WizardLibraryPage *page = withExisting ? static_cast<WizardLibraryPage *>(new WizardSync(parent, &subRepo, true))
                                               : new Wizard_download(parent, &subRepo, true);
        page->setAttribute(Qt::WA_DeleteOnClose);
        pushWizardPage(page, true);
        QObject::connect(page, &WizardLibraryPage::confirm, page, std::move(confirmed));
        // The page went into the main window the wizard's pages live in.
        if (MainWindow *window = wizardServices().window())
            window->showWindow();
    }

    void showSetupDone() override
    {
        auto *done = new wizard_done(nullptr);
        done->setAttribute(Qt::WA_DeleteOnClose);
        pushWizardPage(done, true);
    }
};

class DialogChooser : public LocalFileChooser
{
public:
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir);
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir);
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &start) override
    {
        return QFileDialog::getSaveFileName(parent, caption, start);
    }
};

AppWindowPeers gAppWindowPeers;
BrowserPeers *gPeers = &gAppWindowPeers;
DialogChooser gDialogChooser;
LocalFileChooser *gChooser = &gDialogChooser;

} // namespace

BrowserPeers *browserPeers()
{
    return gPeers;
}

void setBrowserPeers(BrowserPeers *peers)
{
    gPeers = peers ? peers : &gAppWindowPeers;
}

LocalFileChooser *localFileChooser()
{
    return gChooser;
}

void setLocalFileChooser(LocalFileChooser *chooser)
{
    gChooser = chooser ? chooser : &gDialogChooser;
}
