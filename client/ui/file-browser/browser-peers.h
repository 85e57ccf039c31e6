#pragma once
// What the browser window opens but other window families build: the
// library password dialog (libraries tab), the set-up wizard's folder-sync
// pages and its closing page (wizard), and the platform's file choosers.
// The application's own windows serve unless a test installs others with
// setBrowserPeers. Share dialogs go through the local
// command channels' hooks (channelHooks().shareDialogs and
// privateShareDialogs), which the sharing dialogs fill.
#include <QString>
#include <QStringList>
#include <functional>

#include "client/api/account.h"
#include "client/api/server-repo.h"

class QWidget;

class BrowserPeers
{
public:
    virtual ~BrowserPeers() = default;

    // Asks for an encrypted library's password and gives it to the server;
    // true, with the password, once the server took it; false when the
    // user gave up.
    virtual bool askLibraryPassword(const Account &account, const ServerRepo &repo, QWidget *parent,
                                    QString *password) = 0;
    // The wizard page that syncs the library made of a folder: into a new
    // local folder, or with an existing one. confirmed runs when the user
    // confirms the page.
    virtual void startFolderSync(const ServerRepo &subRepo, bool withExisting, QWidget *parent,
                                 std::function<void()> confirmed) = 0;
    // The closing page of the set-up flows, after a folder sync started.
    virtual void showSetupDone() = 0;
};

// The platform's file dialogs (replaced in tests). Each answers the empty
// text or list when the user cancelled.
class LocalFileChooser
{
public:
    virtual ~LocalFileChooser() = default;
    virtual QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &start) = 0;
};

BrowserPeers *browserPeers();
// Takes no ownership; null puts the application's windows back.
void setBrowserPeers(BrowserPeers *peers);

LocalFileChooser *localFileChooser();
void setLocalFileChooser(LocalFileChooser *chooser);
