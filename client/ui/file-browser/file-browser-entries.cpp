// The names the user gives for a new folder or a rename; the controller
// checks them and does the rest.
#include <QLineEdit>

#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/window-prompts.h"

void FileBrowserDialog::onMkdirButtonClicked()
{
    bool ok = false;
    const auto name = askFor(this, [&] {
        return prompts().getText(this, tr("Create a folder"), tr("Folder name"), QLineEdit::Normal, QString(), &ok);
    });
    if (name && ok)
        controller_->createFolder(*name);
}

// The entries the view hands over live in the model, which a listing may
// replace while a prompt is open: the slots that ask first keep a copy.
void FileBrowserDialog::onGetDirentRename(const DrovDirent &shown)
{
    const DrovDirent dirent = shown;
    const QString title = dirent.isRepo() ? tr("Rename library")
                          : dirent.isDir() ? tr("Rename folder")
                                           : tr("Rename file");
    bool ok = false;
    const auto name =
        askFor(this, [&] { return prompts().getText(this, title, QString(), QLineEdit::Normal, dirent.name, &ok); });
    if (name && ok)
        controller_->renameEntry(dirent, *name);
}
