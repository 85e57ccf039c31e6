// The context menus of the panel's lists and of the download tasks window,
// whose actions ask (a question, a warning of a library gone or of a failed
// call). The action is chosen through the window system, so Qt's own frames
// of the click or key are under it: a window deleted while the question is
// open must leave nothing of it touched (the sanitizer build tells; the
// plain build aborts on a menu freed twice), and a window that stays sees
// its action run. The libraries tab's menu also keeps its library while the
// selected row's reads land meanwhile. A showing closed without a choice
// leaves nothing behind in the window.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <utility>

#include "client/api/activity-records.h"
#include "client/api/requests-search.h"
#include "client/ui/activities/event-details-model.h"
#include "client/ui/activities/event-details-view.h"
#include "client/ui/repos/clone-tasks-dialog.h"
#include "client/ui/repos/repo-actions.h"
#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-item-delegate.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/search/search-result-model.h"
#include "client/ui/search/search-result-view.h"
#include "client/ui/starred/starred-files-model.h"
#include "client/ui/starred/starred-files-view.h"
#include "client/ui/window-services.h"
#include "fake-daemon-list.h"
#include "fake-repo-state.h"
#include "tests/support/menu-chooser.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-window-prompts.h"
#include "ui-test-env.h"

namespace {

// A window with one list whose menu asks, the row to open the menu on, the
// entry to choose and a part of the text it asks.
struct MenuWindow {
    QPointer<QWidget> window;
    QAbstractItemView *view = nullptr;
    QModelIndex row;
    QString entry;
    QString asked;
};

// The libraries tab's tree over a daemon held in memory, with its action
// handler: "A" and "B", both synced here. The daemon outlives the window: a
// read of a deleted window's tree may still be under way on the reading
// thread.
struct LibraryTree {
    LibraryTree(QWidget *parent, const WindowServices &services, FakeRepoState &daemon)
        : model(new RepoTreeModel(parent, &daemon)), proxy(new RepoFilterProxyModel(parent)),
          view(new RepoTreeView(services, parent))
    {
        daemon.sync("a");
        daemon.sync("b");
        model->setRepos({serverRepo("a", "A", 1), serverRepo("b", "B", 2)});
        proxy->setSourceModel(model);
        proxy->setDynamicSortFilter(true);
        view->setModel(proxy);
        view->setItemDelegate(new RepoItemDelegate(services.settings, view));
        model->setTreeView(view);
        view->applyDefaultExpansion();
        proxy->sort(0, Qt::AscendingOrder);
        new RepoActions(view, services);
    }
    QModelIndex indexOf(const QString &name) const
    {
        const QModelIndex all = proxy->index(0, 0);
        for (int i = 0; i < proxy->rowCount(all); i++)
            if (proxy->index(i, 0, all).data().toString() == name)
                return proxy->index(i, 0, all);
        return {};
    }

    RepoTreeModel *model;
    RepoFilterProxyModel *proxy;
    RepoTreeView *view;
};

// A menu's window as the tests show it: the prompts it asks through, the
// services that lead there, the window and the point of its row where a
// right-click opens the menu. The window goes with it.
struct ShownMenu {
    RecordingWindowPrompts prompts;
    ScopedUserPrompts processPrompts{prompts.recorded};
    WindowServices services;
    std::unique_ptr<LibraryTree> tree;
    MenuWindow w;
    QPoint at;
    ~ShownMenu() { delete w.window; }
};

CloneTask downloading(const QString &id)
{
    CloneTask task;
    task.repoId = id;
    task.repoName = id;
    task.worktree = "/home/u/" + id;
    task.state = "fetch";
    return task;
}

class TestMenusClosedWhileAsking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!QGuiApplication::platformName().isEmpty()); }

    void closedWindowWhileAsking_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("byKey");
        for (const char *menu : {"libraries", "search", "starred", "event details", "download tasks"}) {
            QTest::newRow(qPrintable(QString("%1, closes").arg(menu))) << QString(menu) << true << false;
            QTest::newRow(qPrintable(QString("%1, closes, by key").arg(menu))) << QString(menu) << true << true;
            QTest::newRow(qPrintable(QString("%1, stays").arg(menu))) << QString(menu) << false << false;
        }
    }

    void closedWindowWhileAsking()
    {
        QFETCH(QString, menu);
        QFETCH(bool, closes);
        QFETCH(bool, byKey);
        ShownMenu shown;
        QVERIFY(show(menu, shown));
        RecordingWindowPrompts &prompts = shown.prompts;
        MenuWindow &w = shown.w;
        const QPoint at = shown.at;

        int asked = 0;
        prompts.recorded.whileOpen = [&] {
            ++asked;
            if (closes)
                delete w.window;
        };
        chooseInNextMenu(this, w.entry, byKey);
        QTest::mousePress(w.window->windowHandle(), Qt::RightButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 10000);
        // A pressed button goes up on a window still there.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::mouseRelease(other.windowHandle(), Qt::RightButton);
        QTest::qWait(300); // a step left over for a deleted window would run by now
        QCOMPARE(asked, 1);
        QCOMPARE(prompts.recorded.lines().size(), 1);
        QVERIFY2(prompts.recorded.lines().first().contains(w.asked), qPrintable(prompts.recorded.lines().first()));
        QCOMPARE(w.window.isNull(), closes);
    }

    // Each showing of a menu made or filled at runtime leaves nothing behind
    // in its window: a menu closed without a choice, again and again.
    void menusLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("menu");
        for (const char *menu : {"libraries", "search", "starred", "event details", "download tasks"})
            QTest::newRow(menu) << QString(menu);
    }
    void menusLeaveNothingBehind()
    {
        QFETCH(QString, menu);
        ShownMenu shown;
        QVERIFY(show(menu, shown));
        RecordingWindowPrompts &prompts = shown.prompts;
        MenuWindow &w = shown.w;
        const QPoint at = shown.at;
        auto showAndClose = [&] {
            closeNextMenu(this);
            QTest::mouseClick(w.window->windowHandle(), Qt::RightButton, {}, at);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QTest::qWait(20);
        };
        showAndClose();
        const qsizetype after = w.window->findChildren<QObject *>().size();
        for (int i = 0; i < 10; i++)
            showAndClose();
        QTRY_COMPARE(w.window->findChildren<QObject *>().size(), after);
        QVERIFY(prompts.recorded.lines().isEmpty());
    }

    // The card's menu of an unselected library: the selected row's state
    // lands while the question is open, and the answer still goes to the
    // library of the menu (it went to the selected one: the handler's
    // target was the view's own, which followed the selection).
    void libraryMenuKeepsItsLibraryWhileAsking()
    {
        RecordingWindowPrompts prompts;
        prompts.recorded.answer = true;
        WindowServices services = mEnv.windows();
        services.prompts = &prompts;
        services.rpc = {}; // the unsync fails and says which library it was
        QWidget window;
        LibraryTree tree(&window, services, mDaemon);
        QVERIFY(settled(*tree.model));
        window.resize(420, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tree.view->setCurrentIndex(tree.indexOf("A"));
        prompts.recorded.whileOpen = [&, once = true]() mutable {
            if (std::exchange(once, false))
                emit tree.model->repoStatusChanged(tree.proxy->mapToSource(tree.indexOf("A")));
        };
        chooseInNextMenu(this, tree.view->action(RepoAction::Unsync)->text(), false);
        const QModelIndex b = tree.indexOf("B");
        tree.view->showMenuForItem(repoItemOf(tree.view->getRepoItem(b)), tree.view->visualRect(b).center());
        QTRY_COMPARE_WITH_TIMEOUT(prompts.recorded.lines().size(), 2, 10000);
        QVERIFY(prompts.recorded.texts("yesOrNo").first().contains("\"b\""));
        QCOMPARE(prompts.recorded.texts("warning"), QStringList{"Failed to unsync library \"b\""});
        QCOMPARE(tree.view->target().repo.id, QString("a")); // the selection's own
    }

private:
    // Builds and shows the window of `menu` into `shown`; false when it has
    // no row or is not shown.
    bool show(const QString &menu, ShownMenu &shown)
    {
        shown.services = mEnv.windows();
        shown.services.prompts = &shown.prompts;
        MenuWindow &w = shown.w = open(menu, shown.services, shown.prompts, shown.tree);
        if (!w.window || !w.row.isValid())
            return false;
        w.window->resize(420, 500);
        w.window->show();
        if (!QTest::qWaitForWindowExposed(w.window))
            return false;
        const QRect cell = w.view->visualRect(w.row);
        shown.at = w.view->viewport()->mapTo(w.window, QPoint(cell.left() + 24, cell.center().y()));
        return true;
    }

    // Builds the window of `menu`, its list filled, each of its asking
    // entries bound to something that is gone (a library, the daemon).
    MenuWindow open(const QString &menu, const WindowServices &services, RecordingWindowPrompts &prompts,
                    std::unique_ptr<LibraryTree> &tree)
    {
        MenuWindow w;
        w.window = new QWidget;
        w.window->setObjectName(menu);
        if (menu == "libraries") {
            tree = std::make_unique<LibraryTree>(w.window, services, mDaemon);
            if (!settled(*tree->model))
                return w;
            w.view = tree->view;
            w.row = tree->indexOf("B");
            w.entry = tree->view->action(RepoAction::Unsync)->text();
            w.asked = "unsync the library";
        } else if (menu == "search") {
            FileSearchResult hit;
            hit.repo_id = "gone";
            hit.repo_name = "Docs";
            hit.fullpath = "/a/report.txt";
            hit.name = "report.txt";
            auto *model = new SearchResultListModel(w.window);
            model->setItems({SearchResultListModel::makeItem(hit)}, false, false);
            auto *view = new SearchResultListView(w.window);
            view->setModel(model);
            w.view = view;
            w.row = model->index(0, 0);
            w.entry = view->showInFolderAction()->text();
            w.asked = "nonexistent library";
        } else if (menu == "starred") {
            StarredItem item;
            item.repoId = "gone";
            item.repoName = "Docs";
            item.type = StarredItem::FILE;
            item.path = "/a.txt";
            auto *model = new StarredFilesListModel(w.window);
            model->setFiles({item});
            auto *view = new StarredFilesListView(services.accounts, w.window);
            view->setModel(model);
            w.view = view;
            w.row = model->index(0, 0);
            w.entry = view->openAction()->text();
            w.asked = "nonexistent library";
        } else if (menu == "event details") {
            DrovEvent event;
            event.repoId = "gone";
            event.commitId = "c1";
            CommitDetails details;
            details.added_files = QStringList{"a/b.txt"};
            auto *model = new EventDetailsListModel(event, nullptr, w.window);
            model->setCommitDetails(details);
            auto *view = new EventDetailsListView(event, w.window);
            view->setModel(model);
            w.view = view;
            w.row = model->index(0, 0);
            w.entry = view->openParentAction()->text();
            w.asked = "nonexistent library";
        } else if (menu == "download tasks") {
            mTasks.set({downloading("lib")});
            auto *model = new CloneTasksTableModel(w.window, mTasks.fetch());
            model->updateTasks();
            if (!answered(*model))
                return w;
            auto *view = new CloneTasksTableView({}, prompts.recorded, w.window);
            view->setModel(model);
            w.view = view;
            w.row = model->index(0, 0);
            w.entry = view->cancelAction()->text();
            w.asked = "Failed to cancel";
        }
        if (w.view)
            w.view->resize(400, 480);
        return w;
    }

    UiTestEnv mEnv;
    // What the windows' reads use, which may still be under way on the
    // reading thread when a window is gone.
    FakeRepoState mDaemon;
    FakeDaemonList<CloneTask> mTasks;
};

} // namespace

ZELVORA_TEST_MAIN(TestMenusClosedWhileAsking)
#include "tst_menus_closed_while_asking.moc"
