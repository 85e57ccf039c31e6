// Libraries tab benchmark. Builds the library tree (model, proxy, view and
// row painting, as the tab does) over a fake daemon that spends a fixed time
// per call (0.2 ms and 2 ms, busy-waiting like a blocking RPC), for 100,
// 1,000 and 5,000 libraries of which every fifth is synced here. For each
// it measures on the GUI thread: the first rebuild from a server list and a
// second one from the same list (both including the sort of every level and
// the read of the rows on screen), one refresh pass as it runs once a
// second (the view already laid out: one clone-task read and a read of each
// row on screen), one full re-sort (invalidate, then every level's mapping
// built), one paint of the visible rows (a grab of the viewport), and counts
// the daemon calls made by the pass and by sorting and painting (which
// should be none).
// Usage: repos-bench (offscreen; prints a table).
#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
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
    SlowDaemon(int delayUsec, int count) : mDelayUsec(delayUsec), mCount(count) {}
    int calls = 0;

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
        repo.permission = "rw";
        repos.push_back(repo);
    }
    return repos;
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Sorts every level of the proxy now: QSortFilterProxyModel builds (and
// sorts) a parent's mapping only when a view or caller first asks for it.
void sortAllLevels(QSortFilterProxyModel *proxy, const QModelIndex &parent = {})
{
    const int rows = proxy->rowCount(parent);
    for (int i = 0; i < rows; i++) {
        const QModelIndex child = proxy->index(i, 0, parent);
        if (proxy->sourceModel()->hasChildren(proxy->mapToSource(child)))
            sortAllLevels(proxy, child);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-6s %-6s %11s %11s %9s %9s %9s %11s %11s\n", "delay", "libs", "rebuild ms",
                "again ms", "pass ms", "sort ms", "paint ms", "calls/pass", "sort+paint");
    for (int delayUsec : {200, 2000}) {
        for (int count : {100, 1000, 5000}) {
            SlowDaemon daemon(delayUsec, count);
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

            const std::vector<ServerRepo> list = serverList(count);
            QElapsedTimer t;
            t.start();
            model.setRepos(list);
            proxy.sort(0, Qt::AscendingOrder);
            sortAllLevels(&proxy);
            const double rebuild = msSince(t);
            app.processEvents();
            // A later rebuild from the same server list (the list refreshes
            // while the tab is open).
            t.restart();
            model.setRepos(list);
            sortAllLevels(&proxy);
            const double again = msSince(t);
            app.processEvents();

            // The first pass after a rebuild also lays the view out; the
            // ones that follow once a second do not.
            model.refreshLocalRepos();
            app.processEvents();
            daemon.calls = 0;
            t.restart();
            model.refreshLocalRepos();
            const double pass = msSince(t);
            const int passCalls = daemon.calls;

            daemon.calls = 0;
            t.restart();
            proxy.invalidate();
            sortAllLevels(&proxy);
            const double sort = msSince(t);
            t.restart();
            const QPixmap shot = view.viewport()->grab();
            const double paint = msSince(t);
            std::printf("%-6.1f %-6d %11.1f %11.1f %9.1f %9.1f %9.1f %11d %11d\n",
                        delayUsec / 1000.0, count, rebuild, again, pass, sort, paint, passCalls,
                        daemon.calls);
        }
    }
    return 0;
}
