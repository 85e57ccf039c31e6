// Cloud file browser window benchmark against the stand-in server on
// 127.0.0.1 (offscreen).
//
// Seeds one library with a folder of N empty files (N = 100,000, or the
// first argument), then opens the browser window on that folder through
// the file browser manager and measures, each as wall time and as the
// longest stretch the GUI thread did not run its event loop (a 1 ms timer
// measures the gaps, which is what a user feels as a frozen window):
// 1. opening: from the manager's call until the table holds all N rows
//    (listing request, parse on a pool thread, sort on a pool thread);
// 2. scrolling: 40 jumps of the vertical scroll bar across the table, each
//    painted at once; the longest single jump;
// 3. resizing: 20 window sizes, each laid out and painted; the longest
//    one, and how many model resets they caused (there should be none);
// 4. sorting: a click on the Name header (descending) until the order has
//    landed.
//
//   cmake --build build --target file-browser-window-bench
//   QT_QPA_PLATFORM=offscreen build/bench/file-browser-window-bench [N]
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <cstdio>
#include <functional>

#include "api-test-env.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"

namespace {

// Runs the event loop until done() holds; the longest gap between two
// turns of a 1 ms timer goes to *stall (milliseconds). Answers the time.
qint64 runUntil(const std::function<bool()> &done, qint64 *stall)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    tick.start();
    while (!done() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    *stall = qMax(longest, clock.elapsed() - last);
    return clock.elapsed();
}

// The time of one synchronous step (it runs on the GUI thread as a whole).
qint64 timed(const std::function<void()> &step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 100000;
    if (qEnvironmentVariableIsEmpty("ZELVORA_TESTSERVER"))
        qputenv("ZELVORA_TESTSERVER", ZELVORA_SOURCE_DIR "/testserver/zelvora-testserver");

    ApiTestEnv env;
    TestServer server;
    TestApplet applet(env);
    const Account account(server.url, kUser, server.login());
    applet.accounts()->setCurrentAccount(account);
    FileCache::instance()->start(env.dataDir);
    applet.applet->dataManager()->start();

    const QString folder = env.path("seed");
    QDir().mkpath(folder + "/folder");
    for (int i = 0; i < count; ++i) {
        QFile file(QString("%1/folder/file-%2.txt").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
    }
    const QString id = server.newLibrary("Big");
    server.admin("POST", "libraries/" + id + "/seed", {{"folder", folder}});
    QDir(folder).removeRecursively();
    ServerRepo repo;
    repo.id = id;
    repo.name = "Big";
    repo.type = "repo";

    qint64 stall = 0;
    FileBrowserDialog *dialog = nullptr;
    const qint64 open = runUntil(
        [&] {
            if (!dialog)
                dialog = FileBrowserManager::instance()->openOrActivateDialog(account, repo, "/folder");
            return dialog->tableModel()->rowCount() == count;
        },
        &stall);
    printf("%d entries: window open to a full table %lld ms, longest GUI stall %lld ms\n", count, open, stall);

    FileTableView *view = dialog->tableView();
    QScrollBar *bar = view->verticalScrollBar();
    qint64 scroll = 0;
    for (int i = 0; i <= 40; ++i)
        scroll = qMax(scroll, timed([&] {
                          bar->setValue(bar->maximum() * ((i * 7) % 41) / 40);
                          view->viewport()->repaint();
                      }));
    printf("scrolling: longest jump with its paint %lld ms\n", scroll);

    QSignalSpy resets(dialog->tableModel(), &QAbstractItemModel::modelAboutToBeReset);
    qint64 resize = 0;
    for (int i = 0; i < 20; ++i)
        resize = qMax(resize, timed([&] {
                          dialog->resize(900 + (i % 5) * 60, 600 + (i % 3) * 40);
                          QCoreApplication::processEvents();
                          dialog->repaint();
                      }));
    printf("resizing: longest resize with its paint %lld ms, model resets %lld\n", resize,
           static_cast<long long>(resets.count()));

    QSignalSpy sorted(dialog->tableModel(), &FileTableModel::sortFinished);
    const Qt::SortOrder order = dialog->tableModel()->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder;
    const qint64 sort = runUntil(
        [&] {
            if (!view->property("clicked").toBool()) {
                view->setProperty("clicked", true);
                view->horizontalHeader()->setSortIndicator(0, order);
            }
            return !sorted.isEmpty();
        },
        &stall);
    printf("sorting by name: %lld ms until the order landed, longest GUI stall %lld ms\n", sort, stall);
    FileBrowserManager::instance()->closeAllDialogs();
    FileCache::instance()->close();
    return 0;
}
