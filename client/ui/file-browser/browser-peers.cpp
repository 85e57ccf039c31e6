/*
 * Supplies the windows that the file browser needs from elsewhere, behind two replaceable
 * interfaces. AppWindowPeers opens the password dialog and the wizard's pages, and DialogChooser
 * turns its four questions into QFileDialog settings. Callers fetch the current object through
 * browserPeers or localFileChooser when they need it. The dialogs run through execOwned, whose
 * optional result has to be unpacked before use; the wizard pages are merely pushed, and report
 * back later through a callback.
 */
#include "client/ui/file-browser/browser-peers.h"

#include <QFileDialog>
#include <optional>

#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/utils/modal-exec.h"

namespace {

// The windows the libraries tab and the set-up wizard build.
class AppWindowPeers : public BrowserPeers
{
public:
    // The dialog sends the password for the browser's account.
    bool askLibraryPassword(const Account &account, const ServerRepo &repo, QWidget *parent,
                            QString *password) override
    {
        // Prompts installed in the window services come first; without them the general
        // userPrompts() serve.
        const WindowServices &services = wizardServices();
        auto *dialog =
            new SetRepoPasswordDialog(repo, account, services.prompts ? *services.prompts : userPrompts(), parent);
        const auto given = execOwned(dialog, [](SetRepoPasswordDialog &shown, int result) {
            return result == QDialog::Accepted ? std::optional<QString>(shown.password()) : std::nullopt;
        });
        // Two layers of optional: the outer one is empty when execOwned has no result to give, the
        // inner one when the dialog was not accepted. Both must be checked before the double
        // dereference below, and *password stays untouched on false.
        if (!given || !*given)
            return false;
        *password = **given;
        return true;
    }

    void startFolderSync(const ServerRepo &subRepo, bool withExisting, QWidget *parent,
                         std::function<void()> confirmed) override
    {
        // The cast gives both branches the common base type; the conditional operator cannot unite
        // two unrelated page pointers by itself.
        WizardLibraryPage *page = withExisting ? static_cast<WizardLibraryPage *>(new WizardSync(parent, &subRepo, true))
                                               : new Wizard_download(parent, &subRepo, true);
        page->setAttribute(Qt::WA_DeleteOnClose);
        pushWizardPage(page, true);
        // The page is both sender and context, so the callback goes when the page does and does
        // not depend on the browser window. confirmed is moved from here and must not be used
        // afterwards.
        QObject::connect(page, &WizardLibraryPage::confirm, page, std::move(confirmed));
        // The page went into the main window the wizard's pages live in.
        if (MainWindow *window = wizardServices().window())
            window->showWindow();
    }

    void showSetupDone() override
    {
        // Made without a parent, so closing it is what frees it, through the attribute set next.
        auto *done = new wizard_done(nullptr);
        done->setAttribute(Qt::WA_DeleteOnClose);
        pushWizardPage(done, true);
    }
};

// The chooser over the browser window goes with it when the window closes
// meanwhile: nothing is chosen then.
QStringList chosenFiles(QWidget *parent, const QString &caption, const QString &start, QFileDialog::FileMode mode,
                        QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen)
{
    auto *dialog = new QFileDialog(parent, caption, start);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    // Qt heeds ShowDirsOnly only in Directory mode, so it is set just there.
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    // A cancelled dialog and one without a result both come out as an empty list, so callers have
    // a single case to check.
    return execOwned(dialog, [](QFileDialog &shown, int result) {
               return result == QDialog::Accepted ? shown.selectedFiles() : QStringList();
           }).value_or(QStringList());
}

// For the modes that yield one path: the first entry, or an empty string, since first() must not
// be called on an empty list.
QString chosenFile(QWidget *parent, const QString &caption, const QString &start, QFileDialog::FileMode mode,
                   QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen)
{
    const QStringList chosen = chosenFiles(parent, caption, start, mode, accept);
    return chosen.isEmpty() ? QString() : chosen.first();
}

class DialogChooser : public LocalFileChooser
{
public:
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return chosenFiles(parent, caption, dir, QFileDialog::ExistingFiles);
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return chosenFile(parent, caption, dir, QFileDialog::ExistingFile);
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return chosenFile(parent, caption, dir, QFileDialog::Directory);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &start) override
    {
        // AnyFile admits a name that does not exist yet. In AcceptSave mode QFileDialog by default
        // asks before an existing file is chosen for overwriting.
        return chosenFile(parent, caption, start, QFileDialog::AnyFile, QFileDialog::AcceptSave);
    }
};

AppWindowPeers gAppWindowPeers;
// Points at the built-in object from the start and falls back to it on null, so browserPeers()
// never returns null and callers use it unchecked. The chooser below works alike.
BrowserPeers *gPeers = &gAppWindowPeers;
DialogChooser gDialogChooser;
LocalFileChooser *gChooser = &gDialogChooser;

} // namespace

BrowserPeers *browserPeers()
{
    return gPeers;
}

// The pointer is kept as given, so an installed object must stay alive until another one or null
// replaces it.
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
