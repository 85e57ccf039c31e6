// The wizard's folder look-ups (which local library a folder is, the
// organisation's folder rule, the folders that may not be synced), the
// wording of the daemon's refusal of a task, and the rules that end the
// default library's progress poll.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "client/api/account.h"
#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"
#include "client/ui/library-setup/local-libraries.h"
#include "client/ui/wizard/default-library-watch.h"
#include "client/ui/wizard/picture-label.h"
#include "client/ui/wizard/wizard-folders.h"
#include "tests/support/qt-test-main.h"

// These tests need no daemon, server or window. The folder rules run on real temporary directories
// with real links, and the progress rules on task lists made by hand. Most are table-driven: a
// _data slot lists the cases, and the slot of the same name runs once for each row.
class TestWizardLogic : public QObject
{
    Q_OBJECT
private slots:
    // base/            the worktree folder of the organisation's rule
    //   lib/           a local library's worktree
    //   lib-link ->    lib
    //   .hidden/
    //   out-link ->    ../outside
    // base2/, outside/
    void folderLookup_data()
    {
        // The path is relative to the row's temporary root. "inside" tells whether the
        // organisation's rule lets the folder through, and "library" is the name the look-up must
        // find, "" for none.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("library");
        QTest::newRow("the folder itself") << "base" << true << "";
        QTest::newRow("library worktree") << "base/lib" << true << "Lib";
        QTest::newRow("trailing slash") << "base/lib/" << true << "Lib";
        // The link is followed before comparing, so it is recognised as the library's own
        // worktree.
        QTest::newRow("link to the library") << "base/lib-link" << true << "Lib";
        // Only the worktree itself is the library; a folder below it is not reported as one,
        // though it still satisfies the rule.
        QTest::newRow("below the library") << "base/lib/sub" << true << "";
        QTest::newRow("dot folder") << "base/.hidden" << true << "";
        // By its spelling this lies in base, but its target is outside. The rule goes by where the
        // folder really is.
        QTest::newRow("link pointing out") << "base/out-link" << false << "";
        QTest::newRow("below a link pointing out") << "base/out-link/x" << false << "";
        // The text starts with "base/" yet the path ends up in the sibling folder, so a check of
        // the bare text would let it through.
        QTest::newRow("climbs out") << "base/../outside" << false << "";
        // "base2" begins with the letters of "base", so the comparison must stop at a path
        // separator and not just match a prefix.
        QTest::newRow("name sharing the prefix") << "base2" << false << "";
        QTest::newRow("outside") << "outside" << false << "";
    }
    void folderLookup()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QFETCH(QString, library);
        QTemporaryDir root;
        for (const char *dir : {"base/lib/sub", "base/.hidden", "base2", "outside/x"})
            QVERIFY(QDir().mkpath(root.filePath(dir)));
        QVERIFY(QFile::link(root.filePath("base/lib"), root.filePath("base/lib-link")));
        QVERIFY(QFile::link(root.filePath("outside"), root.filePath("base/out-link")));
        LocalRepo lib;
        lib.id = "L";
        lib.name = "Lib";
        lib.worktree = root.filePath("base/lib");
        // A library whose worktree doesn't exist on disk. It comes first in the list, so the
        // look-up has to get past it to reach the real one.
        LocalRepo gone;
        gone.id = "G";
        gone.name = "Gone";
        gone.worktree = root.filePath("gone");

        // The preset value shows that a look-up without a match leaves the caller's string alone,
        // instead of clearing it.
        QString name = "unchanged";
        const bool found = findLocalRepoIn({gone, lib}, root.filePath(path), &name);
        QCOMPARE(found, !library.isEmpty());
        QCOMPARE(name, library.isEmpty() ? QString("unchanged") : library);

        // The flag comes with the server's information on the account. With it set, folders
        // outside the third argument are refused; an empty answer means the folder is allowed.
        Account restricted;
        restricted.serverInfo.disableSyncWithAnyFolder = true;
        const QString refusal = folderPolicyRefusal(restricted, root.filePath(path), root.filePath("base"));
        QCOMPARE(refusal.isEmpty(), inside);
        if (!inside)
            QVERIFY(refusal.contains("Zelvora"));
        // Without the rule every folder is allowed.
        QCOMPARE(folderPolicyRefusal(Account(), root.filePath(path), root.filePath("base")), QString());
    }

    // No answer from the daemon is said as such, never as an empty reason;
    // an error the client has no words for is shown as the daemon gave it.
    void cloneTaskErrors()
    {
        QCOMPARE(cloneTaskErrorText("Worktree conflicts existing repo", "/home/u/Docs"),
                 QString("The path \"/home/u/Docs\" conflicts with an existing library"));
        QCOMPARE(cloneTaskErrorText(QString(), "/home/u/Docs"), QString("The sync service is not available"));
        // The text has no translation here, so it comes back word for word and without the path.
        QCOMPARE(cloneTaskErrorText("Disk full", "/home/u/Docs"), QString("Disk full"));
    }

    // Folders that would drag in too much or the client's own files are refused: the root, the
    // home, a mount point, the configuration and data folders, what lies in the data folder, and a
    // folder that contains them.
    void refusedSyncFolders()
    {
        QTemporaryDir root;
        const QString data = root.filePath("data");
        const QString config = root.filePath("conf");
        QVERIFY(QDir().mkpath(data + "/sub") && QDir().mkpath(config) && QDir().mkpath(root.filePath("docs")));
        // A link to the home must be refused like the home itself, which fails if only the
        // spelling is compared.
        QVERIFY(QFile::link(QDir::homePath(), root.filePath("home-link")));
        const auto refused = [&](const QString &path) { return !refusedSyncFolderReason(path, config, data).isEmpty(); };
        QVERIFY(refused("/"));
        QVERIFY(refused(QDir::homePath()));
        QVERIFY(refused(root.filePath("home-link")));
        QVERIFY(refused(data + "/sub"));
        QVERIFY(refused(config));
        QVERIFY(refused(root.path())); // holds both
        QVERIFY(!refused(root.filePath("docs")));
        // A mounted file system's top; /proc is one wherever these tests run.
        QVERIFY(isMountPoint("/proc"));
        QVERIFY(refusedSyncFolderReason("/proc", config, data).contains("mounted"));
        QVERIFY(!isMountPoint(root.filePath("docs")));
        // A path that doesn't exist is answered with no, not taken for a mount.
        QVERIFY(!isMountPoint(root.filePath("missing")));
    }

    // Each poll is a comma-separated list of the tasks the daemon lists:
    // "state" for the default library's task, "other:state" for another
    // library's, "-" for none, "x" when the list could not be read.
    void progressPoll_data()
    {
        // A "|" separates one poll from the next, so "fetch|error" is two polls with one task
        // each, while "error,done" is a single poll with two tasks.
        QTest::addColumn<QString>("polls");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("text");
        QTest::newRow("done") << "init|fetch|checkout|done" << int(DefaultLibraryWatch::Done) << "";
        QTest::newRow("error") << "fetch|error" << int(DefaultLibraryWatch::Failed) << "Error when downloading";
        QTest::newRow("canceled") << "fetch|canceling|canceled" << int(DefaultLibraryWatch::Failed) << "canceled";
        QTest::newRow("last task counts") << "error,done" << int(DefaultLibraryWatch::Done) << "";
        // Three polls in a row without a task of the default library reach the bound. The finished
        // task in the middle belongs to another library and doesn't count as a sighting.
        QTest::newRow("task never seen") << "-|other:done|-" << int(DefaultLibraryWatch::Failed) << "not started";
        QTest::newRow("daemon silent") << "x|x|x" << int(DefaultLibraryWatch::Failed) << "does not answer";
        // Two misses, a sighting, then two more misses: four in total but never three in a row, so
        // the count must start again whenever the task is seen.
        QTest::newRow("gaps shorter than the bound") << "-|-|fetch|-|-|done" << int(DefaultLibraryWatch::Done) << "";
        // Four polls exceed the bound of three, but a task that is seen running is no miss, so the
        // watch keeps waiting.
        QTest::newRow("still running") << "fetch|fetch|fetch|fetch" << int(DefaultLibraryWatch::Waiting) << "";
        QTest::newRow("verdict stays") << "done|error" << int(DefaultLibraryWatch::Done) << "";
    }
    void progressPoll()
    {
        QFETCH(QString, polls);
        QFETCH(int, verdict);
        QFETCH(QString, text);
        // The watch looks for library "R" and gives up after three misses in a row; the rows are
        // written for that number.
        DefaultLibraryWatch watch("R", 3);
        for (const QString &poll : polls.split('|')) {
            QList<CloneTask> tasks;
            for (const QString &entry : poll.split(',')) {
                // Both marks leave the task list empty. They differ only in the first argument of
                // poll() below, which tells an empty list from one that couldn't be read.
                if (entry == "-" || entry == "x")
                    continue;
                CloneTask task;
                // "other:done" gives the library "other" and the state "done". A bare "fetch" has
                // no colon, so the library is "R" and the last section is the whole word.
                task.repoId = entry.contains(':') ? entry.section(':', 0, 0) : QString("R");
                task.state = entry.section(':', -1);
                // Set on every task whatever its state, so the check at the end can tell that the
                // daemon's reason reaches the user when a task fails.
                task.errorStr = "disk full";
                tasks << task;
            }
            watch.poll(poll != "x", tasks);
        }
        QCOMPARE(int(watch.verdict()), verdict);
        // Rows with an empty text pass this check whatever is said, since a string contains the
        // empty one; for them the verdict alone counts.
        QVERIFY2(watch.failureText().contains(text), qPrintable(watch.failureText()));
        // "done|error" also ends with "error", but its verdict is Done, so the verdict has to be
        // asked first.
        if (verdict == DefaultLibraryWatch::Failed && polls.endsWith("error"))
            QVERIFY(watch.failureText().contains("disk full"));
    }

    // Option 0 is upload, 1 download and 2 synchronise. A number outside these, here 7, falls back
    // to the upload picture but still follows the theme.
    void optionPictures_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("image");
        QTest::newRow("light upload") << 0 << 0 << "image-upload.png";
        QTest::newRow("light download") << 0 << 1 << "image-download.png";
        QTest::newRow("light sync") << 0 << 2 << "image-sync.png";
        QTest::newRow("dark download") << 1 << 1 << "image-download-darktheme.png";
        QTest::newRow("dark unknown option") << 1 << 7 << "image-upload-darktheme.png";
    }
    void optionPictures()
    {
        QFETCH(int, theme);
        QFETCH(int, option);
        QFETCH(QString, image);
        QCOMPARE(PictureLabel::pictureStyleSheet(theme, option),
                 QString("image: url(:/images/gui/%1);").arg(image));
    }
};

ZELVORA_TEST_MAIN(TestWizardLogic)
#include "tst_wizard_logic.moc"
