// The real program on a real X server (Xvfb) with the real daemon and the
// stand-in server: after a keyboard login, a drovik:// link to a file of a
// library that is not synced here opens the cloud file browser on the
// file's folder and opens the file from the local file cache; the copy is
// changed on disk and the server receives it as a new version. Pictures
// of the screen with the browser go to ui-shots/file-browser/.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

#include "tests/support/real-run.h"

namespace {

// The cached copy of the library file, once it exists.
QString cachedCopy(const QString &root, const QString &repoId, const QString &name)
{
    QDirIterator it(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains("/file-cache/" + repoId + "/"))
            return path;
    }
    return QString();
}

} // namespace

class TestFbRealRun : public QObject
{
    Q_OBJECT

    QString shots = qEnvironmentVariable("FB_SHOTS_DIR", QDir::temp().filePath("fb-shots"));

    void screenshot(const QString &name) { QVERIFY(saveScreen(shots, name)); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QVERIFY(QDir().mkpath(shots));
    }

    void aLinkedFileOpensFromTheCacheAndItsEditIsUploaded()
    {
        RealRun run;
        CoreTestEnv &env = run.env;
        TestServer &server = run.server;
        QVERIFY(server.url.isValid());

        QVERIFY(QDir().mkpath(env.path("seed") + "/docs"));
        const QString repoId = run.seededLibrary("Notes", {{"notes.txt", "first version\n"}});
        QVERIFY(!repoId.isEmpty());

        std::unique_ptr<QProcess> applet;
        QVERIFY(run.startApplet(applet));
        QVERIFY(typeLogin());
        // The library list reaches the applet after the login.
        QVERIFY(QTest::qWaitFor([&] { return !server.requestsTo("/api2/repos/").isEmpty(); }, kAppletStepMsec));

        const QString link = QStringLiteral("drovik://openfile?repo_id=%1&path=/notes.txt").arg(repoId);
        QString copy;
        // The library list may still be on its way: the link is sent again
        // until the copy appears.
        for (int attempt = 0; attempt < 10 && copy.isEmpty(); ++attempt) {
            std::unique_ptr<QProcess> second(env.applet({link}));
            QVERIFY(second->waitForFinished(20000));
            for (int i = 0; i < 50 && copy.isEmpty(); ++i) {
                QTest::qWait(100);
                copy = cachedCopy(env.path("xdg_cache_home"), repoId, "notes.txt");
            }
        }
        QVERIFY(!copy.isEmpty());
        QCOMPARE(readFile(copy), QByteArray("first version\n"));
        // Nothing here opens text files: the browser says so; the box goes.
        QTest::qWait(1000);
        screenshot("real-run-browser-light.png");
        xdotool({"key", "Return"});

        server.clearRequests();
        // The copy is watched once its download has been recorded, which
        // nothing outside the program can see.
        QTest::qWait(1500);
        {
            QFile edited(copy);
            QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
            edited.write("second version, edited here\n");
        }
        const QString token = server.login();
        const auto serverHasEdit = [&] {
            QUrl url = server.url.resolved(QUrl("/api2/repos/" + repoId + "/dir/"));
            url.setQuery("p=/");
            const QJsonArray listing =
                QJsonDocument::fromJson(server.call("GET", url, {}, {{"Authorization", ("Token " + token).toUtf8()}}))
                    .array();
            for (const QJsonValue &entry : listing)
                if (entry["name"].toString() == "notes.txt")
                    return entry["size"].toInt() == 28;
            return false;
        };
        QVERIFY(QTest::qWaitFor(serverHasEdit, kAppletStepMsec));
        screenshot("real-run-browser-after-upload-light.png");

        applet->terminate();
        QVERIFY(applet->waitForFinished(20000));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFbRealRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fb_real_run.moc"
