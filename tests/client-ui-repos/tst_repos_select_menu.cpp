// The libraries tab's select menu: rows painted and hit from the same
// geometry, the "Sort by" header that folds the sort choices and keeps the
// menu open, the header naming the chosen sort, and the category switches,
// which a new library list must not undo behind the menu's back; the row
// under the pointer stands out from its fill in both themes.
#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include "client/ui/repos/repo-filter-proxy.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/ui/repos/repos-tab-select-menu.h"
#include "client/ui/repos/repos-tab.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "fake-repo-state.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"
#include "ui-test-env.h"

class TestReposSelectMenu : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        mTab = new ReposTab(mEnv.windows(), nullptr, nullptr, &mDaemon);
        mTab->refreshRepos(mRepos);
        mMenu = mTab->selectMenu();
    }
    void cleanup()
    {
        ReposTabSelectMenu::sortMenuExpanded = true;
        ReposTabSelectMenu::currentSortMode = 3;
        delete mTab;
    }

    void rowsSplitTheHeightEvenly();
    void headerFoldsSortChoicesAndStaysOpen();
    void headerNamesTheChosenSort();
    void entryFiresOnceAndCloses();
    void categoryChoiceSurvivesANewList();
    void hotRowIsReadableInBothThemes();

private:
    bool categoryShown(int category) const;
    void releaseOver(QAction *entry)
    {
        for (const auto &row : mMenu->rows())
            if (row.action == entry) {
                QTest::mouseMove(mMenu, row.rect.center());
                QTest::mouseRelease(mMenu, Qt::LeftButton, {}, row.rect.center());
                return;
            }
        QFAIL("entry not shown");
    }

    UiTestEnv mEnv;
    FakeRepoState mDaemon;
    const std::vector<ServerRepo> mRepos = {
        serverRepo("own", "Mine", 1, "rw", "repo", "me@example.com"),
        serverRepo("shared", "Theirs", 2, "r", "srepo"),
    };
    ReposTab *mTab = nullptr;
    ReposTabSelectMenu *mMenu = nullptr;
};

bool TestReposSelectMenu::categoryShown(int category) const
{
    QAbstractItemModel *proxy = mTab->proxy();
    for (int row = 0; row < proxy->rowCount(); row++) {
        const QModelIndex source = mTab->proxy()->mapToSource(proxy->index(row, 0));
        if (auto *item = categoryItemOf(mTab->model()->itemFromIndex(source));
            item && item->categoryIndex() == category)
            return true;
    }
    return false;
}

void TestReposSelectMenu::rowsSplitTheHeightEvenly()
{
    QCOMPARE(mMenu->size(), QSize(240, 360));
    const auto rows = mMenu->rows();
    QCOMPARE(rows.size(), 9);
    for (int i = 0; i < rows.size(); i++) {
        QCOMPARE(rows.at(i).rect.height(), 39);  // (360 - 6) / 9
        QCOMPARE(rows.at(i).position, i);
        QCOMPARE(mMenu->entryAt(rows.at(i).rect.center()), rows.at(i).action);
    }
    QCOMPARE(rows.first().action, mTab->menuEntry(ReposTab::SortBy));
    QVERIFY(!mMenu->entryAt(QPoint(1, 1)));  // the panel's margin
}

void TestReposSelectMenu::headerFoldsSortChoicesAndStaysOpen()
{
    mMenu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(mMenu));
    releaseOver(mTab->menuEntry(ReposTab::SortBy));
    QVERIFY(mMenu->isVisible());
    QVERIFY(!ReposTabSelectMenu::sortMenuExpanded);
    QCOMPARE(mMenu->height(), 200);
    auto rows = mMenu->rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.first().rect.height(), 38);  // (200 - 6) / 5
    QCOMPARE(rows.first().action, mTab->menuEntry(ReposTab::SortBy));
    QCOMPARE(rows.at(1).action, mTab->menuEntry(RepoTreeModel::ALL));

    releaseOver(mTab->menuEntry(ReposTab::SortBy));
    QVERIFY(mMenu->isVisible());
    QCOMPARE(mMenu->height(), 360);
    QCOMPARE(mMenu->rows().size(), 9);
    mMenu->hide();
}

void TestReposSelectMenu::headerNamesTheChosenSort()
{
    QCOMPARE(mMenu->headerText(), QString("Sort by Last modified"));
    mTab->menuEntry(ReposTab::SortNameAsc)->trigger();
    QCOMPARE(ReposTabSelectMenu::currentSortMode, int(RepoFilterProxyModel::SORT_NAME_ASC));
    QCOMPARE(mMenu->headerText(), QString("Sort by Name"));
    // Folded, the header still names it.
    mTab->menuEntry(ReposTab::SortBy)->trigger();
    QCOMPARE(mMenu->headerText(), QString("Sort by Name"));
}

void TestReposSelectMenu::entryFiresOnceAndCloses()
{
    QAction *personal = mTab->menuEntry(RepoTreeModel::PERSONAL);
    QSignalSpy fired(personal, &QAction::triggered);
    mMenu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(mMenu));
    releaseOver(personal);
    QCOMPARE(fired.count(), 1);
    QTRY_VERIFY(!mMenu->isVisible());
    QVERIFY(!mTab->model()->categoryVisible(RepoTreeModel::PERSONAL));
}

void TestReposSelectMenu::categoryChoiceSurvivesANewList()
{
    mTab->menuEntry(RepoTreeModel::PERSONAL)->trigger();
    QVERIFY(!categoryShown(RepoTreeModel::PERSONAL));
    // The list refreshes (every few minutes while the tab is open): the menu
    // still shows "Personal" off, so the tree must too.
    mTab->refreshRepos(mRepos);
    QVERIFY(!categoryShown(RepoTreeModel::PERSONAL));
    QVERIFY(categoryShown(RepoTreeModel::SHARED));
    QVERIFY(categoryShown(RepoTreeModel::GROUP));
    // "All data" brings everything back, also across lists.
    mTab->menuEntry(RepoTreeModel::ALL)->trigger();
    mTab->refreshRepos(mRepos);
    QVERIFY(categoryShown(RepoTreeModel::PERSONAL));
}


// Each row in turn is the hot one (the keyboard's entry, the pointer away):
// its texts and arrows must stand out from the brand colour's fill.
void TestReposSelectMenu::hotRowIsReadableInBothThemes()
{
    QCursor::setPos(0, 0);
    for (int theme : {0, 1}) {
        mEnv.setTheme(theme);
        mMenu->popup(QPoint(400, 400));
        QVERIFY(QTest::qWaitForWindowExposed(mMenu));
        for (const auto &row : mMenu->rows()) {
            mMenu->setActiveAction(row.action);
            const QImage image = mMenu->grab().toImage();
            // Right of the entry's icon: its texts and arrows.
            const QRect texts = row.rect.adjusted(35, 2, 0, -2);
            QRgb fill = 0;
            const double contrast = text_contrast::inkContrast(image, texts, 12, &fill);
            QCOMPARE(QColor(fill), themeColor(ZelvoColor));
            QVERIFY2(contrast >= 4.5, qPrintable(QString("%1 in theme %2: %3").arg(row.action->text()).arg(theme)
                                                     .arg(contrast)));
        }
        mMenu->hide();
    }
    mEnv.setTheme(0);
}

ZELVORA_TEST_MAIN(TestReposSelectMenu)
#include "tst_repos_select_menu.moc"
