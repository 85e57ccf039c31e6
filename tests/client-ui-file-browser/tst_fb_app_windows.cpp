// The browser with the application's own windows behind its seams (no
// recording stand-ins): the libraries tab's entry opens the browser on the
// library, an encrypted library is unlocked through the libraries tab's
// password dialog (which closes with the browser's window), and syncing a
// folder from the browser opens the set-up wizard's page fixed to the
// library made of that folder, whose confirmation leads to the wizard's
// closing page.
#include <QSignalSpy>
#include <QTest>

#include "browser-test-env.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/repos/repo-windows.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-sync.h"
#include "tests/support/qt-test-main.h"

namespace {

template <typename T> T *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Answers the password dialog when it shows; the dialog runs modally
// inside the browser's own call, so only a timer can reach it.
class PasswordTyper : public QObject
{
public:
    explicit PasswordTyper(QStringList passwords) : mPasswords(std::move(passwords))
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<SetRepoPasswordDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->okButton()->isEnabled())
                return;
            if (mPasswords.isEmpty()) {
                dialog->reject();
                return;
            }
            errors << dialog->errorText()->text();
            dialog->passwordField()->setText(mPasswords.takeFirst());
            dialog->okButton()->click();
            ++shown;
        });
        mTimer.start(20);
    }
    QStringList errors;
    int shown = 0;

private:
    QStringList mPasswords;
    QTimer mTimer;
};

} // namespace

class TestFbAppWindows : public QObject
{
    Q_OBJECT

private slots:
    void librariesTabOpensTheBrowserOnItsLibrary()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}});
        repoWindows()->openCloudBrowser(f.account, f.repoRecord(id, "Docs"), "/docs");
        FileBrowserDialog *dialog = FileBrowserManager::instance()->getDialog(f.account, id);
        QVERIFY(dialog);
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs"));
        QCOMPARE(BrowserFixture::names(dialog), QStringList{"a.txt"});
    }

    void encryptedLibraryIsUnlockedThroughThePasswordDialog()
    {
        BrowserFixture f;
        setBrowserPeers(nullptr);
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;

        PasswordTyper typer({"wrong", "s3cret"});
        FileBrowserDialog *dialog = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QCOMPARE(typer.shown, 2);
        QCOMPARE(typer.errors.last(), QString("Incorrect password"));
        QVERIFY(DataManager::isRepoPasswordSet(id));
    }

    // The windows close (an account switch) while the password dialog,
    // a child of the browser window, is open: it goes with the window and
    // the browser's call returns to nothing deleted.
    void aPasswordDialogClosesWithItsWindow()
    {
        BrowserFixture f;
        setBrowserPeers(nullptr);
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;

        // The dialog runs modally inside the browser's own call: only a
        // timer reaches into its event loop, and closes the windows there.
        QPointer<SetRepoPasswordDialog> prompt;
        bool childOfTheWindow = false;
        QTimer switcher;
        QObject::connect(&switcher, &QTimer::timeout, [&] {
            auto *shown = qobject_cast<SetRepoPasswordDialog *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            switcher.stop();
            prompt = shown;
            childOfTheWindow = shown->parentWidget() == FileBrowserManager::instance()->getDialog(f.account, id);
            emit f.applet.accounts()->beforeAccountSwitched();
        });
        switcher.start(20);
        QPointer<FileBrowserDialog> closing = f.open(repo);
        QTRY_VERIFY_WITH_TIMEOUT(!switcher.isActive() && !closing, 20000);
        QVERIFY(childOfTheWindow);
        QVERIFY(!prompt);
        QVERIFY(!DataManager::isRepoPasswordSet(id));

        PasswordTyper typer({"s3cret"});
        FileBrowserDialog *again = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(again, "/"));
        QCOMPARE(typer.shown, 1);
    }

    void folderSyncOpensTheWizardPageOfTheNewLibrary_data()
    {
        QTest::addColumn<bool>("withExisting");
        QTest::newRow("into a new folder") << false;
        QTest::newRow("with an existing folder") << true;
    }
    void folderSyncOpensTheWizardPageOfTheNewLibrary()
    {
        QFETCH(bool, withExisting);
        BrowserFixture f;
        setBrowserPeers(nullptr);
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));

        // What the folder's menu entries send.
        if (withExisting)
            emit dialog->tableView()->syncWithExisting("docs");
        else
            emit dialog->tableView()->syncSubdirectory("docs");
        WizardLibraryPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownWindow<WizardLibraryPage>()) != nullptr, 20000);
        QCOMPARE(page->inherits("WizardSync"), withExisting);
        QCOMPARE(page->inherits("Wizard_download"), !withExisting);
        QVERIFY(!page->repo().id.isEmpty());
        QVERIFY(page->repo().id != id);
        QVERIFY(!page->repoList()); // fixed to the library of the folder
        QVERIFY(page->testAttribute(Qt::WA_DeleteOnClose));

        emit page->confirm();
        QTRY_VERIFY(shownWindow<wizard_done>());
        page->close();
        shownWindow<wizard_done>()->close();
    }
};

ZELVORA_TEST_MAIN(TestFbAppWindows)
#include "tst_fb_app_windows.moc"
