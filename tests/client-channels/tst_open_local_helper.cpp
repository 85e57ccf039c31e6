// drovik://openfile links: a round trip through their text form, the links
// that are refused, and what a link opens (through a recording opener, never
// the real desktop): inside the library's folder only, programs shown rather
// than run, libraries that are not synced in the cloud browser.
#include <QFile>
#include <QTest>

#include "channel-test-env.h"
#include "client/services/open-local-helper.h"
#include "tests/support/qt-test-main.h"

namespace {

// Never given to the fake daemon, so a link to it takes the path for libraries that are not
// synced.
const QString kRemote = QStringLiteral("0b8a1f2e-9999-4000-8000-000000000009");

// Stands in for the desktop: it notes each call in a list owned by the test and reports success or
// failure as the two public flags say. The list must outlive the opener.
class RecordingOpener : public LocalOpener
{
public:
    explicit RecordingOpener(QStringList *events) : mEvents(events) {}
    bool openFile(const QString &path) override
    {
        *mEvents << "openFile(" + path + ")";
        return opens;
    }
    bool showInFileManager(const QString &path) override
    {
        *mEvents << "showInFileManager(" + path + ")";
        return shows;
    }
    bool opens = true;
    bool shows = true;

private:
    QStringList *mEvents;
};

QByteArray linkText(const QString &repoId, const QString &path)
{
    return OpenLocalHelper::generateLocalFileUrl(repoId, path).toEncoded();
}

// A failing QVERIFY returns from this helper only: the failure is recorded, but the caller runs
// on.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions extra = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The extra rights are added to those the file already has, so it stays readable.
    if (extra)
        QVERIFY(file.setPermissions(file.permissions() | extra));
}

class TestOpenLocalHelper : public QObject
{
    Q_OBJECT
private:
    ChannelTestEnv *env = nullptr;
    FakeDaemon *daemon = nullptr;
    RecordingParts parts;
    QStringList opened;
    // Not owned: the helper takes the opener over in initTestCase(), and this pointer is kept to
    // flip its flags later.
    RecordingOpener *opener = nullptr;
    QString worktree;

    // The opener's calls come first in the result and the recorded parts second, whatever order
    // they happened in. Both lists are emptied beforehand, so an empty result means that the link
    // caused nothing visible.
    QStringList openLink(const QByteArray &text)
    {
        opened.clear();
        parts.takeEvents();
        OpenLocalHelper::instance()->openLocalFile(QUrl::fromEncoded(text, QUrl::TolerantMode));
        return opened + parts.takeEvents();
    }

private slots:
    void initTestCase()
    {
        env = new ChannelTestEnv;
        worktree = env->path("libs/Docs");
        QVERIFY(QDir().mkpath(worktree + "/sub"));
        // Resolved only after mkpath, since canonicalFilePath() is empty for a path that does not
        // exist. The expected events hold resolved paths, which would differ if the temporary
        // directory lay behind a symbolic link.
        worktree = QFileInfo(worktree).canonicalFilePath();
        writeFile(worktree + "/a.txt", "text");
        writeFile(worktree + "/run.sh", "#!/bin/sh\necho hi\n", QFile::ExeOwner);
        // This file gets no execute permission, yet it must be treated as a program like run.sh.
        writeFile(worktree + "/launcher.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
        writeFile(env->path("outside.txt"), "secret");
        QVERIFY(QFile::link(env->path("outside.txt"), worktree + "/link-out"));
        QVERIFY(QFile::link(worktree + "/a.txt", worktree + "/link-in"));

        daemon = new FakeDaemon;
        daemon->setRepos({{kDocs, "Docs", worktree}});
        QVERIFY(daemon->start());
        parts.install();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        auto recording = std::make_unique<RecordingOpener>(&opened);
        opener = recording.get();
        OpenLocalHelper::instance()->setOpener(std::move(recording));
    }
    void cleanupTestCase()
    {
        delete daemon;
        resetChannelHooks();
        delete env;
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("spaces") << "/my notes/a b.txt";
        QTest::newRow("ampersand and equals") << "/x&y=z.txt";
        QTest::newRow("hash") << "/#1/f";
        QTest::newRow("non-ASCII") << "/Zürich/日本.txt";
        // Both characters have a meaning in encoded text: %41 must not come back as "A", nor the
        // plus as a space.
        QTest::newRow("plus and percent") << "/a+b%41.txt";
        QTest::newRow("folder") << "/folder/";
        QTest::newRow("empty") << "";
    }
    void roundTrip()
    {
        QFETCH(QString, path);
        const QByteArray text = linkText(kDocs, path);
        QVERIFY2(text.startsWith("drovik://openfile?repo_id=" + kDocs.toUtf8() + "&path="), text.constData());
        // An unescaped hash would start the fragment and cut the path short there.
        QVERIFY(!text.contains(' ') && !text.contains('#'));
        const auto link = OpenLocalHelper::parseLink(QUrl::fromEncoded(text, QUrl::TolerantMode));
        QVERIFY(link);
        QCOMPARE(link->repoId, kDocs);
        QCOMPARE(link->path, path);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("35-character id") << linkText(kDocs.left(35), "/a.txt");
        QTest::newRow("not an id") << linkText(QString(36, 'x'), "/a.txt");
        QTest::newRow("no id") << QByteArray("drovik://openfile?path=/a.txt");
        QTest::newRow("unknown command") << QByteArray("drovik://open?repo_id=" + kDocs.toUtf8() + "&path=/a.txt");
        QTest::newRow("other scheme") << QByteArray("https://openfile?repo_id=" + kDocs.toUtf8() + "&path=/a.txt");
        // From libs/Docs two steps up lead to the environment's root, where outside.txt does
        // exist. The link is thus refused for its path and not for a missing file.
        QTest::newRow("climbing out") << linkText(kDocs, "../../outside.txt");
        // The same target through an existing folder: from /sub three steps up pass Docs and libs
        // and end at the root. The %2F separators hide the climb until the path is decoded.
        QTest::newRow("climbing out, encoded")
            << QByteArray("drovik://openfile?repo_id=" + kDocs.toUtf8() + "&path=%2Fsub%2F..%2F..%2F..%2Foutside.txt");
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(openLink(text), QStringList());
        // openLink() drops the return value, so the link is tried a second time to check that the
        // refusal is also reported to the caller.
        QVERIFY(!OpenLocalHelper::instance()->openLocalFile(QUrl::fromEncoded(text, QUrl::TolerantMode)));
    }

    void opens_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("events");
        // Qt Test calls this after initTestCase(), so the worktree is already resolved here.
        const QString w = worktree;
        QTest::newRow("file") << linkText(kDocs, "/a.txt") << QStringList{"openFile(" + w + "/a.txt)"};
        QTest::newRow("with an email item")
            << QByteArray(linkText(kDocs, "/a.txt") + "&email=me%40example.org") << QStringList{"openFile(" + w + "/a.txt)"};
        // The trailing slash of the link is not part of the path that is opened.
        QTest::newRow("folder") << linkText(kDocs, "/sub/") << QStringList{"openFile(" + w + "/sub)"};
        QTest::newRow("library root") << linkText(kDocs, "") << QStringList{"openFile(" + w + ")"};
        // The opener gets the target of the symbolic link, not the name in the link text.
        QTest::newRow("link inside") << linkText(kDocs, "/link-in") << QStringList{"openFile(" + w + "/a.txt)"};
        QTest::newRow("program") << linkText(kDocs, "/run.sh") << QStringList{"showInFileManager(" + w + "/run.sh)"};
        QTest::newRow("launcher")
            << linkText(kDocs, "/launcher.desktop") << QStringList{"showInFileManager(" + w + "/launcher.desktop)"};
        // Unlike a path that climbs with "..", which is refused without a word, a symbolic link
        // leading outside is explained to the user.
        QTest::newRow("link leading out")
            << linkText(kDocs, "/link-out")
            << QStringList{"warning(The link to \"/link-out\" leads outside the library's folder and was not opened.)"};
        QTest::newRow("missing file")
            << linkText(kDocs, "/gone.txt") << QStringList{"warning(File \"gone.txt\" doesn't exist in \"" + w + "\")"};
        QTest::newRow("library not synced") << linkText(kRemote, "/r.txt")
                                            << QStringList{"openCloudItem(" + kRemote.left(4) + ",/r.txt)"};
    }
    void opens()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, events);
        QCOMPARE(openLink(text), events);
    }

    void noApplicationFallsBackToTheFileManager()
    {
        opener->opens = false;
        QCOMPARE(openLink(linkText(kDocs, "/a.txt")),
                 (QStringList{"openFile(" + worktree + "/a.txt)", "showInFileManager(" + worktree + "/a.txt)"}));
        opener->shows = false;
        const QStringList events = openLink(linkText(kDocs, "/a.txt"));
        // Reset before the checks, so that a failure in them does not leave a failing opener to
        // the next test.
        opener->opens = opener->shows = true;
        // One failed opening, one failed showing in the file manager and the warning.
        QCOMPARE(events.size(), 3);
        QVERIFY2(events.last().startsWith("warning(")
                     && events.last().endsWith("couldn't find an application to open file a.txt)"),
                 qPrintable(events.last()));
    }

    void aPendingLinkOpensOnce()
    {
        OpenLocalHelper *helper = OpenLocalHelper::instance();
        helper->setPendingUrl(linkText(kDocs, "/a.txt"));
        opened.clear();
        // The first check uses the link up, so the second finds nothing and only one event is
        // recorded.
        helper->checkPendingOpenLocalRequest();
        helper->checkPendingOpenLocalRequest();
        QCOMPARE(opened, QStringList{"openFile(" + worktree + "/a.txt)"});
    }
};

} // namespace

ZELVORA_TEST_MAIN(TestOpenLocalHelper)
#include "tst_open_local_helper.moc"
