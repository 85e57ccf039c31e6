// The set-up wizard's pages, headless: the start page, the main page with
// its option panels, the download and synchronise pages with their checks
// and the merge question, the default library's flow up to the server
// request and its polls (off the GUI thread). Pictures of every page in both themes go to ui-shots/.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <atomic>
#include <memory>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/wizard/picture-label.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-repo-list.h"
#include "client/ui/wizard/wizard-setup.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/utils/config-dir.h"
#include "client/widgets/password-edit.h"
#include "tests/client-ui-repos/gui-pause.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/build-paths.h"
#include "tests/support/layout-fit.h"

#include "box-script.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"
#include "tests/support/widget-texts.h"
#include "wizard-test-env.h"

namespace {

// A library as the server's list would describe it, without asking a server. The modification time
// is the same fixed one for each.
ServerRepo serverRepo(const QString &id, const QString &name, bool encrypted = false)
{
    ServerRepo repo;
    repo.id = id;
    repo.name = name;
    repo.type = "repo";
    repo.mtime = 1760000000;
    repo.encrypted = encrypted;
    return repo;
}

// Picks the library in a choice-mode page's list and opens the folder section.
void choose(WizardLibraryPage &page, const QString &repoId, const QString &folder)
{
    // An empty id stands for no choice made. The folder section has to be open before Next is
    // clicked, because with the library section open Next only moves on and checks nothing.
    page.repoList()->selectRepo(repoId);
    page.showDock2();
    page.mDirectory->setText(folder);
}

} // namespace

// The pages run without a daemon and against an address where nothing listens, so what needs the
// server fails quickly and in a known way. The library list is put into the RepoService by hand. A
// click that opens a modal box returns only when the box is closed, so tests create a BoxScript
// before such a click and read its texts afterwards.
class TestWizardPages : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QString home;

    // Pages that a test opened through the wizard would otherwise still be counted by
    // shownTopLevels() in the next one. Closing also frees those set to delete themselves on
    // close.
    void closeTopLevels()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(widget))
                widget->close();
    }

private slots:
    // The environment comes first, as it provides the private home whose path is read next, and
    // the applet that holds the account store.
    void initTestCase()
    {
        env = new UiTestEnv;
        home = QDir::homePath();
        QVERIFY(startAccountsOnClosedServer(*env));
        // Each library serves a case: r-notes is plain, r-safe is encrypted, r-up has a name that
        // tries to climb out of its folder, and r-lib is used where the target folder already
        // exists.
        RepoService::instance()->setServerRepos({serverRepo("r-notes", "Notes"), serverRepo("r-safe", "Vault", true),
                                                 serverRepo("r-up", "../escape"), serverRepo("r-lib", "Lib")});
        setWizardDownloadDirOverride(home + "/wizard");
    }
    void cleanupTestCase() { delete env; }
    // Qt Test calls this after each test function and after each data row, also when the row has
    // failed.
    void cleanup() { closeTopLevels(); }

    // Covers the ways out of the start page: Cancel and Escape close it without opening a further
    // page, and Next with the advanced option leads to the main page.
    void startPageChoosesAndLeaves()
    {
        Wizard_setup page;
        page.show();
        QVERIFY(page.mSimple->isChecked());
        // The signal is emitted directly, standing for a click on the area beside the radio
        // button; choosing one option must switch the other off.
        emit page.mClickableWidget_2->clicked();
        QVERIFY(page.mAdvanced->isChecked() && !page.mSimple->isChecked());
        emit page.mClickableWidget_1->clicked();
        QVERIFY(page.mSimple->isChecked());

        page.mCacnelBtn->click();
        QVERIFY(!page.isVisible());
        // The same value is expected when the main page is cancelled, so the two have to stay in
        // step.
        QCOMPARE(page.result(), 100);
        page.show();
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(!page.isVisible());
        QVERIFY(shownTopLevels<Wizard_main_page>().isEmpty());

        page.show();
        page.mAdvanced->click();
        page.mSubmitBtn->click();
        QVERIFY(!page.isVisible());
        QCOMPARE(shownTopLevels<Wizard_main_page>().size(), 1);
        QCOMPARE(Wizard_main_page::lastCreated(), shownTopLevels<Wizard_main_page>().first());
        // Deleting the page must also reset lastCreated(), or callers would be left with a pointer
        // to a dead page.
        delete Wizard_main_page::lastCreated();
        QCOMPARE(Wizard_main_page::lastCreated(), nullptr);
    }

    // Three controls act on an option: the clickable area, the fold box and the radio button.
    // Folding a panel shut must not undo the choice, while opening one panel must shut the other.
    void mainPageFoldsOptions()
    {
        Wizard_main_page page;
        page.show();
        const auto shown = [&](QWidget *w) { return w->isVisible(); };
        QVERIFY(!shown(page.UText) && !shown(page.DText) && !shown(page.SText));
        // Here 0 does not mean that an option was chosen: Enter just below still asks the user to
        // select one.
        QCOMPARE(page.selectedOption(), 0);
        {
            BoxScript boxes;
            // The key press opens a modal box and returns when the script has closed it. The box
            // runs its own event loop, which is where the script's timer fires.
            QTest::keyClick(&page, Qt::Key_Return);
            QCOMPARE(boxes.texts, QStringList{"Please select an option"});
        }
        // The panel folds open, then shut; its radio button stays on.
        emit page.mClickableWidget_2->clicked();
        QVERIFY(shown(page.DText) && shown(page.downloadButtonRow) && page.mDownloadHide->isChecked());
        QCOMPARE(page.selectedOption(), 1);
        emit page.mClickableWidget_2->clicked();
        QVERIFY(!shown(page.DText) && !page.mDownloadHide->isChecked());
        QVERIFY(page.mDownload->isChecked());
        // The fold boxes: one option open at a time.
        page.mUploadHide->click();
        QVERIFY(shown(page.UText) && page.mUpload->isChecked());
        page.mSyncHide->click();
        QVERIFY(shown(page.SText) && shown(page.syncButtonRow));
        // Opening the synchronise panel shuts the upload panel and clears its fold box too, so box
        // and panel don't disagree.
        QVERIFY(!shown(page.UText) && !page.mUploadHide->isChecked());
        QCOMPARE(page.selectedOption(), 2);
        // Closing with its own box keeps the option chosen.
        page.mSyncHide->click();
        QVERIFY(!shown(page.SText) && page.mSynchro->isChecked());

        // Enter opens the chosen option's page.
        QTest::keyClick(&page, Qt::Key_Enter);
        QCOMPARE(shownTopLevels<WizardSync>().size(), 1);
        // The wizard doesn't keep this page, so it has to free itself when it is closed, here by
        // cleanup().
        QVERIFY(shownTopLevels<WizardSync>().first()->testAttribute(Qt::WA_DeleteOnClose));
    }

    // Cancel and Escape leave the wizard; Back shows only when the start
    // page opened this one, and returns there.
    void mainPageLeavesByCancelEscapeAndBack()
    {
        Wizard_main_page page;
        page.show();
        // Mind the two similar names: on this page mCacnelBtn goes back to the start page, and
        // mCancelBtn leaves the wizard. On the start page it is mCacnelBtn that leaves.
        QVERIFY(page.mCacnelBtn->isHidden());
        QVERIFY(!page.mCancelBtn->isHidden());
        page.mCancelBtn->click();
        QVERIFY(!page.isVisible());
        QCOMPARE(page.result(), 100);
        page.show();
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(!page.isVisible());
        QVERIFY(shownTopLevels<WizardSync>().isEmpty() && shownTopLevels<Wizard_download>().isEmpty());

        Wizard_setup start;
        start.show();
        start.mAdvanced->click();
        start.mSubmitBtn->click();
        QCOMPARE(shownTopLevels<Wizard_main_page>().size(), 1);
        Wizard_main_page *opened = shownTopLevels<Wizard_main_page>().first();
        // This page was opened by the start page, so there is somewhere to return to and Back is
        // shown.
        QVERIFY(!opened->mCacnelBtn->isHidden());
        opened->mCacnelBtn->click();
        QVERIFY(shownTopLevels<Wizard_main_page>().isEmpty());
        QCOMPARE(shownTopLevels<Wizard_setup>().size(), 1);
        // The page was closed by Back; deleting it here keeps it from lingering as the last
        // created main page.
        delete opened;
    }

    void mainPageWithoutAccountSaysSo()
    {
        AccountManager *accounts = env->applet()->accountManager();
        // Works on a copy of the list, since removing accounts changes the original while the loop
        // runs.
        const QList<Account> saved = accounts->accounts();
        for (const Account &account : saved)
            accounts->removeAccount(account);
        Wizard_main_page page;
        page.show();
        page.mDownload->click();
        BoxScript boxes;
        page.mSubmitBtn_2->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(shownTopLevels<Wizard_download>().isEmpty());
        // Restored from last to first: each call makes its account the current one, so the first
        // of the saved list ends up current for the tests that follow.
        for (auto it = saved.crbegin(); it != saved.crend(); ++it)
            accounts->setCurrentAccount(*it);
    }

    void downloadPageChecks_data()
    {
        // The folder is relative to the home, and "" leaves the folder field empty. The rows go
        // through the checks made at Next, from the choice of library to the password.
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("warning"); // "" when the summary opens
        QTest::newRow("no library") << "" << "docs" << "" << "Please select a library to synchronize.";
        QTest::newRow("no folder") << "r-notes" << "" << "" << "Please choose the folder to sync";
        QTest::newRow("missing folder") << "r-notes" << "gone" << "" << "The folder does not exist";
        // Two spaces count as no password, yet " pw " further down is accepted as typed: blank
        // input is refused, but spaces are not stripped.
        QTest::newRow("blank password") << "r-safe" << "docs" << "  " << "Please enter the password";
        // The library is called Notes and "files" holds a file of that name, so the library's
        // folder could not be made there.
        QTest::newRow("target is a file") << "r-notes" << "files" << "" << "Conflicting with existing file";
        QTest::newRow("target in own data") << "r-notes" << "data" << "" << "program's own files";
        // The library is named "../escape". Joined to the folder unchanged it would land beside
        // "docs", so the name has to be made harmless first.
        QTest::newRow("name climbing out stays in") << "r-up" << "docs" << "" << "";
        QTest::newRow("trailing slash") << "r-notes" << "docs/" << "" << "";
        // The password is checked against the server's key material at Next
        // (tst_wizard_e2e); here the server is closed, so that check says so.
        QTest::newRow("password needs the server") << "r-safe" << "docs" << " pw "
                                                   << "Failed to get repo download information";
    }
    // Runs one row: sets up the folders, fills in the page, clicks Next and expects either one
    // warning and no summary, or a summary and no warning.
    void downloadPageChecks()
    {
        QFETCH(QString, repo);
        QFETCH(QString, folder);
        QFETCH(QString, password);
        QFETCH(QString, warning);
        QVERIFY(QDir().mkpath(home + "/docs"));
        QVERIFY(QDir().mkpath(home + "/files"));
        // Makes the file that the "target is a file" row collides with.
        QFile file(home + "/files/Notes");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The client's data folder: nothing may be synced into it.
        env->applet()->setDirectories(env->path("conf"), home + "/data");
        QVERIFY(QDir().mkpath(home + "/data"));

        Wizard_download page(nullptr, nullptr, false);
        page.show();
        choose(page, repo, folder.isEmpty() ? QString() : home + "/" + folder);
        page.mPassword->setText(password);
        BoxScript boxes;
        page.mSubmitBtn->click();
        // Most warnings appear during the click, but the one for the encrypted library comes only
        // when the request to the closed server has failed, hence the wait.
        if (!warning.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 20000);
        auto *summary = page.findChild<wizard_summary *>();
        if (warning.isEmpty()) {
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
            QVERIFY(summary);
            // The slash typed in "docs/" must be gone from the field as well, not just from the
            // path worked out for the library.
            QVERIFY(!page.mDirectory->text().endsWith('/'));
            QCOMPARE(page.mPassword->text(), password);
            // The summary names the library's new folder, where its files go.
            const QString made = summary->findChild<QLabel *>("lFolderPath")->toolTip();
            // The tooltip holds the full path of the library's folder. Its parent must be exactly
            // the chosen folder, which also shows that "../escape" did not climb out.
            QCOMPARE(QFileInfo(made).path(), QDir::cleanPath(home + "/" + folder));
            // For the trailing slash row cleanPath() turns "docs/" into "docs", so the text is
            // searched for "docs/" with a single slash.
            const QString parent = QDir::cleanPath(folder);
            QVERIFY(summary->findChild<QLabel *>("mAlertText")->text().contains(parent + "/"));
        } else {
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().contains(warning), qPrintable(boxes.texts.first()));
            QVERIFY(!summary);
        }
        // Nothing was made outside the chosen folder.
        QVERIFY(!QFileInfo::exists(home + "/escape"));
    }

    // Next has two meanings: with the library section open it leads to the folder section, and
    // only from there does it check the input and open the summary.
    void nextWithLibrarySectionOpenOnlyMovesOn()
    {
        Wizard_download page(nullptr, nullptr, false);
        page.show();
        page.repoList()->selectRepo("r-notes");
        page.showDock1();
        BoxScript boxes;
        page.mSubmitBtn->click();
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(page.mSection2_rb->isChecked() && !page.mSection1_rb->isChecked());
        QVERIFY(!page.findChild<wizard_summary *>());
    }

    // The library's folder exists: only Yes merges, No makes a fresh folder.
    void downloadMergeQuestion_data()
    {
        // The answer is the object name of the button to click. An empty one makes the script
        // close the box as a user would, which must count as a cancel and not as a yes.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("closed") << "" << false << QStringList{"Lib"};
        QTest::newRow("cancel") << "cancel_btn" << false << QStringList{"Lib"};
        QTest::newRow("yes") << "mOkBtn" << true << QStringList{"Lib"};
        // The new folder is already made when the question is answered, before the summary is
        // submitted, so it shows up in the listing.
        QTest::newRow("no") << "no_btn" << true << QStringList{"Lib", "Lib-1"};
    }
    void downloadMergeQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, summary);
        QFETCH(QStringList, folders);
        // Each row gets a parent folder named after it, so the Lib-1 made by one row can't change
        // the outcome of another.
        const QString parent = home + "/merge-" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(parent + "/Lib"));
        Wizard_download page(nullptr, nullptr, false);
        page.show();
        choose(page, "r-lib", parent);
        BoxScript boxes({answer});
        page.mSubmitBtn->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().contains("already exists"));
        QCOMPARE(page.findChild<wizard_summary *>() != nullptr, summary);
        // The listing comes sorted by name, so the order "Lib", "Lib-1" can be compared directly.
        QCOMPARE(QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    }

    // Lib and Lib-1 to Lib-18 are taken, so the answer No finds no free name. The page must say so
    // and stay without a summary.
    void downloadWithoutAlternativeFolder()
    {
        const QString parent = home + "/crowded";
        QVERIFY(QDir().mkpath(parent + "/Lib"));
        for (int i = 1; i <= 18; i++)
            QVERIFY(QDir().mkpath(parent + QString("/Lib-%1").arg(i)));
        Wizard_download page(nullptr, nullptr, false);
        page.show();
        choose(page, "r-lib", parent);
        // Only the question gets a button. The second box, the warning, finds the script used up
        // and is simply closed.
        BoxScript boxes({"no_btn"});
        page.mSubmitBtn->click();
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.last(), QString("Unable to find an alternative folder name"));
        QVERIFY(!page.findChild<wizard_summary *>());
        // 1 + 18 folders were made above, so 19 means that none was added.
        QCOMPARE(QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 19);
    }

    // Only one local folder may be dropped; the inner frame shows it.
    void dropArea_data()
    {
        // A "~" stands for the private home and is replaced in the test itself.
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one folder") << QStringList{"file:~/docs"} << true;
        QTest::newRow("two folders") << QStringList{"file:~/docs", "file:~/files"} << false;
        QTest::newRow("a file") << QStringList{"file:~/files/Notes"} << false;
        QTest::newRow("web address") << QStringList{"https://example.org/docs"} << false;
    }
    void dropArea()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        QVERIFY(QDir().mkpath(home + "/docs") && QDir().mkpath(home + "/files"));
        QFile file(home + "/files/Notes");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        WizardSync page(nullptr, nullptr, false);
        page.show();
        // The drop area belongs to the folder section, so that is opened before events are sent to
        // it.
        page.showDock2();
        QMimeData mime;
        QList<QUrl> list;
        // "file:~/docs" loses its first five characters, "~" becomes the home, and the rest is
        // made a local file address. Other entries are taken as complete addresses.
        for (QString url : urls)
            list << (url.startsWith("file:") ? QUrl::fromLocalFile(url.mid(5).replace("~", home)) : QUrl(url));
        mime.setUrls(list);
        // Kept to check that the highlight is undone completely, by comparing the style sheet with
        // its earlier text.
        const QString before = page.mDropInner->styleSheet();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once, so whether the drag was accepted can be read on the next
        // line.
        QApplication::sendEvent(page.mDropArea, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (!accepted) {
            QCOMPARE(page.mDropInner->styleSheet(), before);
            return;
        }
        QVERIFY(page.mDropInner->styleSheet().contains("#ED6C00"));
        // Once the drag leaves or drops, the theme frames the area again.
        QDragLeaveEvent leave;
        QApplication::sendEvent(page.mDropArea, &leave);
        QCOMPARE(page.mDropInner->styleSheet(), before);
        // The leave event ended the first drag, so a new one has to enter before the drop.
        QApplication::sendEvent(page.mDropArea, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.mDropArea, &drop);
        QCOMPARE(page.mDropInner->styleSheet(), before);
        // The drop puts the folder into the field and hides the drop area, as there is now a
        // folder to show.
        QCOMPARE(page.mDirectory->text(), home + "/docs");
        QVERIFY(!page.mDropArea->isVisible());
    }

    // With a library passed in there is no list to choose from. An encrypted download opens on the
    // first section, where the password is typed; a plain library to synchronise goes straight to
    // the folder.
    void fixedLibraryOpensOnTheRightSection()
    {
        const ServerRepo vault = serverRepo("r-safe", "Vault", true);
        Wizard_download encrypted(nullptr, &vault, true);
        encrypted.show();
        QVERIFY(encrypted.mSection1_rb->isChecked());
        QVERIFY(encrypted.mPass->isVisible() && encrypted.passContainer->isVisible());
        QVERIFY(!encrypted.repoList());
        const ServerRepo notes = serverRepo("r-notes", "Notes");
        WizardSync plain(nullptr, &notes, true);
        plain.show();
        QVERIFY(plain.mSection2_rb->isChecked());
    }

    void syncPageRefusesFolders_data()
    {
        // "~" is the home as above. An empty warning means that the folder is accepted and the
        // summary opens.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("warning");
        QTest::newRow("root") << "/" << "root folder";
        QTest::newRow("home itself") << "~" << "home folder";
        // The trailing slash must not hide that this is the home folder.
        QTest::newRow("home with slash") << "~/" << "home folder";
        QTest::newRow("mount point") << "/proc" << "mounted";
        QTest::newRow("data folder") << "~/data" << "program's own files";
        QTest::newRow("inside the data folder") << "~/data/sub" << "program's own files";
        QTest::newRow("ordinary folder") << "~/docs" << "";
    }
    void syncPageRefusesFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, warning);
        QVERIFY(QDir().mkpath(home + "/data/sub") && QDir().mkpath(home + "/docs"));
        // Tells the client which folders are its own; the two rows on the data folder rely on this
        // call.
        env->applet()->setDirectories(env->path("conf"), home + "/data");
        folder.replace("~", home);
        WizardSync page(nullptr, nullptr, false);
        page.show();
        choose(page, "r-notes", folder);
        BoxScript boxes;
        page.mSubmitBtn->click();
        // These checks are made during the click, so summary and warning can be looked at without
        // waiting.
        auto *summary = page.findChild<wizard_summary *>();
        if (warning.isEmpty()) {
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
            QVERIFY(summary);
        } else {
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().contains(warning), qPrintable(boxes.texts.first()));
            QVERIFY(!summary);
        }
    }

    // The two pages start differently: the synchronise page leaves the folder empty, since the
    // user has to name an existing one, while the download page fills in the wizard folder.
    void syncPageOpensWithoutFolder()
    {
        WizardSync page(nullptr, nullptr, false);
        page.show();
        QCOMPARE(page.mDirectory->text(), QString());
        QVERIFY(!page.mPath->isVisible());
        page.showDock2();
        QVERIFY(page.mPath->isVisible() && page.mDropArea->isVisible());
        // The download page proposes the wizard folder.
        QVERIFY(QDir().mkpath(home + "/wizard"));
        Wizard_download download(nullptr, nullptr, false);
        QCOMPARE(download.mDirectory->text(), home + "/wizard");
    }

    // Three runs of the same call, told apart by what is on disk: no folder gives a summary at
    // once, an existing one asks first, and then Cancel stops while No moves on with a numbered
    // folder.
    void defaultLibraryFlow()
    {
        const QString folder = home + "/wizard";
        // Earlier tests may have made the wizard folder, so it is emptied to be sure that "My
        // data" is absent in the first run.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        {
            // Not there yet: no question, the summary names the new folder.
            Wizard_download page(nullptr, nullptr, false);
            BoxScript boxes;
            page.setupDefaultLibrary("r-default");
            QVERIFY(boxes.texts.isEmpty());
            auto *summary = page.findChild<wizard_summary *>();
            QVERIFY(summary);
            QCOMPARE(summary->findChild<QLabel *>("lFolderPath")->toolTip(), folder + "/My data");
        }
        // From here on the library's folder exists, which is what brings up the question in the
        // next two runs.
        QVERIFY(QDir().mkpath(folder + "/My data"));
        {
            Wizard_download page(nullptr, nullptr, false);
            page.show();
            BoxScript boxes({"cancel_btn"});
            page.setupDefaultLibrary("r-default");
            QCOMPARE(boxes.texts.size(), 1);
            // After a cancel the page stays open without a summary, so the user can still choose
            // another way.
            QVERIFY(!page.findChild<wizard_summary *>());
            QVERIFY(page.isVisible());
        }
        {
            Wizard_download page(nullptr, nullptr, false);
            BoxScript boxes({"no_btn"});
            page.setupDefaultLibrary("r-default");
            // No leaves "My data" alone and makes the folder with the next number beside it.
            QVERIFY(QFileInfo(folder + "/My data-1").isDir());
            QVERIFY(page.findChild<wizard_summary *>());
        }
    }

    // The server cannot be reached: the user is told and may try again.
    void defaultLibraryFailureOffersRetry()
    {
        const QString folder = home + "/wizard";
        // Without these folders the merge question doesn't come up, so both entries of the script
        // are left for the failure boxes.
        QDir(folder + "/My data").removeRecursively();
        QDir(folder + "/My data-1").removeRecursively();
        Wizard_download page(nullptr, nullptr, false);
        page.show();
        // The first failure is answered with a retry, which fails again; the second is declined.
        // That makes two boxes, as checked below.
        BoxScript boxes({"mOkBtn", "no_btn"});
        page.setupDefaultLibrary("r-default");
        auto *summary = page.findChild<wizard_summary *>();
        QVERIFY(summary);
        summary->doSubmit();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 20000);
        for (const QString &text : boxes.texts) {
            QVERIFY2(text.contains("Failed to get repo download information"), qPrintable(text));
            QVERIFY(text.contains("try again"));
        }
        // Giving up must unlock the page, or the user could not start over from it.
        QVERIFY(page.mSubmitBtn->isEnabled());
    }

    // The default library's clone task is polled off the GUI thread: the
    // thread's pauses stay under a frame against a slow daemon, and the
    // page can close with a poll out.
    void defaultLibraryPollsOffTheGuiThread_data()
    {
        QTest::addColumn<int>("delayMsec");
        QTest::newRow("2 ms a call") << 2;
        QTest::newRow("200 ms a call") << 200;
    }
    void defaultLibraryPollsOffTheGuiThread()
    {
        QFETCH(int, delayMsec);
        // The counters are shared with the reader, which may still be running on its thread when
        // the page has been deleted.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto guiThreadCalls = std::make_shared<std::atomic<int>>(0);
        auto *page = new Wizard_download(nullptr, nullptr, false);
        page->show();
        // A task in progress, read in two calls (the tasks, the library).
        page->setProgressRead([=](const QString &repoId) {
            // One read stands for two daemon calls, so it sleeps for twice the delay: 4 ms in the
            // first row and 400 ms in the second. The calls are counted in twos below for the same
            // reason.
            QThread::msleep(2 * delayMsec);
            *guiThreadCalls += QThread::currentThread() == qApp->thread() ? 2 : 0;
            *calls += 2;
            DefaultLibraryProgress progress;
            progress.read = true;
            CloneTask task;
            // The task must carry the followed library's id and a running state, or the page would
            // take the download for missing or finished and stop polling.
            task.repoId = repoId;
            task.state = "fetch";
            progress.tasks = {task};
            return progress;
        });
        // The short interval makes one poll follow closely on the other, so the measurement
        // catches the thread while a read is going on.
        page->setProgressInterval(1);
        page->followDefaultLibrary("r-default");
        int wanted = 0;
        // Each attempt runs until one more poll was read.
        const double pause = longestPauseOfBest(5, 1, [&] { wanted = *calls + 2; }, [&] { return *calls < wanted; });
        qInfo("default library, %d ms a daemon call: longest GUI pause %.1f ms", delayMsec, pause);
        QVERIFY(pause >= 0);
        QVERIFY2(pause < pauseBoundMsec(delayMsec), qPrintable(QString::number(pause)));
        // A short pause alone proves little with the 2 ms delay, so the reads are also checked
        // directly for having run on another thread.
        QCOMPARE(guiThreadCalls->load(), 0);
        // Still following: nothing was shown or asked.
        QVERIFY(page->isVisible());
        // Waits until a read is under way, so that the deletion below really happens with a poll
        // still out.
        QVERIFY(runUntil([&] { return page->isPolling(); }));
        delete page;
        // The condition is never true, so events are processed for the full time: 2 * 200 + 100 =
        // 500 ms in the slow row. The read finishes meanwhile, and its late result must not touch
        // the deleted page.
        runUntil([] { return false; }, 2 * delayMsec + 100);
    }

    // The picture follows the newest main page's option and the theme.
    void pictureLabelFollowsOptionAndTheme()
    {
        PictureLabel label;
        label.resize(300, 180);
        {
            Wizard_main_page main;
            emit main.mClickableWidget_2->clicked();
            env->setTheme(1);
            // Grabbing makes the label paint itself without being shown; its style sheet is read
            // only after that, once it reflects the option and theme.
            label.grab();
            QCOMPARE(label.styleSheet(), QString("image: url(:/images/gui/image-download-darktheme.png);"));
            env->setTheme(0);
            label.grab();
            QCOMPARE(label.styleSheet(), QString("image: url(:/images/gui/image-download.png);"));
        }
        // The main page is gone at the end of the block, so no option is left to follow and the
        // label returns to the upload picture.
        label.grab();
        QCOMPARE(label.styleSheet(), QString("image: url(:/images/gui/image-upload.png);"));
    }

    // Each page in the main window, where the program shows it, at the size
    // the window opens with and at the smallest it allows: nothing scrolls
    // sideways, is cut off at the right or has a text bigger than its label
    // (pictures: fit-<page>-<size>-<theme>.png beside the others); buttons
    // side by side are of one height.
    void pagesFitTheMainWindow_data()
    {
        // The helper crosses these pages with the window sizes and themes and so supplies the
        // "smallest" and "theme" columns fetched below.
        layout_fit::addFitRows("page", {"wizard-start", "wizard-main", "wizard-download-password",
                                        "wizard-download-folder", "wizard-sync-folder",
                                        "wizard-sync-library"});
    }
    void pagesFitTheMainWindow()
    {
        QFETCH(QString, page);
        QFETCH(bool, smallest);
        QFETCH(int, theme);
        env->setTheme(theme);
        MainWindow window(env->windows());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Declared before the page that gets a pointer to it, so it is destroyed after that page.
        const ServerRepo notes = serverRepo("r-notes", "Notes");
        // Declared after the window, so the page is destroyed first and takes itself out of the
        // window's children; the other way round the window could delete it a second time.
        std::unique_ptr<QWidget> shown;
        if (page == "wizard-start") {
            shown = std::make_unique<Wizard_setup>();
        } else if (page == "wizard-main") {
            shown = std::make_unique<Wizard_main_page>();
        } else if (page.startsWith("wizard-download")) {
            // The typed pointer is kept beside the owning one, because the owner only knows a
            // QWidget and the list has to be reached.
            auto *download = new Wizard_download(nullptr, nullptr, false);
            shown.reset(download);
            download->repoList()->selectRepo("r-safe");
            if (page == "wizard-download-folder")
                download->showDock2();
        } else if (page == "wizard-sync-folder") {
            shown = std::make_unique<WizardSync>(nullptr, &notes, true);
        } else {
            auto *sync = new WizardSync(nullptr, nullptr, false);
            shown.reset(sync);
            sync->repoList()->selectRepo("r-notes");
        }
        window.pushWizardWidget(shown.get(), true);
        if (smallest)
            window.resize(window.minimumSize());
        // Lets the layout settle after the resize; measured too early, the widgets would still
        // have their old places.
        QTest::qWait(30);
        QStringList wrong = layout_fit::problems(&window);
        wrong << layout_fit::unevenButtonRows(&window);
        const QString name =
            QString("fit-%1-%2-%3.png").arg(page, smallest ? "smallest" : "default", theme ? "dark" : "light");
        // The picture is saved before the result is checked, so a failing row leaves something to
        // look at.
        QVERIFY(window.grab().save(QDir(QString::fromUtf8(zelvora_test_shots_dir())).filePath(name)));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1x%2: ").arg(window.width()).arg(window.height()) + wrong.join("; ")));
        window.popWidget(shown.get());
    }

    // Every page in both themes, saved for a person to look at, and walked as a
    // keyboard or screen-reader user meets it (names, Tab order, visible focus).
    void shots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void shots()
    {
        QFETCH(int, theme);
        env->setTheme(theme);
        QDir().mkpath(QString::fromUtf8(zelvora_test_shots_dir()));
        QVERIFY(QDir().mkpath(home + "/Documents/Quarterly reports"));
        // A failed check in here returns from the lambda only. The test counts as failed, but the
        // remaining pages are still drawn and checked.
        const auto save = [&](QWidget *page, const QString &name) {
            // One fixed size for every page, so pictures can be compared from run to run.
            page->resize(430, 820);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
            QTest::qWait(30);
            const QImage image = page->grab().toImage();
            // A blank picture has one or two colours in the sample, so more than three means that
            // the page was really painted.
            QVERIFY2(distinctColours(image) > 3, qPrintable(name));
            QVERIFY(image.save(QString("%1/%2-%3.png").arg(QString::fromUtf8(zelvora_test_shots_dir()), name, theme ? "dark" : "light")));
            const QStringList unreadable = text_contrast::unreadableTexts(page);
            QVERIFY2(unreadable.isEmpty(), qPrintable(name + ": " + unreadable.join("; ")));
            // Walked on the page as it stands now, so the states saved below, such as an unfolded
            // panel, are each walked too.
            a11y_walk::walk(page, name);
            const QStringList wording = wordingProblems(page);
            QVERIFY2(wording.isEmpty(), qPrintable(name + ": " + wording.join(" | ")));
        };
        Wizard_setup start;
        save(&start, "wizard-start");
        Wizard_main_page main;
        save(&main, "wizard-main");
        // Unfolds the download panel, so the same page is saved a second time with its extra text
        // and button.
        emit main.mClickableWidget_2->clicked();
        save(&main, "wizard-main-download");

        Wizard_download download(nullptr, nullptr, false);
        save(&download, "wizard-download-library");
        // Choosing the encrypted library brings up the password fields, which the picture before
        // this one doesn't have.
        download.repoList()->selectRepo("r-safe");
        save(&download, "wizard-download-password");
        download.showDock2();
        save(&download, "wizard-download-folder");
        const ServerRepo notes = serverRepo("r-notes", "Notes");
        WizardSync fixed(nullptr, &notes, true);
        save(&fixed, "wizard-sync-folder");
        WizardSync sync(nullptr, nullptr, false);
        sync.repoList()->selectRepo("r-notes");
        save(&sync, "wizard-sync-library");
    }
};

ZELVORA_TEST_MAIN(TestWizardPages)
#include "tst_wizard_pages.moc"
