// Search tab benchmark. Starts testserver/ on 127.0.0.1 with 1,000
// libraries, every tenth holding one file whose name matches, and searches
// as on a server without the search service (one request per library, at
// most SearchTab::kMaxLibrarySearches in flight). It measures on the GUI
// thread, from the start of the search: when the results page shows, when
// the first hit row appears and when the last reply is in; the longest gap
// between ticks of a 5 ms timer meanwhile (the longest the GUI thread was
// busy at a stretch); and the slowest of 20 keystrokes into the search
// field. Usage: search-bench (offscreen; prints one line per figure).
#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <cstdio>

#include "api-test-env.h"
#include "client/services/repo-service.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/search/search-tab.h"
#include "client/widgets/search-bar.h"

namespace {

constexpr int kLibraries = 1000;
constexpr int kHitEvery = 10;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZELVORA_TESTSERVER"))
        qputenv("ZELVORA_TESTSERVER", ZELVORA_SOURCE_DIR "/testserver/zelvora-testserver");
    QApplication app(argc, argv);
    ApiTestEnv env;
    TestServer server;
    TestApplet applet(env);
    const QString token = server.login();

    const QString folder = env.path("seed");
    QDir().mkpath(folder);
    QFile file(folder + "/report-bench.txt");
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("x");
    file.close();
    std::vector<ServerRepo> repos;
    QElapsedTimer setup;
    setup.start();
    for (int i = 0; i < kLibraries; ++i) {
        ServerRepo repo;
        repo.id = server.newLibrary(QString("lib%1").arg(i));
        repo.name = QString("lib%1").arg(i);
        if (i % kHitEvery == 0)
            server.admin("POST", "libraries/" + repo.id + "/seed", {{"folder", folder}});
        repos.push_back(repo);
    }
    std::printf("setup: %d libraries in %.1f s\n", kLibraries, setup.elapsed() / 1000.0);
    RepoService::instance()->setServerRepos(repos);
    Account account(server.url, kUser, token);
    account.serverInfo.parseVersionFromString("11.0.0");
    server.addFault({{"path", "/api2/server-info/"}, {"status", 500}});
    applet.accounts()->setCurrentAccount(account);

    SearchTab tab(applet.accounts());
    tab.resize(420, 640);
    tab.show();
    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0, pageShown = -1, firstHit = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
        if (pageShown < 0 && tab.stack()->currentIndex() == SearchTab::PageResults)
            pageShown = now;
        if (firstHit < 0 && tab.model()->rowCount() > 1)
            firstHit = now;
    });
    tab.searchBar()->setText("report");
    clock.start();
    ticker.start(5);
    tab.refresh();
    waitFor([&] { return server.requestsTo("/api2/search/").size() == kLibraries && tab.requestsInFlight() == 0; },
            300000);
    const qint64 done = clock.elapsed();
    ticker.stop();
    std::printf("results page shown: %lld ms\n", static_cast<long long>(pageShown));
    std::printf("first hit shown: %lld ms\n", static_cast<long long>(firstHit));
    std::printf("all %d replies in: %lld ms (%d hits)\n", kLibraries, static_cast<long long>(done),
                tab.model()->rowCount() - 1);
    std::printf("longest GUI stall during the search: %lld ms\n", static_cast<long long>(longestGap));

    qint64 slowestKey = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer key;
        key.start();
        tab.searchBar()->setText(tab.searchBar()->text() + QChar('a' + i % 26));
        slowestKey = qMax(slowestKey, key.nsecsElapsed());
    }
    std::printf("slowest keystroke: %.3f ms\n", slowestKey / 1e6);
    return 0;
}
