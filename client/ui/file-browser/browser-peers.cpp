#include "client/ui/file-browser/browser-peers.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

#include "client/api/requests-repos.h"
#include "client/core/applet.h"

namespace {

class StandInPeers : public BrowserPeers
{
public:
    bool askLibraryPassword(const Account &account, const ServerRepo &repo, QWidget *parent,
                            QString *password) override
    {
        if (!gApplet)
            return false;
        QString error;
        for (;;) {
            bool ok = false;
            const QString label = error.isEmpty() ? QObject::tr("Please enter the password of library \"%1\"")
                                                        .arg(repo.name)
                                                  : error;
            const QString typed = gApplet->getText(parent, QObject::tr("Library password"), label,
                                                   QLineEdit::Password, QString(), &ok);
            if (!ok)
                return false;
            if (typed.trimmed().isEmpty())
                continue;
            int status = 0;
            if (sendPassword(account, repo.id, typed, &status)) {
                *password = typed;
                return true;
            }
            error = status == 400 ? QObject::tr("Incorrect password") : QObject::tr("Failed to set password");
        }
    }

    void startFolderSync(const ServerRepo &, bool, QWidget *parent, std::function<void()>) override
    {
        qWarning("[FileBrowser] the set-up wizard is not available in this build");
        if (gApplet)
            gApplet->warningBox(QObject::tr("Syncing a folder is not available in this version"), parent);
    }

    void showSetupDone() override {}

private:
    // Waits for the server's answer; the box above is modal all the same.
    static bool sendPassword(const Account &account, const QString &repoId, const QString &password, int *status)
    {
        auto *request = new SetRepoPasswordRequest(account, repoId, password);
        QEventLoop loop;
        bool accepted = false;
        QObject::connect(request, &SetRepoPasswordRequest::success, &loop, [&] {
            accepted = true;
            loop.quit();
        });
        QObject::connect(request, &DrovikApiRequest::failed, &loop, [&](const ApiError &error) {
            *status = error.httpErrorCode();
            loop.quit();
        });
        request->send();
        loop.exec();
        request->deleteLater();
        return accepted;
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

StandInPeers gStandInPeers;
BrowserPeers *gPeers = &gStandInPeers;
DialogChooser gDialogChooser;
LocalFileChooser *gChooser = &gDialogChooser;

} // namespace

BrowserPeers *browserPeers()
{
    return gPeers;
}

void setBrowserPeers(BrowserPeers *peers)
{
    gPeers = peers ? peers : &gStandInPeers;
}

LocalFileChooser *localFileChooser()
{
    return gChooser;
}

void setLocalFileChooser(LocalFileChooser *chooser)
{
    gChooser = chooser ? chooser : &gDialogChooser;
}
