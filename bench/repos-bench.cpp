// Libraries tab benchmark. Drives the tab (ReposTab: tree model, sort and
// filter proxy, view and row painting) over a fake daemon that spends a
// fixed time per call (2 ms by default, busy-waiting like a blocking RPC),
// for 1,000 and 5,000 libraries of which every fifth is synced here. The
// tab reads the daemon on its reading thread; this measures the GUI
// thread as a user feels it: the longest gap between two turns of a 1 ms
// timer (a frozen window), as wall time and as the GUI thread's own
// processor time (the wall time on a shared machine includes waits for a
// core), while
// 1. the first build: from the server's list handed to the tab until every
//    reply has landed (the list with the read-only marks of the synced
//    libraries, then the rows on screen), and its wall time;
// 2. a second build from the same list (the list refreshes while the tab
//    is open);
// 3. ten refresh passes such as the tab's timer runs once a second (clone
//    tasks and the rows on screen; the timer is stopped, the bench asks for
//    each), each until its reply has landed; the longest stall of any;
// and counts the daemon calls of a pass and those made on the GUI thread
// (which should be none).
// Usage: repos-bench [delay-usec] (offscreen; prints a table).
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>

#include "bench/gui-stall-watch.h"
#include "client/ui/repos/repo-state-source.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/window-services.h"

namespace {

// Read from the tab's reading thread; its libraries never change.
class SlowDaemon : public RepoStateSource
{
public:
    SlowDaemon(int delayUsec, int count) : mDelayUsec(delayUsec), mCount(count) {}
    std::atomic<int> calls{0};
    std::atomic<int> guiCalls{0};

    Lookup getRepo(const QString &id, LocalRepo *repo) override
    {
        spend();
        if (id.mid(1).toInt() % 5 != 0)
            return Missing;
        fill(id, repo);
        return Found;
    }
    bool listRepos(QHash<QString, LocalRepo> *repos) override
    {
        spend();
        repos->clear();
        for (int i = 0; i < mCount; i += 5) {
            LocalRepo repo;
            fill(QStringLiteral("r%1").arg(i), &repo);
            repos->insert(repo.id, repo);
        }
        return true;
    }
    bool getCloneTasks(QList<CloneTask> *tasks) override
    {
        spend();
        tasks->clear();
        return true;
    }
    int getRepoProperty(const QString &, const QString &, QString *value) override
    {
        spend();
        *value = "false";
        return 0;
    }
    int setRepoProperty(const QString &, const QString &, const QString &) override
    {
        spend();
        return 0;
    }

private:
    static void fill(const QString &id, LocalRepo *repo)
    {
        repo->id = id;
        repo->name = id;
        repo->worktree = "/tmp/" + id;
        repo->syncState = LocalRepo::SYNC_STATE_DONE;
    }
    void spend()
    {
        calls++;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            guiCalls++;
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(mDelayUsec) * 1000) {
        }
    }
    int mDelayUsec;
    int mCount;
};

std::vector<ServerRepo> serverList(int count)
{
    std::vector<ServerRepo> repos;
    for (int i = 0; i < count; i++) {
        ServerRepo repo;
        repo.id = QStringLiteral("r%1").arg(i);
        repo.name = QStringLiteral("Library %1").arg(i);
        repo.mtime = 1700000000 + i;
        repo.type = "repo";
        repo.permission = i % 7 == 0 ? "r" : "rw";
        repos.push_back(repo);
    }
    return repos;
}

// The longest stretches without a turn of the event loop, in ms: as wall
// time (what a user sees; on a shared machine it includes the time the
// thread waited for a core) and as the GUI thread's own processor time.
struct Stall {
    double wall = 0;
    double cpu = 0;
    void add(const Stall &other)
    {
        wall = qMax(wall, other.wall);
        cpu = qMax(cpu, other.cpu);
    }
};

// Runs start(), then the event loop until done() holds, with a 1 ms timer
// that measures the gaps between its turns. Answers the wall time (ms).
double runUntil(const std::function<void()> &start, const std::function<bool()> &done, Stall *stall)
{
    GuiStallWatch watch;
    start();
    while (!done() && watch.elapsedMs() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    stall->wall = watch.wallMs();
    stall->cpu = watch.cpuMs();
    return watch.elapsedMsExact();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int delayUsec = argc > 1 ? atoi(argv[1]) : 2000;
    std::printf("stalls in ms: wall time / GUI thread's processor time\n");
    std::printf("%-6s %-6s %9s %13s %13s %13s %10s %9s\n", "delay", "libs", "build ms", "build stall",
                "again stall", "pass stall", "calls/pass", "GUI calls");
    for (int count : {1000, 5000}) {
        SlowDaemon daemon(delayUsec, count);
        const WindowServices none;
        ReposTab tab(none, nullptr, nullptr, &daemon);
        tab.resize(420, 760);
        tab.show();
        app.processEvents();
        RepoTreeModel *model = tab.model();
        model->setRefreshIntervalForTests(0); // the passes measured are the bench's own
        const auto settled = [model] { return !model->isReading(); };
        const std::vector<ServerRepo> list = serverList(count);

        Stall buildStall, againStall, passStall;
        const double build = runUntil([&] { tab.refreshRepos(list); }, settled, &buildStall);
        runUntil([&] { tab.refreshRepos(list); }, settled, &againStall);
        int passCalls = 0;
        for (int i = 0; i < 10; i++) {
            Stall stall;
            const int before = daemon.calls;
            runUntil([&] { model->refreshLocalRepos(); }, settled, &stall);
            passStall.add(stall);
            passCalls = daemon.calls - before;
        }
        const auto pair = [](const Stall &s) {
            return QString("%1 / %2").arg(s.wall, 0, 'f', 1).arg(s.cpu, 0, 'f', 1);
        };
        std::printf("%-6.1f %-6d %9.1f %13s %13s %13s %10d %9d\n", delayUsec / 1000.0, count, build,
                    qPrintable(pair(buildStall)), qPrintable(pair(againStall)), qPrintable(pair(passStall)),
                    passCalls, int(daemon.guiCalls));
    }
    return 0;
}
