// The wizard against the real daemon and the stand-in server: the advanced
// set-up downloads a library chosen in the list, the simple set-up syncs the
// default library into the wizard folder and opens it; in both the files on
// disk are those on the server.
#include <QDesktopServices>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "../client-api/api-test-env.h"
#include "../client-ui-windows/ui-test-env.h"
#include "box-script.h"
#include "client/api/account-manager.h"
#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-repo-list.h"
#include "client/ui/wizard/wizard-setup.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/utils/config-dir.h"
#include "client/widgets/password-edit.h"
#include "tests/support/daemon-start.h"
#include "tests/support/qt-test-main.h"
#include "wizard-test-env.h"

namespace {

// Relative path to contents of every visible file below the folder.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Without QDir::Hidden in the filter, dot files and dot folders are left out, so the
    // comparisons below see just the visible files.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that can't be opened gets no entry. The map then differs from the expected one,
        // and a caller that polls simply tries again.
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Writes each entry below the folder, making the parent folders of its key first: "sub/b.txt"
// creates "sub" before the file. Existing files are overwritten. The folder is handed back so that
// a call can be used in place of the path.
QString writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + "/" + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
    return folder;
}

} // namespace

// Stands in for the desktop's file manager.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot at run time by the name given as text to setUrlHandler, so
    // renaming it compiles but breaks the simple set-up's test.
    void open(const QUrl &url) { opened << url; }
};

// The tests share one server, one daemon and one logged-in account, so each uses a library name
// and a target folder of its own: Reports, Vault, Shared and My data. A test seeds its library,
// refreshes the client's list where it picks from it, drives the real pages and then polls the
// disk until the daemon has done its work.
class TestWizardE2e : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    DaemonManager *daemon = nullptr;
    QString home;

    // A library on the server holding the files.
    QString seededLibrary(const QString &name, const QMap<QString, QByteArray> &files)
    {
        // The server's id for the library becomes part of the seed folder's name, so the files of
        // two libraries never mix. The server is handed the folder's path, not its contents, and
        // so has to see the same disk.
        const QString id = server->newLibrary(name);
        const QString seed = writeFiles(home + "/.seed-" + id, files);
        server->admin("POST", "libraries/" + id + "/seed", {{"folder", seed}});
        return id;
    }

private slots:
    // The order matters: the private home must exist before its path is read, the account needs
    // the server's address and a login token, and the RPC client can connect only once the daemon
    // runs.
    void initTestCase()
    {
        env = new UiTestEnv;
        home = QDir::homePath();
        server = new TestServer;
        QVERIFY(server->url.isValid());
        AccountManager *accounts = env->applet()->accountManager();
        QVERIFY(QDir().mkpath(env->path("data")));
        QCOMPARE(accounts->start(env->path("data")), 0);
        accounts->setCurrentAccount(Account(server->url, QString::fromLatin1(kUser), server->login()));
        QVERIFY(accounts->currentAccount().isValid());
        // The daemon manager is given its program through the environment, so the variable is set
        // before the manager is made and started.
        qputenv("ZELVORA_DAEMON_PATH", qgetenv("ZELVORA_DAEMON_BINARY"));
        daemon = new DaemonManager(env->applet()->prompts());
        QVERIFY(startDaemonUnder(*daemon, home + "/.zdaemon"));
        QVERIFY(gApplet->rpcClient()->tryConnectDaemon());
        // Puts the wizard folder inside the private home; the simple set-up's test looks for its
        // library below this path.
        setWizardDownloadDirOverride(home + "/wizard");
    }
    void cleanupTestCase()
    {
        // Taken down in reverse order of creation: the daemon manager was built with the applet's
        // prompts, so the applet in env has to outlive it.
        delete daemon;
        delete server;
        delete env;
    }

    // Walks the long way through the wizard: start page, main page, library list, folder, summary,
    // done page. The library is unencrypted, so the summary can be looked up right after the click
    // without waiting.
    void advancedSetupDownloadsChosenLibrary()
    {
        // The second file brings in a subfolder and 70000 bytes of content, so the final
        // comparison covers relative paths as well as more than a few bytes.
        const QMap<QString, QByteArray> files{{"a.txt", "first file"}, {"sub/b.txt", QByteArray(70000, 'b')}};
        const QString id = seededLibrary("Reports", files);
        // The spy is connected before the refresh is requested, or an early signal would be
        // missed. The library was made a moment ago, so the list can't offer it until a refresh
        // has succeeded.
        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->requestRefresh(true);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, 30000);

        // With an empty script a box that turns up is closed rather than left blocking the test,
        // and its text is kept. The comparison at the end then fails and shows that text.
        BoxScript boxes;
        Wizard_setup start;
        start.show();
        start.mAdvanced->click();
        start.mSubmitBtn->click();
        Wizard_main_page *main = Wizard_main_page::lastCreated();
        QVERIFY(main && main->isVisible());
        emit main->mClickableWidget_2->clicked();
        main->mSubmitBtn_2->click();
        QCOMPARE(shownTopLevels<Wizard_download>().size(), 1);
        Wizard_download *page = shownTopLevels<Wizard_download>().first();
        QSignalSpy confirmed(page, &WizardLibraryPage::confirm);
        page->repoList()->selectRepo(id);
        page->mSubmitBtn->click(); // on to the folder
        const QString parent = home + "/Libraries";
        // The parent folder has to exist, because the page refuses a missing one. The library's
        // own folder, Reports, is left for the download to make.
        QVERIFY(QDir().mkpath(parent));
        page->mDirectory->setText(parent);
        page->mSubmitBtn->click();
        auto *summary = page->findChild<wizard_summary *>();
        QVERIFY(summary);
        summary->doSubmit();
        // The confirm signal tells that the submit went through, not that the files have arrived;
        // those are waited for separately below, with a longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 30000);
        QTRY_COMPARE(shownTopLevels<wizard_done>().size(), 1);
        // The maps must be equal, so a missing, half-written or surplus visible file keeps the
        // poll going until the time runs out.
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(parent + "/Reports") == files, 60000);
        shownTopLevels<wizard_done>().first()->doSubmit();
        QVERIFY(!main->isVisible());
        QCOMPARE(boxes.texts, QStringList());
    }

    // An encrypted library's password is checked at Next, on this computer:
    // a wrong one is refused before the summary; the right one, exactly as
    // typed (spaces included), leads on.
    void encryptedDownloadChecksThePasswordAtNext()
    {
        // The spaces belong to the password. Typing "pw" must therefore fail, which it would not
        // if the spaces were trimmed before the check.
        const QJsonObject library{{"owner", kUser}, {"name", "Vault"}, {"password", " pw "}};
        const QString id = server->admin("POST", "libraries", library).toObject().value("repo_id").toString();
        QVERIFY(!id.isEmpty());
        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->requestRefresh(true);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, 30000);

        Wizard_download page(nullptr, nullptr, false);
        page.show();
        page.repoList()->selectRepo(id);
        page.mSubmitBtn->click(); // on to the folder
        const QString parent = home + "/Vaults";
        QVERIFY(QDir().mkpath(parent));
        page.mDirectory->setText(parent);
        page.mPassword->setText("pw");
        {
            // This script lives in its own block so that its timer is gone before the next one
            // starts; two at once would both try to answer the same box.
            BoxScript boxes;
            page.mSubmitBtn->click();
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
            QVERIFY2(boxes.texts.first().contains("password is incorrect"), qPrintable(boxes.texts.first()));
            QVERIFY(!page.findChild<wizard_summary *>());
            // A refusal has to leave the page usable, since the second attempt below is made on
            // this same page.
            QVERIFY(page.mSubmitBtn->isEnabled() && page.mPassword->isEnabled());
        }
        page.mPassword->setText(" pw ");
        BoxScript boxes;
        page.mSubmitBtn->click();
        // Unlike the unencrypted case this needs a wait: the password check finishes some time
        // after the click, and the summary opens only then.
        QTRY_VERIFY_WITH_TIMEOUT(page.findChild<wizard_summary *>(), 30000);
        QCOMPARE(boxes.texts, QStringList());
        // Reaching the summary makes no folder yet. The test stops before doSubmit(), so nothing
        // is downloaded.
        QVERIFY(!QFileInfo::exists(parent + "/Vault"));
    }

    // The synchronise page keeps a folder that already holds files in sync
    // with a library: both sides end with both files.
    void synchroniseMergesFolderAndLibrary()
    {
        const QString id = seededLibrary("Shared", {{"from-server.txt", "server side"}});
        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->requestRefresh(true);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, 30000);
        const QString folder = writeFiles(home + "/Existing", {{"from-disk.txt", "local side"}});

        BoxScript boxes;
        WizardSync page(nullptr, nullptr, false);
        page.show();
        QSignalSpy confirmed(&page, &WizardLibraryPage::confirm);
        page.repoList()->selectRepo(id);
        // Opens the folder section directly, so that the one click on Next below runs the checks
        // and leads to the summary instead of just moving on.
        page.showDock2();
        page.mDirectory->setText(folder);
        page.mSubmitBtn->click();
        auto *summary = page.findChild<wizard_summary *>();
        QVERIFY(summary);
        summary->doSubmit();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 30000);
        const QMap<QString, QByteArray> both{{"from-disk.txt", "local side"}, {"from-server.txt", "server side"}};
        // The folder is checked first and the server after it, because the two directions finish
        // independently; the local file may still be uploading when the server's file has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(folder) == both, 60000);
        const Account account = env->applet()->accountManager()->currentAccount();
        // Asks the server afresh at each poll. An answer that isn't a JSON array gives an empty
        // list, so the poll just goes on. The names are sorted so that the server's order doesn't
        // matter.
        const auto serverNames = [&] {
            QStringList names;
            const QByteArray data = server->call("GET", server->url.resolved(QUrl("/api2/repos/" + id + "/dir/?p=/")),
                                                 {}, {{"Authorization", "Token " + account.token.toUtf8()}});
            for (const QJsonValue &v : QJsonDocument::fromJson(data).array())
                names << v.toObject().value("name").toString();
            names.sort();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(serverNames(), (QStringList{"from-disk.txt", "from-server.txt"}), 60000);
        QCOMPARE(boxes.texts, QStringList());
    }

    // The short way: Next on the start page leads to a download page that already has its summary.
    // After the submit the page follows the task by polling, opens the folder when it is done and
    // shows the done page.
    void simpleSetupSyncsDefaultLibraryAndOpensIt()
    {
        const QMap<QString, QByteArray> files{{"welcome.txt", "hello"}, {"notes/todo.txt", "buy milk"}};
        seededLibrary("My data", files);
        FolderOpener opener;
        // Sends the opening of file addresses to the recorder in place of a real file manager, so
        // that the test can see which folder was opened.
        QDesktopServices::setUrlHandler("file", &opener, "open");
        BoxScript boxes;
        Wizard_setup start;
        start.show();
        start.mSubmitBtn->click(); // the simple set-up is preselected
        QVERIFY(!start.isVisible());
        // The start page hides at once, but the download page may follow later, so its arrival is
        // polled for.
        QTRY_COMPARE_WITH_TIMEOUT(shownTopLevels<Wizard_download>().size(), 1, 30000);
        Wizard_download *page = shownTopLevels<Wizard_download>().first();
        page->setProgressInterval(200);
        auto *summary = page->findChild<wizard_summary *>();
        QVERIFY(summary);
        summary->doSubmit();
        const QString worktree = home + "/wizard/My data";
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 1, 90000);
        // Compared as QFileInfo rather than as text, so two spellings of the same folder count as
        // equal.
        QCOMPARE(QFileInfo(opener.opened.first().toLocalFile()), QFileInfo(worktree));
        // The done page says where the files are, and stays until left.
        QTRY_COMPARE(shownTopLevels<wizard_done>().size(), 1);
        wizard_done *done = shownTopLevels<wizard_done>().first();
        QVERIFY2(done->detail().contains(QDir::toNativeSeparators(worktree)), qPrintable(done->detail()));
        done->doSubmit();
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(worktree) == files, 60000);
        QCOMPARE(boxes.texts, QStringList());
        QDesktopServices::unsetUrlHandler("file");
    }
};

ZELVORA_TEST_MAIN(TestWizardE2e)
#include "tst_wizard_e2e.moc"
