// Cloud file browser table benchmark: the table (model, sort proxy, view)
// of a folder of N entries (100,000, or the first argument) under a small
// fake window, offscreen, without a server. Hands the model the listing as
// the window does (setDirents: a large listing is sorted on a pool thread,
// then reaches the view) and runs the event loop until the view holds every
// row; twice: in a new window (its first paint of rows loads the icons and
// fonts, 10-20 ms once), then again after a folder of 100 entries.
// Measures the wall time, the longest stretch the GUI thread did not run
// its event loop (the longest gap between two turns of a 1 ms timer: a
// frozen window), as wall time and as the GUI thread's own processor time
// (the wall time on a shared machine includes waits for a core), how many
// insertions and resets reached the view, and the most rows one of them
// brought.
//
//   cmake --build build --target file-table-fill-bench
//   build/bench/file-table-fill-bench [N]
#include <QApplication>
#include <cstdio>

#include "api-test-env.h"
#include "bench/gui-stall-watch.h"
#include "client/ui/file-browser/file-table-host.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"

namespace {

class BenchHost : public FileTableHost
{
public:
    BenchHost()
    {
        account = Account(QUrl("https://files.example.org"), "alice@example.org", "token");
        repo.id = "0f5c4d2a-7b1e-4c3a-9d8e-2a1b3c4d5e6f";
        repo.name = "Big";
        repo.type = "repo";
    }
    const Account &tableAccount() const override { return account; }
    const ServerRepo &tableRepo() const override { return repo; }
    const QString &tablePath() const override { return path; }
    bool tableReadonly() const override { return false; }
    bool tableListsLibraries() const override { return false; }
    void setFilesToBePasted(bool, const QMap<QString, int> &) override {}
    bool hasFilesToBePasted() const override { return false; }
    Account clipboardAccount() const override { return account; }
    void retryUploadCachedFile(const DrovDirent &) override {}
    void openCacheFolder() override {}

    Account account;
    ServerRepo repo;
    QString path = "/folder";
};

QList<DrovDirent> listing(int count)
{
    QList<DrovDirent> dirents;
    dirents.reserve(count);
    for (int i = count; i > 0; --i) {
        DrovDirent d = i % 50 == 0 ? DrovDirent::dir(QString("folder-%1").arg(i, 6, 10, QChar('0')))
                                   : DrovDirent::file(QString("file-%1.txt").arg(i, 6, 10, QChar('0')), i);
        d.mtime = 1700000000 + i;
        d.id = QString(40, QLatin1Char('a'));
        dirents << d;
    }
    return dirents;
}

struct FillStats {
    double total = 0, stall = 0, stallCpu = 0;
    int inserts = 0, resets = 0, largest = 0;
};

// Hands the model the listing and runs the event loop until the view holds
// every row, with a 1 ms timer measuring the gaps between its turns.
FillStats fill(FileTableModel &model, QAbstractItemView &view, const QList<DrovDirent> &dirents)
{
    FillStats stats;
    QObject context;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                     [&](const QModelIndex &, int first, int last) {
                         stats.inserts++;
                         stats.largest = qMax(stats.largest, last - first + 1);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] {
        stats.resets++;
        stats.largest = qMax(stats.largest, model.rowCount());
    });
    GuiStallWatch watch;
    model.setDirents(dirents);
    while (view.model()->rowCount() < dirents.size() && watch.elapsedMs() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    stats.total = watch.elapsedMsExact();
    // The paint of the filled table is part of the fill as the user sees it.
    QCoreApplication::processEvents();
    stats.stall = watch.wallMs();
    stats.stallCpu = watch.cpuMs();
    return stats;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 100000;
    ApiTestEnv env;
    TestApplet applet(env);
    BenchHost host;
    FileTableModel model(&host);
    FileTableView view(&host);
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    app.processEvents();
    const QList<DrovDirent> dirents = listing(count);
    for (const char *when : {"a new window", "again, after a small folder"}) {
        const FillStats stats = fill(model, view, dirents);
        std::printf("%s, %d entries: %.1f ms until the view held every row, longest GUI stall %.1f ms "
                    "(%.1f ms of the GUI thread's processor time); %d insertions and %d resets, at most %d "
                    "rows at once\n",
                    when, count, stats.total, stats.stall, stats.stallCpu, stats.inserts, stats.resets,
                    stats.largest);
        model.setDirents(listing(100));
        app.processEvents();
    }
    return 0;
}
