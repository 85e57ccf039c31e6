// Libraries tab benchmark. Builds the library tree (model, proxy, view and
// row painting, as the tab does) over a fake daemon that spends a fixed time
// per call (0.2 ms and 2 ms, busy-waiting like a blocking RPC), for 100,
// 1,000 and 5,000 libraries of which every fifth is synced here. For each
// it measures on the GUI thread: one rebuild from a server list, one refresh
// pass (daemon reads of the rows on screen), one re-sort, one paint of
// the visible rows (a grab of the viewport), and counts the daemon calls
// made by the pass and by sorting and painting (which should be none).
// Usage: repos-bench (offscreen; prints a table).
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "client/core/applet.h"
#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-state-source.h"
#include "client/ui/repos/repo-tree-view.h"

namespace {

class SlowDaemon : public RepoStateSource
{
public:
    explicit SlowDaemon(int delayUsec) : mDelayUsec(delayUsec) {}
    int calls = 0;

    Lookup getRepo(const QString &id, LocalRepo *repo) override
    {
        spend();
        if (id.mid(1).toInt() % 5 != 0)
            return Missing;
        repo->id = id;
        repo->name = id;
        repo->worktree = "/tmp/" + id;
        repo->syncState = LocalRepo::SYNC_STATE_DONE;
        return Found;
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
    void spend()
    {
        calls++;
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(mDelayUsec) * 1000) {
        }
    }
    int mDelayUsec;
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
        repo.permission = "rw";
        repos.push_back(repo);
    }
    return repos;
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-6s %-8s %12s %12s %12s %12s %14s %16s\n", "delay", "libs", "rebuild ms",
                "pass ms", "sort ms", "paint ms", "calls/pass", "calls sort+paint");
    for (int delayUsec : {200, 2000}) {
        for (int count : {100, 1000, 5000}) {
            SlowDaemon daemon(delayUsec);
            RepoTreeModel model(nullptr, &daemon);
            RepoFilterProxyModel proxy;
            proxy.setSourceModel(&model);
            proxy.setDynamicSortFilter(true);
            RepoTreeView view;
            view.setModel(&proxy);
            view.setItemDelegate(new RepoItemDelegate(&view));
            model.setTreeView(&view);
            view.resize(420, 760);
            view.show();

            QElapsedTimer t;
            t.start();
            model.setRepos(serverList(count));
            proxy.sort(0, Qt::AscendingOrder);
            view.applyDefaultExpansion();
            const double rebuild = msSince(t);
            app.processEvents();

            daemon.calls = 0;
            t.restart();
            model.refreshLocalRepos();
            const double pass = msSince(t);
            const int passCalls = daemon.calls;

            daemon.calls = 0;
            t.restart();
            proxy.invalidate();
            proxy.sort(0, Qt::AscendingOrder);
            const double sort = msSince(t);
            t.restart();
            const QPixmap shot = view.viewport()->grab();
            const double paint = msSince(t);
            std::printf("%-6.1f %-8d %12.1f %12.1f %12.1f %12.1f %14d %16d\n", delayUsec / 1000.0,
                        count, rebuild, pass, sort, paint, passCalls, daemon.calls);
        }
    }
    return 0;
}
