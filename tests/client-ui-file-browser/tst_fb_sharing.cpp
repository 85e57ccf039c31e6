// The browser's sharing without a window: which item each share dialog is
// opened on for files, folders and libraries, in a folder and in the
// library list (a table), and the library made of a folder handed to the
// wizard's page, whose confirmation leads to the closing page.
#include <QTest>
#include <utility>

#include "browser-test-env.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/ui/file-browser/browser-sharing.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

// The share dialogs, written down as "<dialog> <library>:<path> dir|file".
class RecordedShareDialogs : public ShareDialogs, public PrivateShareDialogs
{
public:
    // Puts this object into both global hooks and keeps what was there. It must exist before the
    // first sharing call and outlive the last one, since the hooks hold plain pointers to it.
    RecordedShareDialogs()
        : mShare(std::exchange(channelHooks().shareDialogs, this)),
          mPrivate(std::exchange(channelHooks().privateShareDialogs, this))
    {
    }
    // Hands the hooks back to the earlier holders. Nested recorders must therefore be destroyed in
    // reverse order of creation.
    ~RecordedShareDialogs() override
    {
        channelHooks().shareDialogs = mShare;
        channelHooks().privateShareDialogs = mPrivate;
    }
    void openShareDialog(const Account &, const ShellItem &item) override { add("share", item); }
    void showShareLink(const Account &, const ShellItem &item, bool internal) override
    {
        add(internal ? "internal-link" : "link", item);
    }
    void showUploadLink(const Account &, const ShellItem &item) override { add("upload-link", item); }
    // The library name goes into the dialog part of the line, for example "group@Docs
    // R:/docs/a.txt dir".
    void openPrivateShare(const Account &, const ShellItem &item, const QString &repoName, bool toGroup) override
    {
        add(QString(toGroup ? "group" : "user") + "@" + repoName, item);
    }

    QStringList lines;

private:
    void add(const QString &dialog, const ShellItem &item)
    {
        // The path is written exactly as received, so a trailing slash shows up in the line and
        // counts in the comparison.
        lines << dialog + " " + item.repoId + ":" + item.pathInRepo + (item.isDir ? " dir" : " file");
    }
    ShareDialogs *mShare;
    PrivateShareDialogs *mPrivate;
};

class TestFbSharing : public QObject
{
    Q_OBJECT

private slots:
    void eachDialogGetsItsItem_data()
    {
        QTest::addColumn<bool>("libraryList");
        QTest::addColumn<QString>("kind"); // file, folder, library
        QTest::addColumn<QStringList>("lines");
        // Lines stand in the order of the calls in the test. Private shares carry the dir mark
        // even for a file, so only the other dialogs tell the two kinds apart.
        QTest::newRow("file") << false << "file"
                              << QStringList{"share R:/docs/a.txt file", "user@Docs R:/docs/a.txt dir",
                                             "group@Docs R:/docs/a.txt dir", "internal-link R:/docs/a.txt file",
                                             "upload-link R:/docs/a.txt file"};
        // For a folder the two link dialogs get a path with a trailing slash, while the share
        // dialogs get it without one.
        QTest::newRow("folder") << false << "folder"
                                << QStringList{"share R:/docs/a.txt dir", "user@Docs R:/docs/a.txt dir",
                                               "group@Docs R:/docs/a.txt dir", "internal-link R:/docs/a.txt/ dir",
                                               "upload-link R:/docs/a.txt/ dir"};
        // A library of the list is shared whole; it offers no other dialog.
        QTest::newRow("library") << true << "library" << QStringList{"share L:/ dir", "internal-link L:/ dir"};
    }
    void eachDialogGetsItsItem()
    {
        QFETCH(bool, libraryList);
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        BrowserFixture f;
        RecordedShareDialogs dialogs;
        RecordingPrompts prompts;
        // In the library list there is no current library, so the place gets an empty record and
        // the root path. The id L expected by the library row can then come only from the entry
        // itself.
        ServerRepo repo = f.repoRecord("R", "Docs");
        if (libraryList)
            repo = ServerRepo();
        FileBrowserController place(*f.dm(), prompts, {f.account, repo, libraryList ? "/" : "/docs", libraryList},
                                    nullptr);
        BrowserSharing sharing(place, {}, nullptr);
        // File and folder share one name, so their expected lines differ only through the kind of
        // entry. A library starts as a folder entry and is then given its own record and the REPO
        // type.
        DrovDirent dirent = kind == "file" ? DrovDirent::file("a.txt", 1) : DrovDirent::dir("a.txt");
        if (kind == "library") {
            dirent.repo = f.repoRecord("L", "a.txt");
            dirent.type = DrovDirent::REPO;
        }
        sharing.share(dirent);
        if (!libraryList) {
            sharing.shareToUserOrGroup(dirent, false);
            sharing.shareToUserOrGroup(dirent, true);
        }
        sharing.showInternalLink(dirent);
        if (!libraryList)
            sharing.showUploadLink(dirent);
        // The whole list is compared, so a missing, additional or reordered dialog call fails the
        // row.
        QCOMPARE(dialogs.lines, lines);
    }

    // Not synced here: the wizard's page, for a new folder or an existing
    // one.
    void aSubLibraryGoesToTheWizard()
    {
        BrowserFixture f;
        RecordingPrompts prompts;
        FileBrowserController place(*f.dm(), prompts, {f.account, f.repoRecord("R", "Docs"), "/", false}, nullptr);
        BrowserSharing sharing(place, {}, nullptr);
        sharing.syncSubLibrary(f.repoRecord("S1", "docs"), false);
        sharing.syncSubLibrary(f.repoRecord("S2", "more"), true);
        // Both requests must arrive in order with their flags unchanged, and the closing page must
        // not appear until the wizard's page is confirmed. One confirmation shows it once,
        // although two requests were made.
        QCOMPARE(f.peers.syncs, (QList<QPair<QString, bool>>{{"S1", false}, {"S2", true}}));
        QCOMPARE(f.peers.doneShown, 0);
        f.peers.confirm();
        QCOMPARE(f.peers.doneShown, 1);
    }
};

ZELVORA_TEST_MAIN(TestFbSharing)
#include "tst_fb_sharing.moc"
