#pragma once
// Sharing the entries of a browser window, without its widgets: the share
// dialogs (the sharing area's, reached through the command channels'
// hooks) opened on the entry, and the library made of a folder synced on
// this computer through the set-up wizard's page.
#include <QObject>
#include <QPointer>

#include "client/api/dirent.h"
#include "client/api/server-repo.h"
#include "client/daemon-link/rpc-source.h"

class FileBrowserController;
class QWidget;

class BrowserSharing : public QObject
{
    Q_OBJECT
public:
    // place: the folder whose entries are shared. wizardParent: the window
    // the wizard's page belongs to (may be null).
    BrowserSharing(const FileBrowserController &place, RpcSource rpc, QWidget *wizardParent,
                   QObject *parent = nullptr);

public slots:
    // The share dialog of the entry (a library of the library list: its
    // root).
    void share(const DrovDirent &dirent);
    void shareToUserOrGroup(const DrovDirent &dirent, bool toGroup);
    // The entry's library-internal link.
    void showInternalLink(const DrovDirent &dirent);
    void showUploadLink(const DrovDirent &dirent);
    // The library made of a folder: remembered as synced when it already
    // is, else its sync set up through the wizard's page.
    void syncSubLibrary(const ServerRepo &repo, bool withExisting);

private:
    const FileBrowserController &place_;
    RpcSource rpc_;
    QPointer<QWidget> wizard_parent_;
};
