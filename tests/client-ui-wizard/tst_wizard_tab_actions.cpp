// The libraries tab's library actions reach the real windows the applet
// installs: the wizard's download and synchronise pages fixed to the chosen
// library, the wizard's main page, the share dialog of the library root,
// and the quiet re-download, which asks the server and says when it fails.
// The account view's wizard button opens the wizard's main page too.
#include <QDialog>
#include <QDir>
#include <QTest>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/account-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/accounts/account-view.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/repo-windows.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-sync.h"
#include "client/utils/config-dir.h"

#include "box-script.h"
#include "tests/support/qt-test-main.h"
#include "wizard-test-env.h"

namespace {

ServerRepo docs()
{
    ServerRepo repo;
    repo.id = "r-docs";
    repo.name = "Docs";
    repo.type = "repo";
    repo.permission = "rw";
    repo.owner = "ann@example.com";
    repo.mtime = 1760000000;
    return repo;
}

QList<QWidget *> shownDialogs()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            found << widget;
    return found;
}

} // namespace

class TestWizardTabActions : public QObject
{
    Q_OBJECT

    UiTestEnv *env = nullptr;

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        QVERIFY(startAccountsOnClosedServer(*env));
        RepoService::instance()->setServerRepos({docs()});
        setWizardDownloadDirOverride(QDir::homePath() + "/wizard");
    }
    void cleanupTestCase() { delete env; }
    void cleanup()
    {
        for (QWidget *widget : shownDialogs())
            widget->close();
    }

    void actionsOpenTheirWindows_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("download") << int(RepoAction::DownloadSync) << "Wizard_download";
        QTest::newRow("sync existing") << int(RepoAction::SyncExisting) << "WizardSync";
        QTest::newRow("wizard") << int(RepoAction::StartWizard) << "Wizard_main_page";
        QTest::newRow("share") << int(RepoAction::Share) << "ShareDialog";
    }
    void actionsOpenTheirWindows()
    {
        QFETCH(int, action);
        QFETCH(QString, window);
        ReposTab tab(env->windows());
        tab.resize(420, 600);
        tab.refreshRepos({docs()});
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        RepoTreeView *view = tab.treeView();
        const QModelIndex row = view->model()->index(0, 0, view->model()->index(0, 0));
        QVERIFY(row.isValid());
        view->setCurrentIndex(row);
        view->updateActions();
        delete view->createContextMenu(repoItemOf(view->getRepoItem(row)));

        BoxScript boxes;
        QVERIFY(view->action(RepoAction(action))->isEnabled());
        view->action(RepoAction(action))->trigger();
        QWidget *opened = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *dialog : shownDialogs())
                if (dialog->metaObject()->className() == window)
                    opened = dialog;
            return opened != nullptr;
        }());
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
        // The set-up pages keep the tab's library and offer no other.
        if (auto *page = qobject_cast<WizardLibraryPage *>(opened)) {
            QCOMPARE(page->repo().id, QString("r-docs"));
            QVERIFY(!page->repoList());
        }
    }

    void accountViewWizardButtonOpensMainPage()
    {
        AccountView view(env->windows());
        view.show();
        QPushButton *button = view.button("mwizbtn");
        QVERIFY(button && button->isVisible());
        BoxScript boxes;
        QTest::mouseClick(button, Qt::LeftButton);
        Wizard_main_page *page = Wizard_main_page::lastCreated();
        QVERIFY(page && page->isVisible());
        QVERIFY(page->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!page->parent());
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        // Without an opener the button goes.
        AccountView::setWizardOpener({});
        QVERIFY(!button->isVisible());
    }

    // Without a server answer the re-download says why; the stand-in said
    // only that the window does not exist.
    void resyncAsksTheServer()
    {
        const QString worktree = QDir::homePath() + "/Docs";
        QVERIFY(QDir().mkpath(worktree));
        BoxScript boxes;
        repoWindows()->resyncInto(env->applet()->accountManager()->currentAccount(), docs(), worktree,
                                  nullptr);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains("download information"), qPrintable(boxes.texts.first()));
    }
};

ZELVORA_TEST_MAIN(TestWizardTabActions)
#include "tst_wizard_tab_actions.moc"
