// The create-library, sync-library, summary and done pages and the
// first-run data folder, with the applet's boxes answered by the test.
#include <QApplication>
#include <memory>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "../client-ui-windows/ui-test-env.h"
#include "client/api/server-repo.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/create-repo-dialog.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/init-drovik-dialog.h"
#include "client/ui/library-setup/init-virtual-drive-dialog.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/main-window/main-window.h"
#include "client/utils/config-dir.h"
#include "client/widgets/password-edit.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/build-paths.h"
#include "tests/support/layout-fit.h"

#include "box-answer.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"
#include "tests/support/widget-texts.h"

// Builds the library-setup pages one after another, clicks and types into them as a user would,
// and compares their widgets, signals and rendered pictures with what is expected. A function
// ending in _data feeds rows to the test function of the same name, and a row with a theme sets it
// on the shared environment before its page is built. Message boxes and dialogs that would block a
// click are answered by a BoxAnswer, which has to exist before that click. Folders are made under
// QDir::homePath(); firstRunFolders empties that directory, so tests that need a folder below it
// create it themselves.
class TestSetupPages : public QObject
{
    Q_OBJECT
private:
    // Shared by the tests and owned by this class through a raw pointer. QtTest calls initTestCase
    // before the first test function and cleanupTestCase after the last one, wherever they stand
    // in the class, so the pointer is valid in between. Pages and windows that borrow
    // env->windows() have to be gone by then.
    UiTestEnv *env = nullptr;

private slots:
    void initTestCase() { env = new UiTestEnv; }

    // Every page in both themes, saved for a person to look at, and walked as a
    // keyboard or screen-reader user meets it (names, Tab order, visible focus).
    void shots_data()
    {
        // The number goes to setTheme as it is and also picks the suffix of the saved picture: 0
        // gives "light", any other value "dark".
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void shots()
    {
        QFETCH(int, theme);
        env->setTheme(theme);
        QDir().mkpath(QString::fromUtf8(zelvora_test_shots_dir()));
        const QString folder = QDir::homePath() + "/Documents/Quarterly reports";
        QVERIFY(QDir().mkpath(folder));
        // Shows one page as a window of its own, saves its picture and runs the checks on it. The
        // QVERIFY macros return from this lambda and not from shots(), so a page that fails is
        // recorded while the pages after it are still saved and walked. In the dark theme the name
        // "wizard-done" ends up as wizard-done-dark.png.
        const auto save = [&](QWidget *page, const QString &name) {
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
            // Being exposed does not mean that pending layout and paint events are done; the short
            // wait lets them run before the picture is taken.
            QTest::qWait(30);
            const QImage image = page->grab().toImage();
            // A page that painted nothing would still give a valid image, so more than three
            // colours are asked for before the picture counts as a page.
            QVERIFY2(distinctColours(image) > 3, qPrintable(name));
            QVERIFY(image.save(QString("%1/%2-%3.png").arg(QString::fromUtf8(zelvora_test_shots_dir()), name, theme ? "dark" : "light")));
            const QStringList unreadable = text_contrast::unreadableTexts(page);
            QVERIFY2(unreadable.isEmpty(), qPrintable(name + ": " + unreadable.join("; ")));
            a11y_walk::walk(page, name);
            const QStringList wording = wordingProblems(page);
            QVERIFY2(wording.isEmpty(), qPrintable(name + ": " + wording.join(" | ")));
        };
        {
            CreateRepoDialog empty(env->windows(), Account(), QString(), nullptr);
            empty.resize(430, 760);
            save(&empty, "create-library-empty");
            CreateRepoDialog chosen(env->windows(), Account(), folder, nullptr);
            chosen.resize(430, 760);
            save(&chosen, "create-library-folder");
            // click() sends the clicked signal as a press by the user does, while setChecked()
            // would send just the toggled one, so handlers connected to either run here.
            chosen.mSection2_rb->click();
            chosen.mEncrypteCheckBox->click();
            save(&chosen, "create-library-name");
        }
        {
            ServerRepo repo;
            repo.id = "r";
            // The angle brackets and the ampersand are there on purpose: a label that took this
            // name for markup would lose "<notes>" from the sentence. Group 3 with permission "r"
            // is the case for which summaryShareIcons expects the share-group icon.
            repo.name = "Team <notes> & plans";
            repo.type = "grepo";
            repo.groupId = 3;
            repo.permission = "r";
            wizard_summary summary(nullptr, QIcon(":/images/main-panel/library-normal.svg").pixmap(40),
                                   repo.name, "3 minutes ago", "Quarterly reports",
                                   wizard_summary::Download, folder, &repo);
            summary.resize(430, 800);
            save(&summary, "wizard-summary");
            // The summary has to accept a null library. In that case shareIconName falls back to
            // "share-own", which summaryShareIcons checks.
            wizard_summary upload(nullptr, QIcon(":/images/main-panel/library-normal.svg").pixmap(40), "Reports",
                                  "now", "Quarterly reports", wizard_summary::Upload, folder, nullptr);
            upload.resize(430, 800);
            save(&upload, "wizard-summary-upload");
            // The time is in seconds since the epoch, so 180 seconds back makes the library three
            // minutes old.
            repo.mtime = QDateTime::currentSecsSinceEpoch() - 180;
            // The override is set through a free function and is not tied to a dialog, so it has
            // to be in place before sync is built and put back right after. noFolder is built
            // after the reset, because its check expects a page that starts without a download
            // folder and hides the folder's name.
            setWizardDownloadDirOverride(QDir::homePath() + "/Documents");
            DownloadRepoDialog sync(env->windows(), Account(), repo, QString(), nullptr);
            setWizardDownloadDirOverride(QString());
            save(&sync, "sync-library");
            DownloadRepoDialog noFolder(env->windows(), Account(), repo, QString(), nullptr);
            QVERIFY(noFolder.mFolderName->isHidden());
        }
        wizard_done done;
        done.resize(430, 800);
        save(&done, "wizard-done");
        // Set on a page that is already shown, so the second picture also proves that the layout
        // takes in a long text that arrives late.
        done.setDetail("Your folder \"/home/u/Zelvora/My data\" is set up. Put the files you want to keep in sync "
                       "with the cloud into it; you can also synchronize other local folders with the cloud.");
        save(&done, "wizard-done-detail");
        InitVirtualDriveDialog drive(Account(), nullptr);
        save(&drive, "default-library");
    }
    // Each page where the program shows it (in the main window, or the
    // default library's failure in a window of its own), at the size it
    // opens with and at the smallest its window allows: nothing scrolls
    // sideways, is cut off at the right or has a text bigger than its
    // label; buttons side by side are of one height. The pictures are
    // kept beside the others (fit-*.png).
    void pagesFitTheirWindow_data()
    {
        // Each name has to be known to a branch of the test function. A name that matches none of
        // them leaves the page pointer empty and ends in the branch for the default library's
        // failure window, so a new page needs a new branch as well as a new entry here.
        layout_fit::addFitRows("page", {"create-library-empty", "create-library-folder",
                                        "create-library-name", "wizard-summary", "wizard-done",
                                        "default-library-failed"});
    }
    void pagesFitTheirWindow()
    {
        QFETCH(QString, page);
        QFETCH(bool, smallest);
        QFETCH(int, theme);
        env->setTheme(theme);
        const QString folder = QDir::homePath() + "/Documents/Quarterly reports";
        QVERIFY(QDir().mkpath(folder));
        MainWindow mainWindow(env->windows());
        // Declared after the main window and therefore destroyed before it. If a check returns
        // early, the page is deleted first and takes itself out of its parent, so the window does
        // not delete it a second time.
        std::unique_ptr<QWidget> shown;
        if (page.startsWith("create-library")) {
            auto *create = new CreateRepoDialog(env->windows(), Account(),
                                                page == "create-library-empty" ? QString() : folder, nullptr);
            if (page == "create-library-name") {
                create->mSection2_rb->click();
                create->mEncrypteCheckBox->click();
            }
            shown.reset(create);
        } else if (page == "wizard-summary") {
            shown.reset(new wizard_summary(nullptr, QIcon(":/images/main-panel/library-normal.svg").pixmap(40),
                                           "Team notes", "3 minutes ago", "Quarterly reports",
                                           wizard_summary::Upload, folder, nullptr));
        } else if (page == "wizard-done") {
            shown.reset(new wizard_done);
        }
        // The window that is resized, measured and saved: the main window for a pushed page, the
        // dialog itself for the failure case.
        QWidget *window = &mainWindow;
        if (shown) {
            mainWindow.showWindow();
            mainWindow.pushWizardWidget(shown.get(), true);
        } else {
            // The failed state is put together by hand, since no server is asked here: the text is
            // set, two buttons are hidden and mSubmitBtn is the one left to press.
            auto *drive = new InitVirtualDriveDialog(Account(), nullptr);
            // As a failure leaves it: the reason and a button to close.
            drive->mStatusText->setText("Failed to create default library:\n\n"
                                        "The server version must be 2.1 or higher to support this.");
            drive->mOkBtn->hide();
            drive->mSkipBtn->hide();
            drive->mSubmitBtn->show();
            shown.reset(drive);
            window = drive;
            drive->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (smallest)
            window->resize(window->minimumSize());
        // A resize reaches the nested layouts through the event loop, so geometry read without
        // this wait could still be that of the old size.
        QTest::qWait(30);
        // Problems are gathered in a list and judged at the end. One run then reports all of them
        // together, and the picture is saved even when the layout is wrong.
        QStringList wrong = layout_fit::problems(window);
        wrong << layout_fit::unevenButtonRows(window);
        // The library and the local folder are two cards of one
        // kind: the same size and place across, their picture and their
        // name at the same place inside.
        if (auto *summary = qobject_cast<wizard_summary *>(shown.get())) {
            QWidget *cloud = summary->findChild<QWidget *>("Repo");
            QWidget *local = summary->findChild<QWidget *>("folderBox");
            QVERIFY(cloud && local);
            // Both rectangles are mapped to the summary's coordinates, since the cards may sit in
            // different parents. Only x and the size are compared, because one card stands above
            // the other and their y has to differ.
            const QRect a(cloud->mapTo(summary, QPoint(0, 0)), cloud->size());
            const QRect b(local->mapTo(summary, QPoint(0, 0)), local->size());
            if (a.x() != b.x() || a.size() != b.size())
                wrong << QString("the cards differ: cloud %1,%2 %3x%4, local %5,%6 %7x%8")
                             .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                             .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
            // Position of a named part relative to its card. A part that is not found counts as
            // (-1, -1), so a part missing from one of the two cards shows up as a difference.
            const auto offset = [](QWidget *card, const char *name) {
                auto *part = card->findChild<QWidget *>(name);
                return part ? part->mapTo(card, QPoint(0, 0)) : QPoint(-1, -1);
            };
            for (auto [cloudPart, localPart] : {std::pair{"lRepo2", "lRepo3"}, std::pair{"lFolderName2", "lLocalName"}})
                if (offset(cloud, cloudPart) != offset(local, localPart))
                    wrong << QString("%1 sits at %2,%3 of its card, %4 at %5,%6")
                                 .arg(cloudPart).arg(offset(cloud, cloudPart).x()).arg(offset(cloud, cloudPart).y())
                                 .arg(localPart).arg(offset(local, localPart).x()).arg(offset(local, localPart).y());
            // One frame for both, drawn by the theme, not one card framed
            // and the other bare.
            // (Each card drawn alone: at the smallest size one is scrolled
            // out of the window's picture.)
            const QImage first = cloud->grab().toImage(), second = local->grab().toImage();
            // Samples the middle column: row 0 is the card's top edge, where a frame would be, and
            // row 5 is a little inside, where the fill is. Comparing both rows catches a frame on
            // one card alone as well as a different background.
            const auto at = [](const QImage &card, int y) { return card.pixel(card.width() / 2, y); };
            if (at(first, 0) != at(second, 0) || at(first, 5) != at(second, 5))
                wrong << "the cards are framed or filled unlike each other";
        }
        // The message stands beside its icon, not across the window from it.
        if (auto *drive = qobject_cast<InitVirtualDriveDialog *>(window)) {
            // Both positions are relative to the parent widget. QRect::right() is the last pixel
            // inside, left + width - 1, so widgets that touch have a gap of 1. An icon at x 20
            // that is 32 wide ends at 51, and a message at x 60 is then 9 px away.
            const int gap = drive->mStatusText->x() - drive->mStatusIcon->geometry().right();
            if (gap > 24)
                wrong << QString("the message is %1 px from its icon").arg(gap);
        }
        const QString name =
            QString("fit-%1-%2-%3.png").arg(page, smallest ? "smallest" : "default", theme ? "dark" : "light");
        // Saved before the verdict below, so that a failing layout leaves a picture to look at.
        // The smallest dark done page becomes fit-wizard-done-smallest-dark.png.
        QVERIFY(window->grab().save(QDir(QString::fromUtf8(zelvora_test_shots_dir())).filePath(name)));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1x%2: ").arg(window->width()).arg(window->height()) + wrong.join("; ")));
        // The page belongs to the unique_ptr, so the main window has to let go of it before it is
        // deleted. The failure dialog was not pushed and needs no pop.
        if (window == &mainWindow)
            mainWindow.popWidget(shown.get());
    }

    // The password fields' eye, under the application's style sheet, in
    // both themes: inside the field and drawn (pixels that stand out from
    // the field where the button is).
    void passwordEyesAreDrawn_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void passwordEyesAreDrawn()
    {
        QFETCH(int, theme);
        env->setTheme(theme);
        CreateRepoDialog page(env->windows(), Account(), QDir::homePath(), nullptr);
        page.resize(450, 640);
        // The password fields belong to the second section and appear once encryption is ticked,
        // so both clicks have to come before the page is shown and measured.
        page.mSection2_rb->click();
        page.mEncrypteCheckBox->click();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (PasswordEdit *field : {page.mPassword, page.mPasswordAgain}) {
            // The button's geometry is relative to the field. The same coordinates therefore serve
            // for the containment check and for reading pixels from the field's picture, given one
            // image pixel per widget pixel.
            const QRect eye = field->viewButton()->geometry();
            QVERIFY(field->rect().contains(eye));
            const QImage picture = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The reference colour is taken two pixels left of the button at half its height,
            // which is bare field as long as the text is empty and the button does not touch the
            // left edge.
            const QRgb background = picture.pixel(eye.left() - 2, eye.center().y());
            int inked = 0;
            // QRect's bottom and right are inclusive, hence the <= in both loops. A comparison
            // counts as 1 when it holds: on a field of gray 255 a stroke of gray 120 differs by
            // 135 and is counted, a faint edge of gray 230 differs by 25 and is not.
            for (int y = eye.top(); y <= eye.bottom(); ++y)
                for (int x = eye.left(); x <= eye.right(); ++x)
                    inked += qAbs(qGray(picture.pixel(x, y)) - qGray(background)) > 60;
            QVERIFY2(inked >= 15, qPrintable(field->objectName() + ": " + QString::number(inked)));
        }
    }

    // The chosen folder's chip shows a name that fits the card whole, at
    // the main window's opening size and its smallest, and cuts a longer
    // one short inside the card.
    void folderChipShowsTheNameThatFits_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("smallest");
        QTest::addColumn<bool>("whole");
        // Two names at two sizes make four rows. addRow formats its title like printf, which
        // newRow does not do.
        for (const bool smallest : {false, true}) {
            const char *size = smallest ? "smallest" : "default size";
            QTest::addRow("short name, %s", size) << "Quarterly reports" << smallest << true;
            QTest::addRow("long name, %s", size) << "Quarterly reports of the northern region sales team 2026"
                                                 << smallest << false;
        }
    }
    void folderChipShowsTheNameThatFits()
    {
        QFETCH(QString, folder);
        QFETCH(bool, smallest);
        QFETCH(bool, whole);
        const QString path = QDir::homePath() + "/Documents/" + folder;
        QVERIFY(QDir().mkpath(path));
        MainWindow window(env->windows());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = new CreateRepoDialog(env->windows(), Account(), path, nullptr);
        window.pushWizardWidget(page, true);
        if (smallest)
            window.resize(window.minimumSize());
        // Checked before the name itself, so that a chip wider than its card is reported as a
        // layout problem and not as a wrong text.
        const QStringList wrong = layout_fit::problems(&window);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
        const QString shown = page->lClearFolderName_1->text();
        // Comparing two booleans tests both directions: a short name that was cut fails, and so
        // does a long name that is claimed to fit.
        QCOMPARE(shown == folder, whole);
        if (!whole)
            QVERIFY2(shown.endsWith("...") && shown.size() > 12, qPrintable(shown));
        QCOMPARE(page->lClearFolderName_1->toolTip(), path);
        // The window has to release the page before the delete below, or it would keep a pointer
        // to a widget that is gone.
        window.popWidget(page);
        delete page;
    }

    void cleanupTestCase() { delete env; }

    // One page is closed four times and the spy keeps counting across them: the cancel button adds
    // nothing, Return and Enter add one each, and the submit button makes it 3.
    void donePageKeysAndButtons()
    {
        wizard_done page;
        QSignalSpy quit(&page, &wizard_done::quit);
        page.show();
        // A QDialog closes on Escape by default, so the page has to swallow that key itself. A
        // letter and the space bar stand for keys that mean nothing here.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_A, Qt::Key_Space})
            QTest::keyClick(&page, key);
        QVERIFY(page.isVisible());
        QCOMPARE(quit.count(), 0);
        page.findChild<QPushButton *>("mCancelBtn")->click();
        QCOMPARE(page.result(), 100);
        QCOMPARE(quit.count(), 0);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            page.show();
            QTest::keyClick(&page, key);
            QVERIFY(!page.isVisible());
        }
        page.show();
        page.findChild<QPushButton *>("mSubmitBtn")->click();
        QCOMPARE(quit.count(), 3);
        QCOMPARE(page.result(), 100);
    }

    void summarySentenceEscapesNames()
    {
        // The arguments are direction, local name and cloud name. Both names carry markup
        // characters, so escaping just one of them would be noticed.
        const QString text = wizard_summary::sentence(wizard_summary::Upload, "<b>x</b>", "a&b");
        QVERIFY(text.contains("&lt;b&gt;x&lt;/b&gt;"));
        QVERIFY(text.contains("a&amp;b"));
        QVERIFY(text.indexOf("&lt;b&gt;") < text.indexOf("a&amp;b")); // upload: local first
        const QString down = wizard_summary::sentence(wizard_summary::Download, "local", "cloud");
        QVERIFY(down.indexOf("cloud") < down.indexOf("local"));
        // 7 is none of the directions used here; such a value has to fall back to the wording of a
        // sync.
        QVERIFY(wizard_summary::sentence(7, "l", "c").contains("Synchronize"));
    }

    void summaryNamesTheNewFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // The result is made of the last two parts of the path, with a trailing slash ignored. A
        // folder directly below the root has no parent name, so "/Demo" gives "Demo" without a
        // leading slash.
        QTest::newRow("inside a folder") << "/home/u/SyncHere/Demo" << "SyncHere/Demo";
        QTest::newRow("trailing slash") << "/home/u/SyncHere/Demo/" << "SyncHere/Demo";
        QTest::newRow("at the root") << "/Demo" << "Demo";
    }
    void summaryNamesTheNewFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(wizard_summary::newFolderName(path), shown);
    }

    // Download and upload point opposite ways; a sync shows both.
    void summaryArrowsFollowTheDirection()
    {
        const QStringList down = wizard_summary::arrowImages(wizard_summary::Download);
        const QStringList up = wizard_summary::arrowImages(wizard_summary::Upload);
        const QStringList both = wizard_summary::arrowImages(wizard_summary::Synchronize);
        // There are two arrows in the list, one for each place on the page. A one-way transfer
        // fills both with the same image, which is why first and last are compared.
        QCOMPARE(down.size(), 2);
        QCOMPARE(down.first(), down.last());
        QCOMPARE(up.first(), up.last());
        QVERIFY(down.first() != up.first());
        QCOMPARE(both, QStringList({down.first(), up.first()}));
        wizard_summary page(nullptr, QPixmap(), "Demo", "now", "SyncHere/Demo", wizard_summary::Download,
                            "/home/u/SyncHere/Demo", nullptr);
        const QImage top = page.findChild<QLabel *>("mLogo2")->pixmap().toImage();
        const QImage bottom = page.findChild<QLabel *>("mLogo1")->pixmap().toImage();
        // Two null images compare equal, so without this check the comparison below would pass on
        // a page that shows no arrows.
        QVERIFY(!top.isNull());
        QCOMPARE(top, bottom);
    }

    void summaryShareIcons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("groupId");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("isVirtual");
        QTest::addColumn<QString>("icon");
        // The rows fix how the icon is chosen. An own library gets one unless it is virtual. A
        // group library needs a group id other than 0, and then its permission decides: "rw"
        // counts as own, "r" as group. An unknown type has no icon.
        QTest::newRow("own") << "repo" << 0 << "rw" << false << "share-own";
        QTest::newRow("own virtual") << "repo" << 0 << "rw" << true << "";
        QTest::newRow("shared") << "srepo" << 0 << "r" << false << "share-me";
        QTest::newRow("group without id") << "grepo" << 0 << "rw" << false << "";
        QTest::newRow("group rw") << "grepo" << 5 << "rw" << false << "share-own";
        QTest::newRow("group r") << "grepo" << 5 << "r" << false << "share-group";
        QTest::newRow("other") << "xrepo" << 0 << "rw" << false << "";
    }
    void summaryShareIcons()
    {
        QFETCH(QString, type);
        QFETCH(int, groupId);
        QFETCH(QString, permission);
        QFETCH(bool, isVirtual);
        QFETCH(QString, icon);
        ServerRepo repo;
        repo.type = type;
        repo.groupId = groupId;
        repo.permission = permission;
        repo.isVirtual = isVirtual;
        QCOMPARE(wizard_summary::shareIconName(&repo), icon);
        // Independent of the row: without a library the icon is that of an own one.
        QCOMPARE(wizard_summary::shareIconName(nullptr), QString("share-own"));
    }

    void summaryConfirmsOnceAndElides()
    {
        // 200 characters for the path and 120 for each name are far more than a page 450 px wide
        // can show, so the texts have to be cut.
        const QString longPath = "/data/" + QString(200, 'p');
        wizard_summary page(nullptr, QPixmap(), QString(120, 'c'), "now", QString(120, 'l'),
                            wizard_summary::Upload, longPath, nullptr);
        QSignalSpy confirm(&page, &wizard_summary::confirm);
        page.resize(450, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *path = page.findChild<QLabel *>("lFolderPath");
        QVERIFY(path->text().endsWith("..."));
        QCOMPARE(path->toolTip(), longPath);
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(page.isVisible());
        // This button leaves the summary without confirming, so the page is shown again for the
        // next step.
        page.findChild<QPushButton *>("mRestartBtn")->click();
        QCOMPARE(confirm.count(), 0);
        page.show();
        QTest::keyClick(&page, Qt::Key_Return);
        // Exactly one signal: Return must not be handled both by the page and by a default button.
        QCOMPARE(confirm.count(), 1);
    }

    void firstRunFolders()
    {
        const QString home = QDir::homePath();
        // Starts from an empty home and no data folder, so whatever exists later was made by the
        // dialog or by this test.
        QDir(home).removeRecursively();
        QVERIFY(QDir().mkpath(home));
        const QString data = qEnvironmentVariable("XDG_DATA_HOME") + "/zelvora";
        QDir(data).removeRecursively();
        // Something named like the brand folder counts as present.
        QFile brand(QDir(home).filePath("zelvora"));
        QVERIFY(brand.open(QIODevice::WriteOnly));
        brand.close();
        // The first round has to create the data folder, the second finds it there. Both have to
        // announce the path once and leave the file named like the brand folder untouched.
        for (int run = 0; run < 2; run++) {
            InitDrovikDialog init;
            QSignalSpy set(&init, &InitDrovikDialog::drovikDirSet);
            init.onOkClicked();
            QCOMPARE(set.count(), 1);
            QCOMPARE(set.first().first().toString(), data);
            QVERIFY(QFileInfo(data).isDir());
            QVERIFY(QFileInfo(home + "/zelvora").isFile());
        }
        QVERIFY(QFile::remove(home + "/zelvora"));
        QVERIFY(QDir(data).removeRecursively());
        // A plain file now takes the place of the data folder, so creating a directory at that
        // path has to fail.
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        InitDrovikDialog init;
        QSignalSpy set(&init, &InitDrovikDialog::drovikDirSet);
        // Has to be created before onOkClicked, because the message box opens inside that call and
        // waits for an answer.
        BoxAnswer boxes;
        init.onOkClicked();
        QCOMPARE(set.count(), 0);
        QCOMPARE(boxes.texts, QStringList{"Failed to create folder " + data});
        // The brand folder is made even though the data folder could not be: the name was freed
        // above, and the failure does not undo it.
        QVERIFY(QFileInfo(home + "/zelvora").isDir());
        // Takes the blocking file away, so that later code can use the path as a folder again.
        QFile::remove(data);
    }

    void createPageChecksInput_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("warning");
        const QString docs = QDir::homePath() + "/docs";
        // Each row breaks one rule and leaves the others kept, so the warning can be traced to a
        // single check. A "*" stands for some box whose text does not begin with "Password".
        QTest::newRow("no folder") << "" << "n" << false << "" << "" << "Please choose the folder to sync";
        QTest::newRow("missing") << docs + "/gone" << "n" << false << "" << ""
                                 << "The folder " + docs + "/gone does not exist";
        QTest::newRow("home itself") << QDir::homePath() << "n" << false << "" << ""
                                     << "Your home folder itself cannot be synced. Please choose a folder inside it.";
        QTest::newRow("blank name") << docs << "  " << false << "" << "" << "Please enter the name";
        // Three blanks count as no password, although a password with blanks at its ends is
        // accepted further down.
        QTest::newRow("blank password") << docs << "n" << true << "   " << "   " << "Please enter the password";
        // Passwords are used as typed: trailing blanks make a different one.
        QTest::newRow("differ in blanks") << docs << "n" << true << "pw " << "pw" << "Passwords don't match";
        // Past the password checks the daemon decides; this test has none.
        QTest::newRow("no daemon") << docs << "n" << true << " pw " << " pw " << "*";
    }
    void createPageChecksInput()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, encrypted);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, warning);
        QVERIFY(QDir().mkpath(QDir::homePath() + "/docs"));
        CreateRepoDialog page(env->windows(), Account(), folder, nullptr);
        page.show();
        // Typed after the page is built, because the constructor fills in the folder's own name
        // and would hide a blank one.
        page.mName->setText(name);
        if (encrypted)
            page.mEncrypteCheckBox->click();
        // isHidden() reads the widget's own flag. isVisible() would also depend on its parents,
        // and the section with these fields need not be open at this point.
        QCOMPARE(!page.mPassword->isHidden(), encrypted);
        page.mPassword->setText(password);
        page.mPasswordAgain->setText(again);
        BoxAnswer boxes;
        page.mOkBtn->click();
        // One box and no more: the page has to stop at the first rule that is broken.
        QCOMPARE(boxes.texts.size(), 1);
        if (warning != "*")
            QCOMPARE(boxes.texts.first(), warning);
        else
            QVERIFY(!boxes.texts.first().startsWith("Password"));
        QVERIFY(page.mSection1_rb->isChecked()); // nothing moved on
    }

    void createPageShowsChosenFolder()
    {
        const QString folder = QDir::homePath() + "/docs/Reports";
        QVERIFY(QDir().mkpath(folder));
        CreateRepoDialog page(env->windows(), Account(), folder, nullptr);
        page.show();
        QCOMPARE(page.mName->text(), QString("Reports"));
        QVERIFY(!page.mDropArea->isVisible());
        // A signal is a public member function in Qt 5 and later, so calling it runs the connected
        // slots without a simulated mouse press.
        page.mClickableWgt_1->clicked(); // the chip clears the folder
        QCOMPARE(page.mDirectory->text(), QString());
        QVERIFY(page.mDropArea->isVisible());
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(page.isVisible());
    }

    void syncPageTargetStaysInParent()
    {
        const QString parent = QDir::homePath() + "/libs";
        QVERIFY(QDir().mkpath(parent));
        ServerRepo repo;
        repo.id = "r1";
        // A library name comes from the server and may contain a path separator. Used as it is,
        // "../escape" would lead out of the chosen folder.
        repo.name = "../escape";
        DownloadRepoDialog page(env->windows(), Account(), repo, QString(), nullptr);
        page.mDirectory->setText(parent);
        const QString target = page.targetFolder();
        // The parent of the target is compared with the chosen folder, whatever the last part has
        // become.
        QCOMPARE(QFileInfo(target).absolutePath(), parent);
        QCOMPARE(createAlternativeFolder(parent, "../escape"), parent + "/.._escape");
        // The same call gives another name the second time, because the first one left its folder
        // on the disk. This also shows that targetFolder above only worked out a path: had it made
        // the folder, the first call would already have returned "-1".
        QCOMPARE(createAlternativeFolder(parent, "../escape"), parent + "/.._escape-1");
    }

    void syncPageMergesOnlyOnYes()
    {
        const QString parent = QDir::homePath() + "/merge";
        QVERIFY(QDir().mkpath(parent + "/Lib"));
        ServerRepo repo;
        repo.id = "r2";
        repo.name = "Lib";
        DownloadRepoDialog page(env->windows(), Account(), repo, QString(), nullptr);
        page.mDirectory->setText(parent);
        // Escape on the merge question: nothing is made, no summary opens.
        {
            // The inner block ends this BoxAnswer before the next one is created, so the two do
            // not compete for the same box.
            BoxAnswer escape;
            page.mSubmitBtn->click();
            QCOMPARE(escape.texts.size(), 1);
            QCOMPARE(page.height(), 800);
        }
        QCOMPARE(QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Lib"});
        // No: a fresh folder beside it, then Back on the summary.
        BoxAnswer no({"no_btn", "mRestartBtn"});
        page.mSubmitBtn->click();
        QCOMPARE(no.texts.size(), 2); // the question, then the summary
        QVERIFY(QFileInfo(parent + "/Lib-1").isDir());
        QCOMPARE(page.height(), 800);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below, after the class is complete.
ZELVORA_TEST_MAIN(TestSetupPages)
#include "tst_setup_pages.moc"
