#pragma once
// What the browser window tests share, on top of the file browser back end's
// fixture (server, applet, logged-in account, file cache): a desktop that
// records what it was asked to open, file dialogs that answer from a queue,
// an answerer of the applet's modal boxes and name prompts, libraries
// seeded from a local folder tree, and waiting for a window's page.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QStackedWidget>
#include <QToolButton>
#include <functional>
#include <utility>

#include "client/api/requests-repos.h"
#include "client/core/custom-input-dialog.h"
#include "client/services/service-hooks.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"
#include "client/widgets/search-bar.h"
#include "client/widgets/yes-no-box.h"
#include "client/widgets/yes-no-cancel-box.h"
#include "fb-test-env.h"
#include "tests/support/recording-desktop.h"

class QueuedChooser : public LocalFileChooser
{
public:
    QStringList openFileNames(QWidget *, const QString &caption, const QString &) override
    {
        captions << caption;
        whileOpen();
        return lists.isEmpty() ? QStringList() : lists.dequeue();
    }
    QString openFileName(QWidget *, const QString &caption, const QString &) override { return next(caption); }
    QString existingDirectory(QWidget *, const QString &caption, const QString &) override { return next(caption); }
    QString saveFileName(QWidget *, const QString &caption, const QString &) override { return next(caption); }

    QQueue<QString> names;
    QQueue<QStringList> lists;
    QStringList captions;
    // Runs once while the next chooser is open, as anything that arrives
    // meanwhile runs in the real chooser's event loop.
    std::function<void()> whileChoosing;

private:
    void whileOpen()
    {
        if (const std::function<void()> during = std::exchange(whileChoosing, nullptr))
            during();
    }
    QString next(const QString &caption)
    {
        captions << caption;
        whileOpen();
        return names.isEmpty() ? QString() : names.dequeue();
    }
};

// Answers modal boxes as they come: messages with OK, questions with the
// queued answers (yes when none), three-way questions with the queued
// button (QMessageBox::Yes, No or Cancel), name prompts with the queued
// text (cancelled when the queue is empty). Every text is kept.
// `whileShown`, when set, runs once when the next modal window shows,
// before it is answered (if it is still there then).
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&mTimer, &QTimer::timeout, this, &BoxAnswerer::poll);
        mTimer.start(10);
    }
    QQueue<bool> yesNo;
    QQueue<int> yesNoCancel;
    QQueue<QString> names;
    QStringList texts;
    std::function<void()> whileShown;

private:
    static QString labelText(QWidget *box)
    {
        auto *label = box->findChild<QLabel *>(QStringLiteral("label"));
        return label ? label->text() : QString();
    }
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (const std::function<void()> during = std::exchange(whileShown, nullptr)) {
            const QPointer<QWidget> shown(modal);
            during();
            if (!shown || !shown->isVisible())
                return; // gone with its window
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->buttons().first()->click();
        } else if (auto *question = qobject_cast<YesNoBox *>(modal)) {
            texts << labelText(question);
            const bool yes = yesNo.isEmpty() || yesNo.dequeue();
            auto *button = question->findChild<QPushButton *>(yes ? QStringLiteral("mOkBtn") : QStringLiteral("no_btn"));
            if (!button || !button->isVisible())
                button = question->findChild<QPushButton *>(QStringLiteral("mOkBtn"));
            button->click();
        } else if (auto *three = qobject_cast<YesNoCancelBox *>(modal)) {
            texts << labelText(three);
            const int answer = yesNoCancel.isEmpty() ? int(QMessageBox::Cancel) : yesNoCancel.dequeue();
            three->done(answer == QMessageBox::Cancel ? QDialog::Rejected : answer);
        } else if (auto *prompt = qobject_cast<CustomInputDialog *>(modal)) {
            if (names.isEmpty()) {
                prompt->reject();
                return;
            }
            prompt->findChild<QLineEdit *>()->setText(names.dequeue());
            prompt->accept();
        }
    }
    QTimer mTimer;
};

// The library password, answered from a queue (empty: cancelled); asked
// questions are counted. `whileAsked`, when set, runs once while the
// question is open, as anything that arrives meanwhile runs in the real
// prompt's event loop.
class QueuedPeers : public BrowserPeers
{
public:
    // A queued password is given to the server, as the real dialog does.
    bool askLibraryPassword(const Account &account, const ServerRepo &repo, QWidget *, QString *password) override
    {
        ++asked;
        if (const std::function<void()> during = std::exchange(whileAsked, nullptr))
            during();
        if (passwords.isEmpty())
            return false;
        *password = passwords.dequeue();
        auto *request = new SetRepoPasswordRequest(account, repo.id, *password);
        QSignalSpy done(request, &SetRepoPasswordRequest::success);
        QSignalSpy failed(request, &DrovikApiRequest::failed);
        request->send();
        const bool ok = waitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }) && !done.isEmpty();
        request->deleteLater();
        return ok;
    }
    void startFolderSync(const ServerRepo &repo, bool withExisting, QWidget *, std::function<void()> confirmed) override
    {
        syncs << qMakePair(repo.id, withExisting);
        confirm = std::move(confirmed);
    }
    void showSetupDone() override { ++doneShown; }

    QQueue<QString> passwords;
    std::function<void()> whileAsked;
    int asked = 0;
    QList<QPair<QString, bool>> syncs;
    std::function<void()> confirm;
    int doneShown = 0;
};

class BrowserFixture : public FbFixture
{
public:
    BrowserFixture()
    {
        serviceHooks().desktop = &desktop;
        setLocalFileChooser(&chooser);
        setBrowserPeers(&peers);
        FileBrowserController::clearClipboardForTests();
        settleCurrentAccount();
    }
    ~BrowserFixture()
    {
        FileBrowserManager::instance()->closeAllDialogs();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetServiceHooks();
        setLocalFileChooser(nullptr);
        setBrowserPeers(nullptr);
    }

    // A library whose content is the local folder tree given as path ->
    // content ("" content with a trailing "/" in the path: an empty folder).
    QString seededLibrary(const QString &name, const QMap<QString, QByteArray> &tree)
    {
        const QString folder = env.path("seed-" + name);
        QDir().mkpath(folder);
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            if (it.key().endsWith('/'))
                QDir().mkpath(folder + "/" + it.key());
            else
                writeText(folder + "/" + it.key(), it.value());
        }
        const QString id = newLibrary(name);
        server.admin("POST", "libraries/" + id + "/seed", {{"folder", folder}});
        return id;
    }

    // An encrypted library of the user, made through the REST API (the
    // server derives the key material from the password).
    QString encryptedLibrary(const QString &name, const QString &password)
    {
        QUrlQuery form;
        form.addQueryItem("name", name);
        form.addQueryItem("passwd", password);
        const QByteArray reply = server.call("POST", server.url.resolved(QUrl("/api2/repos/")),
                                             form.query(QUrl::FullyEncoded).toUtf8(),
                                             {{"Authorization", ("Token " + token).toUtf8()},
                                              {"Content-Type", "application/x-www-form-urlencoded"}});
        return QJsonDocument::fromJson(reply).object().value("repo_id").toString();
    }

    // An encrypted library of the user and its record (an empty id when the
    // server did not make it).
    ServerRepo encryptedRepo(const QString &name, const QString &password)
    {
        ServerRepo repo = repoRecord(encryptedLibrary(name, password), name);
        repo.encrypted = true;
        return repo;
    }

    ServerRepo repoRecord(const QString &id, const QString &name)
    {
        ServerRepo repo;
        repo.id = id;
        repo.name = name;
        repo.type = "repo";
        return repo;
    }

    FileBrowserDialog *open(const ServerRepo &repo, const QString &path = "/")
    {
        return FileBrowserManager::instance()->openOrActivateDialog(account, repo, path);
    }

    static QStringList names(FileBrowserDialog *dialog)
    {
        QStringList out;
        for (const DrovDirent &dirent : dialog->tableModel()->dirents())
            out << dirent.name;
        return out;
    }

    // The table shows the folder (the listing has arrived).
    static bool waitListed(FileBrowserDialog *dialog, const QString &path, int msec = 20000)
    {
        return waitFor(
            [&] {
                return dialog->controller()->currentPath() == path &&
                       dialog->currentPage() == FileBrowserDialog::TABLE_VIEW;
            },
            msec);
    }

    // Closes every browser window (as an account switch does) and waits
    // until the window is deleted.
    void closeAllWindowsAndWait(const QPointer<FileBrowserDialog> &window)
    {
        emit applet.accounts()->beforeAccountSwitched();
        QVERIFY(waitFor([&] { return !window; }));
    }

    // The account switch of the back end's fixture asked the server for
    // the profile, which refreshes the browser windows, and for the
    // server's info. Landing late, on a loaded machine, they reached into
    // the window a test had just opened: both land first.
    void settleCurrentAccount()
    {
        waitFor(
            [&] {
                const Account current = applet.accounts()->currentAccount();
                return !current.accountInfo.email.isEmpty() && current.serverInfo != account.serverInfo;
            },
            30000);
    }

    RecordingDesktop desktop;
    QueuedChooser chooser;
    QueuedPeers peers;
    BoxAnswerer boxes;
};

// The server lists the entry in that folder (or, present false, no
// longer does).
inline bool waitServerHas(BrowserFixture &f, const QString &id, const QString &folder, const QString &name,
                          bool present = true)
{
    return waitFor([&] { return f.entry(id, folder, name).isEmpty() != present; }, 20000);
}
