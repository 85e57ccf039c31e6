// The main window's page stack and its ways of closing: pushing and popping
// pages, a flow abandoned by the header's close button, a close that hides
// the window or, with no tray to come back from, only minimises it.
#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "client/ui/main-window/cloud-view.h"
#include "client/ui/main-window/main-window.h"
#include "tests/support/qt-test-main.h"
#include "ui-test-env.h"

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    MainWindow *window = nullptr;

    QDialog *page(const QString &name)
    {
        auto *dialog = new QDialog;
        dialog->setObjectName(name);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    void clickClose() { window->findChild<QPushButton *>("mCloseBtn")->click(); }

private slots:
    void initTestCase() { env = new UiTestEnv; }
    void cleanupTestCase() { delete env; }
    void init()
    {
        window = new MainWindow(env->windows());
        window->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup() { delete window; }

    void pagesPushAndPop()
    {
        QCOMPARE(window->currentPage(), window->cloudView());
        QDialog *login = page("login");
        window->pushWidget(login);
        QCOMPARE(window->currentPage(), login);
        // A page that is not on the stack: only the top is selected again.
        QDialog *stranger = page("stranger");
        window->popWidget(stranger);
        QCOMPARE(window->pageCount(), 2);
        QCOMPARE(window->currentPage(), login);
        window->popWidget(login);
        QCOMPARE(window->currentPage(), window->cloudView());
        QCOMPARE(window->pageCount(), 1);
        // The cloud view never leaves.
        window->popWidget(window->cloudView());
        QCOMPARE(window->pageCount(), 1);
        delete login;
        delete stranger;
    }

    void closeButtonAbandonsWholeFlow()
    {
        window->pushWizardWidget(page("one"), true);
        window->pushWizardWidget(page("two"), true);  // the first start stays
        window->pushWizardWidget(page("three"), false);
        QCOMPARE(window->wizardStartIndex(), 0);
        QCOMPARE(window->pageCount(), 4);
        clickClose();
        QCOMPARE(window->pageCount(), 1);
        QCOMPARE(window->currentPage(), window->cloudView());
        QCOMPARE(window->wizardStartIndex(), -1);
        QVERIFY(window->isVisible());
        clickClose();
        QVERIFY(!window->isVisible());
    }

    void pagesThatLeftThemselvesLeaveTheMark()
    {
        QDialog *one = page("one");
        window->pushWizardWidget(one, true);
        window->popWidget(one);
        one->done(100);
        clickClose();  // only forgets the finished flow
        QVERIFY(window->isVisible());
        QCOMPARE(window->wizardStartIndex(), -1);
        clickClose();
        QVERIFY(!window->isVisible());
    }

    void closeHidesAndSavesGeometry()
    {
        window->move(40, 30);
        window->resize(500, 600);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QSettings settings;
        QCOMPARE(settings.value("MainWindow/size").toSize(), QSize(500, 600));
        QCOMPARE(settings.value("MainWindow/pos").toPoint(), window->pos());
    }

    void withoutTrayCloseOnlyMinimises()
    {
        window->setTrayCheck([] { return false; });
        window->close();
        QTRY_VERIFY(window->isMinimized());
        QVERIFY(window->isVisible());
        window->showWindow();
        QTRY_VERIFY(!window->isMinimized());
        clickClose();
        QVERIFY(window->isVisible());
    }

    // At least 450 x 510, and as much as the page shown needs: a page
    // taller than that (the login page's form) raises the smallest size
    // while it is shown, so that no layout squeezes its fields onto each
    // other; it drops again when the page goes.
    void minimumSizeApplies()
    {
        const auto fitsItsPage = [this] {
            const QSize needed = window->centralWidget()->minimumSizeHint();
            return window->minimumWidth() >= qMax(450, needed.width()) &&
                   window->minimumHeight() >= qMax(510, needed.height());
        };
        window->resize(100, 100);
        QCOMPARE(window->size(), window->minimumSize());
        QCOMPARE(window->width(), 450);
        QVERIFY(fitsItsPage());

        QWidget tall;
        tall.setMinimumHeight(800);
        window->pushWidget(&tall);
        window->resize(100, 100);
        QVERIFY(window->height() > 800);
        QVERIFY(tall.height() >= tall.minimumHeight());
        window->popWidget(&tall);
        QVERIFY(fitsItsPage());
        QVERIFY(window->minimumHeight() < 800);
    }
};

ZELVORA_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
