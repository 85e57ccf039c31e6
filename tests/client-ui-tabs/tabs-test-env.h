#pragma once
// What the tests of the panel's list tabs share: the stand-in server with a
// logged-in user, the applet over temporary directories with the style
// sheets loaded, the current account made with chosen server information,
// and stand-ins of the library service's hooks that record what would be
// opened.
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

#include "api-test-env.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"
#include "tests/support/build-paths.h"
#include "tests/support/text-contrast.h"

// Records the folders, items and pages the library service would open.
class RecordingHooks : public CloudDialogs, public CloudFiles, public DesktopOpener
{
public:
    RecordingHooks()
    {
        ServiceHooks &hooks = serviceHooks();
        hooks.cloudDialogs = this;
        hooks.cloudFiles = this;
        hooks.desktop = this;
    }
    ~RecordingHooks() override { resetServiceHooks(); }

    QStringList browsed;  // folders opened in the cloud file browser
    QStringList listed;   // folders listed to open an item of a library not synced here
    QList<QUrl> pages;    // web pages
    QStringList opened;   // local items

    void openFolder(const Account &, const ServerRepo &repo, const QString &path) override
    {
        browsed << repo.id + QLatin1Char(':') + path;
    }
    bool askLibraryPassword(const ServerRepo &, QWidget *) override { return false; }
    QList<CachedFileRow> cachedFiles() override { return {}; }
    void removeCachedFile(const CachedFileRow &) override {}
    QString cacheFilePath(const QString &, const QString &) override { return QString(); }
    QString usableCachedFile(const QString &, const QString &, const QString &) override { return QString(); }
    void listFolder(const Account &, const QString &repoId, const QString &folder, QObject *, ListDone) override
    {
        listed << repoId + QLatin1Char(':') + folder;
    }
    bool downloadRunning(const QString &, const QString &) override { return false; }
    DownloadOutcome downloadWithProgress(const Account &, const ServerRepo &, const QString &, QWidget *) override
    {
        return {};
    }
    bool openUrl(const QUrl &url) override
    {
        pages << url;
        return true;
    }
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    bool showInFileManager(const QString &path) override
    {
        opened << path;
        return true;
    }
};

class TabsTestEnv
{
public:
    TabsTestEnv() : server(), applet(env)
    {
        applet.applet->loadQss();
        token = server.login();
    }

    // Makes an account of the user current with this server information;
    // the server's own answer is kept away so that it stays.
    Account useServer(bool pro, const char *version, const QString &user = QString::fromLatin1(kUser),
                      const QString &userToken = QString())
    {
        server.addFault({{"path", "/api2/server-info/"}, {"status", 500}});
        Account account(server.url, user, userToken.isEmpty() ? token : userToken);
        account.serverInfo.proEdition = pro;
        account.serverInfo.fileSearch = pro;
        account.serverInfo.parseVersionFromString(QString::fromLatin1(version));
        applet.accounts()->setCurrentAccount(account);
        return applet.accounts()->currentAccount();
    }

    void logout()
    {
        while (applet.accounts()->hasAccount())
            applet.accounts()->removeAccount(applet.accounts()->currentAccount());
    }

    // The library service's list, as the libraries tab would have fetched it.
    void listLibraries(const QStringList &ids, bool encrypted = false)
    {
        std::vector<ServerRepo> repos;
        for (const QString &id : ids) {
            ServerRepo repo;
            repo.id = id;
            repo.name = QStringLiteral("Library ") + id.left(4);
            repo.encrypted = encrypted;
            repo.type = QStringLiteral("repo");
            repos.push_back(repo);
        }
        RepoService::instance()->setServerRepos(repos);
    }

    // 0 light, 1 dark; reloads the style sheets.
    void setTheme(int theme)
    {
        if (applet.applet->darkTheme() != theme)
            applet.applet->toggleTheme();
    }

    ApiTestEnv env;
    TestServer server;
    TestApplet applet;
    QString token;
};

// Saves a picture of the widget under the build's ui-shots folder, named
// for the theme; false when the picture is blank or a text on it does not
// read (named in a warning).
inline bool saveShot(QWidget *widget, const QString &name, bool dark)
{
    if (!widget->isVisible())
        widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    QTest::qWait(50);
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    QDir().mkpath(QString::fromUtf8(zelvora_test_shots_dir()));
    const QString file = QDir(QString::fromUtf8(zelvora_test_shots_dir())).filePath(name + (dark ? "-dark.png" : "-light.png"));
    const QStringList unreadable = text_contrast::unreadableTexts(widget);
    if (!unreadable.isEmpty())
        qWarning("%s: %s", qPrintable(name), qPrintable(unreadable.join(QStringLiteral("; "))));
    return colours.size() > 3 && image.save(file) && unreadable.isEmpty();
}
