// The browser window and its manager against the stand-in server: one
// window per account and library, closing on re-login and account switch;
// staying open for new server information of the account; the path bar,
// back, forward and home; listings from the cache without
// the loading page; 401 and other failures; a late listing reply dropped;
// the library list with its filters; the password of an encrypted library;
// the last listing kept, with a note, while the server is out of reach;
// windows only with the application's services; a refusal told in a box.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "browser-test-env.h"
#include "client/ui/file-browser/offline-note.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"

namespace {

QStringList pathBarTexts(FileBrowserDialog *dialog)
{
    // Buttons by id, labels in order: the bar reads button 0, then pairs of
    // separator and component.
    QStringList texts;
    QList<QAbstractButton *> buttons = dialog->pathButtons()->buttons();
    std::sort(buttons.begin(), buttons.end(), [dialog](QAbstractButton *a, QAbstractButton *b) {
        return dialog->pathButtons()->id(a) < dialog->pathButtons()->id(b);
    });
    for (QAbstractButton *button : buttons)
        texts << "[" + button->text() + "]";
    for (QWidget *label : dialog->pathLabels())
        texts << qobject_cast<QLabel *>(label)->text();
    return texts;
}

} // namespace

class TestFbWindow : public QObject
{
    Q_OBJECT

private slots:
    void managerKeepsOneWindowPerAccountAndLibrary()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"top.txt", "t"}});
        const ServerRepo repo = f.repoRecord(id, "Docs");
        FileBrowserManager *manager = FileBrowserManager::instance();

        FileBrowserDialog *first = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(first, "/"));
        QCOMPARE(f.open(repo, "docs"), first);
        QVERIFY(BrowserFixture::waitListed(first, "/docs"));
        QCOMPARE(manager->dialogs().size(), 1);

        Account bob(f.server.url, "bob@example.org", "bob-token");
        FileBrowserDialog *second = manager->openOrActivateDialog(bob, repo, "/");
        QVERIFY(second != first);
        QCOMPARE(manager->dialogs().size(), 2);

        QPointer<FileBrowserDialog> a(first), b(second);
        emit f.applet.accounts()->accountAboutToRelogin(bob);
        QTRY_VERIFY(!b);
        QVERIFY(a);
        emit f.applet.accounts()->beforeAccountSwitched();
        QTRY_VERIFY(!a);
        QVERIFY(manager->dialogs().isEmpty());

        FileBrowserDialog *again = f.open(repo);
        QVERIFY(again);
        QCOMPARE(manager->dialogs().size(), 1);
    }

    // The windows open with the application's services: taken back, they
    // close the windows and no new one opens; handed over again, windows
    // open and follow the account store again.
    void windowsOpenOnlyWithTheServices()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        const ServerRepo repo = f.repoRecord(id, "Docs");
        FileBrowserManager *manager = FileBrowserManager::instance();
        QPointer<FileBrowserDialog> first(f.open(repo));
        QVERIFY(first);
        QVERIFY(manager->currentAccount() == f.account);

        manager->setServices(nullptr);
        QTRY_VERIFY(!first);
        QVERIFY(manager->dialogs().isEmpty());
        QVERIFY(!manager->currentAccount().isValid());
        QVERIFY(!f.open(repo));

        manager->setServices(&f.applet.windows());
        QPointer<FileBrowserDialog> again(f.open(repo));
        QVERIFY(again);
        QVERIFY(BrowserFixture::waitListed(again, "/"));
        emit f.applet.accounts()->beforeAccountSwitched();
        QTRY_VERIFY(!again);
    }

    // New server information of the current account (the first reply
    // after start, a server upgrade) is no switch: the window stays open,
    // its upload goes on into its table, and it knows the new version. A
    // switch to another account still closes it.
    void aWindowOutlivesNewServerInformationButNotASwitch()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        QPointer<FileBrowserDialog> dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        AccountManager *accounts = f.applet.accounts();
        const QString local = f.env.path("up/new.txt");
        writeText(local, "new");
        f.server.addFault({{"path", "^/upload-api/"}, {"delay", 1.0}, {"times", 1}});
        QSignalSpy started(dialog->transfers(), &BrowserTransfers::uploadStarted);
        dialog->transfers()->upload({local});
        QCOMPARE(started.count(), 1);

        f.server.admin("POST", "server-info", {{"version", "12.1.0"}});
        accounts->updateServerInfo(accounts->currentAccount());
        QVERIFY(waitFor([&] { return accounts->currentAccount().isAtLeastVersion(12, 1, 0); }));
        QTest::qWait(50); // a close would delete the window by now
        QVERIFY(dialog);
        QVERIFY(dialog->controller()->account().isAtLeastVersion(12, 1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || BrowserFixture::names(dialog).contains("new.txt"), 20000);
        QVERIFY(dialog);

        const QJsonValue bob =
            f.server.admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}});
        accounts->setCurrentAccount(Account(f.server.url, "bob@example.org", bob["api_token"].toString()));
        QTRY_VERIFY(!dialog);
    }

    // A cut of a read-only entry is refused in a box over the window.
    void readOnlyRefusalIsTold()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        DrovDirent fixed = DrovDirent::file("fixed.txt", 1);
        fixed.readonly = true;
        dialog->tableModel()->setDirents({fixed});
        dialog->tableView()->selectRow(0);
        QVERIFY(!dialog->tableView()->cutEntries());
        QVERIFY(f.boxes.texts.contains("Unable to move readonly files"));
    }

    void pathsAreNormalised_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("bare") << "docs" << "/docs/";
        QTest::newRow("no trailing slash") << "/docs/a" << "/docs/a/";
    }
    void pathsAreNormalised()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalised);
        QCOMPARE(FileBrowserManager::normalizedPath(path), normalised);
    }

    void pathBarHistoryAndCache()
    {
        BrowserFixture f;
        const QString id =
            f.seededLibrary("Docs", {{"docs/2024/report.txt", "r"}, {"docs/a.txt", "a"}, {"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QCOMPARE(pathBarTexts(dialog), QStringList{"Docs"});
        QVERIFY(dialog->backwardButton()->isEnabled()); // leads to the library list
        QCOMPARE(BrowserFixture::names(dialog), (QStringList{"docs", "top.txt"}));

        dialog->controller()->openEntry(*dialog->tableModel()->direntByName("docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs"));
        dialog->controller()->openEntry(*dialog->tableModel()->direntByName("2024"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs/2024"));
        QCOMPARE(pathBarTexts(dialog), (QStringList{"[Docs]", "[docs]", " > ", " > ", "2024"}));
        QCOMPARE(BrowserFixture::names(dialog), QStringList{"report.txt"});

        // Every folder of this walk is cached now: no loading page on the
        // way back.
        QSignalSpy pages(dialog->stack(), &QStackedWidget::currentChanged);
        dialog->pathButtons()->button(1)->click();
        QCOMPARE(dialog->controller()->currentPath(), QString("/docs"));
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QVERIFY(!dialog->forwardButton()->isEnabled());
        dialog->goBackward();
        QCOMPARE(dialog->controller()->currentPath(), QString("/docs/2024"));
        QVERIFY(dialog->forwardButton()->isEnabled());
        dialog->controller()->goForward();
        QCOMPARE(dialog->controller()->currentPath(), QString("/docs"));
        for (const QList<QVariant> &change : pages)
            QVERIFY(change.first().toInt() != FileBrowserDialog::LOADING_VIEW);

        // The refresh button always asks the server.
        pages.clear();
        dialog->refreshButton()->click();
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::LOADING_VIEW));
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs"));

        dialog->pathButtons()->button(0)->click();
        QCOMPARE(dialog->controller()->currentPath(), QString("/"));
        dialog->goHome();
        QVERIFY(dialog->controller()->listsLibraries());
    }

    void failuresGoToTheirPages()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        f.server.addFault({{"path", "/dir/$"}, {"status", 401}, {"times", 1}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::LOGOUT_VIEW), 20000);

        f.server.addFault({{"path", "/dir/$"}, {"status", 500}, {"times", 1}});
        dialog->refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::LOADING_FAILED_VIEW), 20000);
        emit dialog->loadingFailedView()->linkActivated("#");
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QCOMPARE(BrowserFixture::names(dialog), QStringList{"top.txt"});
    }

    // A server out of reach leaves the folder as last listed, with a note
    // that says so and why; an error the server sends is the failure page,
    // and a listing that arrives takes the note away.
    void unreachableServerKeepsTheLastListing()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        OfflineNote *note = dialog->offlineNote();
        QVERIFY(note->isHidden());

        f.server.addFault({{"path", "/dir/$"}, {"close", true}});
        dialog->refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!note->isHidden(), 20000);
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QCOMPARE(BrowserFixture::names(dialog), (QStringList{"docs", "top.txt"}));
        QVERIFY2(note->text().contains("Offline") && note->text().contains("Network Error"), qPrintable(note->text()));
        QVERIFY(note->toolTip().startsWith("Network Error"));

        // A folder never listed has nothing to show.
        dialog->controller()->openEntry(*dialog->tableModel()->direntByName("docs"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::LOADING_FAILED_VIEW), 20000);
        QVERIFY(note->isHidden());
        dialog->goBackward();
        QTRY_VERIFY_WITH_TIMEOUT(!note->isHidden(), 20000);

        f.server.clearFaults();
        f.server.addFault({{"path", "/dir/$"}, {"status", 500}, {"times", 1}});
        emit note->linkActivated("#");
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentPage(), int(FileBrowserDialog::LOADING_FAILED_VIEW), 20000);
        QVERIFY(note->isHidden());
        dialog->refreshButton()->click();
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QVERIFY(note->isHidden());
        QVERIFY(!dialog->controller()->isOffline());
    }

    // The user leaves a folder before its listing arrives: the late reply
    // must not replace the table of the folder shown.
    void aLateListingIsDropped()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"slow/inside.txt", "i"}, {"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        f.server.addFault({{"path", "/dir/$"}, {"delay", 1.5}, {"times", 1}});
        QSignalSpy replies(f.dm(), &DataManager::getDirentsSuccess);
        dialog->controller()->openEntry(*dialog->tableModel()->direntByName("slow"));
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::LOADING_VIEW));
        dialog->goBackward(); // "/" comes from the cache at once
        QCOMPARE(dialog->controller()->currentPath(), QString("/"));
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QVERIFY(replies.wait(20000));
        QCOMPARE(replies.first().at(3).toString(), QString("/slow"));
        QCOMPARE(BrowserFixture::names(dialog), (QStringList{"slow", "top.txt"}));
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
    }

    void libraryListWithFilters()
    {
        BrowserFixture f;
        f.server.admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}});
        const QString own = f.seededLibrary("Mine", {{"m.txt", "m"}});
        const QString shared = f.newLibrary("From Bob", "bob@example.org");
        f.server.admin("POST", "libraries/" + shared + "/permission",
                       {{"email", QString(kUser)}, {"permission", "rw"}});
        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->refresh();
        QVERIFY(listed.wait(20000));

        FileBrowserDialog *dialog =
            FileBrowserManager::instance()->openOrActivateDialog(f.account, ServerRepo(), "/", true);
        QVERIFY(dialog->shareFilterButtons().first()->isVisibleTo(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(BrowserFixture::names(dialog).size(), 2, 10000);
        QCOMPARE(pathBarTexts(dialog), QStringList{});

        QToolButton *ownFilter = dialog->shareFilterButtons().at(0);
        ownFilter->click();
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::LOADING_VIEW)); // 100 ms, also from memory
        QTRY_COMPARE(BrowserFixture::names(dialog), QStringList{"From Bob"});
        ownFilter->click();
        QTRY_COMPARE(BrowserFixture::names(dialog).size(), 2);

        const DrovDirent mine = *dialog->tableModel()->direntByName("Mine");
        QVERIFY(mine.isRepo());
        QCOMPARE(mine.repo.id, own);
        dialog->controller()->openEntry(mine);
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        QVERIFY(!dialog->controller()->listsLibraries());
        QVERIFY(!dialog->shareFilterButtons().first()->isVisibleTo(dialog));
        QCOMPARE(BrowserFixture::names(dialog), QStringList{"m.txt"});
        dialog->goBackward(); // at the root without history: the library list
        QVERIFY(dialog->controller()->listsLibraries());
        QTRY_COMPARE(BrowserFixture::names(dialog).size(), 2);
    }

    void encryptedLibraryAsksItsPassword()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;

        QPointer<FileBrowserDialog> cancelled = f.open(repo);
        QTRY_VERIFY(!cancelled); // the prompt was cancelled: the window closed
        QCOMPARE(f.peers.asked, 1);

        f.peers.passwords.enqueue("s3cret");
        FileBrowserDialog *dialog = f.open(repo);
        QVERIFY2(BrowserFixture::waitListed(dialog, "/"), qPrintable(QString::number(dialog->currentPage())));
        QCOMPARE(f.peers.asked, 2);
        QVERIFY(DataManager::isRepoPasswordSet(id));
    }

    // The windows close (an account switch) while the password the window
    // asked for on opening is being typed: the answer reaches no deleted
    // window, and the password the server took still counts.
    void aWindowClosedDuringItsPasswordPromptIsLeftAlone()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;
        f.peers.passwords.enqueue("s3cret");
        QPointer<FileBrowserDialog> closing = f.open(repo);
        f.peers.whileAsked = [&] { f.closeAllWindowsAndWait(closing); };
        QTRY_VERIFY(!closing);
        QCOMPARE(f.peers.asked, 1);
        QVERIFY(f.peers.passwords.isEmpty());
        QVERIFY(DataManager::isRepoPasswordSet(id));

        FileBrowserDialog *again = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(again, "/"));
        QCOMPARE(f.peers.asked, 1);
    }
};

ZELVORA_TEST_MAIN(TestFbWindow)
#include "tst_fb_window.moc"
