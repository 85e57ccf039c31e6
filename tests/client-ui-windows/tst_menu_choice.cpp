// A menu shown through runMenuChoiceLater only chooses: the chosen entry's
// slot, of the menu itself or of a submenu at any depth, runs once the
// menu has closed and its events have ended, never inside them; an entry
// gone before then is dropped; and an entry QMenu does not choose by itself
// (a submenu's own entry) can be made the choice.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "client/ui/menu/menu-choice.h"
#include "tests/support/menu-chooser.h"
#include "tests/support/qt-test-main.h"

namespace menu_choice {

// "Top", "More" > ("Inner", "Deeper" > "Deepest"). Each entry's slot notes
// its text and whether a popup was still open when it ran.
struct NestedMenu {
    NestedMenu()
    {
        more = menu.addMenu(QStringLiteral("More"));
        deeper = more->addMenu(QStringLiteral("Deeper"));
        for (QAction *action : {menu.addAction(QStringLiteral("Top")), more->addAction(QStringLiteral("Inner")),
                                deeper->addAction(QStringLiteral("Deepest"))})
            QObject::connect(action, &QAction::triggered, &menu, [this, action] {
                ran << action->text();
                popupOpenWhenRan = popupOpenWhenRan || QApplication::activePopupWidget();
            });
    }

    QMenu menu;
    QMenu *more = nullptr;
    QMenu *deeper = nullptr;
    QStringList ran;
    bool popupOpenWhenRan = false;
};

} // namespace menu_choice

using menu_choice::NestedMenu;

class TestMenuChoice : public QObject
{
    Q_OBJECT
private slots:
    void chosenEntryRunsAfterTheMenuCloses_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("menu's own entry, clicked") << QStringList{"Top"} << false;
        QTest::newRow("submenu's entry, clicked") << QStringList{"More", "Inner"} << false;
        QTest::newRow("submenu's entry, by key") << QStringList{"More", "Inner"} << true;
        QTest::newRow("entry two submenus down, clicked") << QStringList{"More", "Deeper", "Deepest"} << false;
    }
    void chosenEntryRunsAfterTheMenuCloses()
    {
        QFETCH(QStringList, path);
        QFETCH(bool, byKey);
        NestedMenu nested;
        QObject context;
        QStringList chosen;
        chooseInNextMenu(&context, path, byKey);
        runMenuChoiceLater(&nested.menu, QPoint(20, 20), &context, [&](QAction *action) {
            chosen << action->text();
            action->trigger();
        });
        // The menu has closed; nothing has run inside its events.
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(nested.ran.isEmpty());
        QVERIFY(chosen.isEmpty());
        QTRY_COMPARE(nested.ran, QStringList{path.last()});
        QCOMPARE(chosen, QStringList{path.last()});
        QVERIFY(!nested.popupOpenWhenRan);
    }

    // The window that owns the menu rebuilt it meanwhile (the accounts
    // changed): the chosen entry is gone and nothing runs.
    void chosenEntryGoneBeforeItRunsIsDropped()
    {
        NestedMenu nested;
        QObject context;
        bool ran = false;
        chooseInNextMenu(&context, QStringList{"More", "Inner"}, false);
        runMenuChoiceLater(&nested.menu, QPoint(20, 20), &context, [&](QAction *) { ran = true; });
        delete nested.more;
        QTest::qWait(50);
        QVERIFY(!ran);
    }

    // A submenu's own entry chosen while that submenu shows: the whole menu
    // closes and the entry is the choice.
    void submenuEntryMadeTheChoice()
    {
        NestedMenu nested;
        QObject context;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (nested.more->isVisible()) {
                poll.stop();
                chooseMenuEntry(&nested.menu, nested.more->menuAction());
            } else if (nested.menu.isVisible() && nested.menu.windowHandle()->isExposed()) {
                nested.menu.setActiveAction(nested.more->menuAction());
                QTest::keyPress(nested.menu.windowHandle(), Qt::Key_Right);
            }
        });
        poll.start(10);
        QAction *chosen = nullptr;
        runMenuChoiceLater(&nested.menu, QPoint(20, 20), &context, [&](QAction *action) { chosen = action; });
        QVERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(chosen, nested.more->menuAction());
        // The next showing starts without that choice.
        chooseInNextMenu(&context, QStringList{"Top"}, true);
        chosen = nullptr;
        runMenuChoiceLater(&nested.menu, QPoint(20, 20), &context, [&](QAction *action) { chosen = action; });
        QTRY_VERIFY(chosen);
        QCOMPARE(chosen->text(), QString("Top"));
    }
};

ZELVORA_TEST_MAIN(TestMenuChoice)
#include "tst_menu_choice.moc"
