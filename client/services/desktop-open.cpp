/*
 * Asks the desktop hook to open a page or folder and, when that reports failure, shows a warning
 * that names what to open by hand. The result is the hook's answer, so false means the user has
 * already been told. The overloads without a prompts argument take it from userPrompts().
 */
#include "client/services/desktop-open.h"

#include <QCoreApplication>
#include <QDir>

#include "client/services/service-hooks.h"
#include "client/utils/user-prompts.h"

bool openPageOrTell(const QUrl &url, UserPrompts &prompts, QWidget *parent, const QUrl &shown)
{
    if (serviceHooks().desktop->openUrl(url))
        return true;
    // Affects the message only: url is what gets opened, while a caller can have another address
    // named in the text.
    const QUrl named = shown.isEmpty() ? url : shown;
    prompts.warning(QCoreApplication::translate("DesktopOpen",
                                                "No web browser could be opened for this page.\n"
                                                "Set a default browser on your desktop, or open %1 in a browser "
                                                "yourself.")
                        .arg(named.toString()),
                    parent);
    return false;
}

bool openFolderOrTell(const QString &folder, UserPrompts &prompts, QWidget *parent)
{
    // fromLocalFile() keeps characters such as "#" in a folder name from being read as URL syntax.
    if (serviceHooks().desktop->openUrl(QUrl::fromLocalFile(folder)))
        return true;
    prompts.warning(QCoreApplication::translate("DesktopOpen",
                                                "No file manager could open the folder \"%1\".\n"
                                                "Set a default file manager on your desktop, or open the folder "
                                                "yourself.")
                        .arg(QDir::toNativeSeparators(folder)),
                    parent);
    return false;
}

bool openPageOrTell(const QUrl &url, QWidget *parent, const QUrl &shown)
{
    return openPageOrTell(url, userPrompts(), parent, shown);
}

bool openFolderOrTell(const QString &folder, QWidget *parent)
{
    return openFolderOrTell(folder, userPrompts(), parent);
}
