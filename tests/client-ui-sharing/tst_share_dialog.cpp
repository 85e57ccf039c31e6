// The share dialog against the stand-in server: the download-link page
// opened from the command channels, a link made and deleted through the
// section's controls, sections for a file, the title of an item, and the
// accordion that keeps one section open, the frame (clicks on sections,
// dragging by the title, the height rule), encrypted libraries, and the QR
// window that opens as the dialog's child, and the toast after a copy.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "../client-api/api-test-env.h"
#include "client/services/repo-service.h"
#include "client/ui/sharing/link-section.h"
#include "client/ui/sharing/share-dialog.h"
#include "client/ui/sharing/shared-link-dialog.h"
#include "client/ui/sharing/upload-link-dialog.h"
#include "client/widgets/popup.h"
#include "tests/support/qt-test-main.h"

namespace {

// The event goes straight to the named widget. Qt does no hit test here, so a press on a page
// reaches the page even where a child might lie under that point. sendEvent() returns after the
// handler has run, so the caller can check the outcome on its next line.
void press(QWidget *widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
{
    // The global point is worked out from where the widget is at the time of the call. A second
    // event sent after the window has moved therefore starts from the new place, not from the
    // place of the first press.
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent event(type, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QObject has to be the first base class, as moc requires. The server, the account and the applet
// used below are not declared here and come from ServerTestCase.
class TestShareDialog : public QObject, private ServerTestCase
{
    Q_OBJECT
private:
    // One library made in initTestCase() serves the whole class, so a test that leaves a link
    // behind would be seen by the tests after it.
    QString repoId;

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        repoId = server->newLibrary(QStringLiteral("Photos"));
        // The current account differs from the one handed to the dialogs, and a host under
        // .invalid does not resolve. A dialog that asked the current account instead of its own
        // would get no answer from the test server.
        applet->accounts()->setCurrentAccount(Account(QUrl("https://elsewhere.invalid"), "bob@x", "t"));
    }
    void cleanupTestCase() { tearDownServer(); }

    void titles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("library") << "/" << "Photos";
        // The name holds a tag and an entity that must come out letter for letter, neither drawn
        // in bold nor decoded to a plain ampersand.
        QTest::newRow("file") << "/a/My file <b>x&amp;.txt" << "My file <b>x&amp;.txt";
        // The slash at the end is not part of the name: "/a/b/" gives "b", while "/" alone falls
        // back to the library's name.
        QTest::newRow("folder") << "/a/b/" << "b";
    }
    void titles()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", path, false, ShareDialog::MODE_BASE);
        QCOMPARE(dialog.label_green->text(), title);
        // text() returns the same string however the label draws it, so the format needs a check
        // of its own. Under QLabel's default, automatic format, a name with tags could be drawn as
        // rich text.
        QCOMPARE(dialog.label_green->textFormat(), Qt::PlainText);
        // The link sections are named alike, in sentence case.
        QCOMPARE(QStringList({dialog.dl.textBtn->text(), dialog.ul.textBtn->text()}),
                 QStringList({"Download link", "Upload link"}));
    }

    void fileOffersDownloadAndInternalLinksOnly()
    {
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a.txt", true, ShareDialog::MODE_EXTERNAL);
        // The dialog is not shown in this test, so isVisible() would be false for every page.
        // isHidden() tells the pages that were hidden on purpose from those merely waiting for
        // their window.
        for (QWidget *hidden : {dialog.mDULpage, dialog.mULpage, dialog.mUSLpage, dialog.mGSLpage})
            QVERIFY(hidden->isHidden());
        QVERIFY(!dialog.mDLpage->isHidden());
        QVERIFY(!dialog.mILpage->isHidden());
    }

    // Headers and empty parts of a section toggle it; its controls do not.
    void sectionsToggle()
    {
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a/", false, ShareDialog::MODE_INTERNAL);
        dialog.show();
        // The text button opens the section and the icon button closes it, which shows that both
        // lead to the same toggle. The third click opens it again, so that the click on the link
        // field has an open section to leave alone.
        dialog.il.textBtn->click();
        QCOMPARE(dialog.currentSection(), int(ShareDialog::INTERNAL_LINK));
        QVERIFY(!dialog.mILconntent->isHidden());
        dialog.il.iconBtn->click();
        QCOMPARE(dialog.currentSection(), int(ShareDialog::NO_SECTION));
        QVERIFY(dialog.mILconntent->isHidden());
        dialog.il.textBtn->click();
        QCOMPARE(dialog.currentSection(), int(ShareDialog::INTERNAL_LINK));

        // Qt hands a mouse event that a widget does not accept on to its parent. If this click got
        // through to the page, the page would toggle and the section would close.
        QTest::mouseClick(dialog.mILIternalLink, Qt::LeftButton);
        QCOMPARE(dialog.currentSection(), int(ShareDialog::INTERNAL_LINK));
        press(dialog.mILpage, QPoint(3, 3)); // the section's margin
        QCOMPARE(dialog.currentSection(), int(ShareDialog::NO_SECTION));
        press(dialog.mGSLpage, QPoint(3, 3));
        QCOMPARE(dialog.currentSection(), int(ShareDialog::GROUP_SHARE));

        // Going back also closes the open section, so the page does not keep GROUP_SHARE as its
        // state while the first page is in front.
        dialog.mINTreturn->click();
        QCOMPARE(dialog.mMainStack->currentWidget(), dialog.mBasepage);
        QCOMPARE(dialog.currentSection(), int(ShareDialog::NO_SECTION));
        press(dialog.mBaseExtpage, QPoint(3, 3));
        QCOMPARE(dialog.mMainStack->currentWidget(), dialog.mEXTpage);
    }

    // The QR window is a modal child of the share dialog, so it opens above
    // it; no window of the family asks to stay above every other program.
    void qrWindowIsAChildAboveTheShareDialog()
    {
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a/", false, ShareDialog::MODE_INTERNAL);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.il.textBtn->click();
        // The link is put in by hand, so what the QR button gets does not depend on an answer from
        // the server.
        dialog.mILIternalLink->setText(QStringLiteral("https://files.example.org/library/a/"));
        // The values are copied while the QR window is up, because it may be gone once the click
        // returns. onTop starts as true, the failing value, so it passes only if it was really
        // read.
        struct Seen {
            QWidget *parent = nullptr;
            bool window = false, modal = false, onTop = true;
            QString title;
        };
        std::optional<Seen> seen;
        // The timer must be set before the click. The click runs the modal window's own event loop
        // and comes back after that window closes, so the look at the window and the close() have
        // to happen from inside that loop. With no modal window found, seen stays empty and the
        // check after the click fails.
        QTimer::singleShot(0, this, [&] {
            QWidget *qr = QApplication::activeModalWidget();
            if (!qr)
                return;
            seen = Seen{qr->parentWidget(), qr->isWindow(), qr->isModal(),
                        bool(qr->windowFlags() & Qt::WindowStaysOnTopHint), qr->windowTitle()};
            qr->close();
        });
        dialog.mILQR->click();
        QVERIFY(seen);
        QCOMPARE(seen->parent, &dialog);
        QVERIFY(seen->window && seen->modal);
        QVERIFY(!seen->onTop);
        QCOMPARE(seen->title, QStringLiteral("QR code"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowStaysOnTopHint));
        SharedLinkDialog shared(applet->applet->prompts(), "https://files.example.org/l/1", repoId, "/a/", account);
        UploadLinkDialog upload("https://files.example.org/u/1", &dialog);
        // The list type is spelled out because the two pointers have different classes and the
        // compiler could not deduce a common one. Window flags can be read without showing the
        // dialogs.
        for (QWidget *window : std::initializer_list<QWidget *>{&shared, &upload})
            QVERIFY2(!(window->windowFlags() & Qt::WindowStaysOnTopHint), window->metaObject()->className());
    }

    // "Copy" shows a toast; the toast goes by itself and leaves the dialog open.
    void copyLinkToastLeavesTheDialogOpen()
    {
        // Text left on the clipboard by an earlier run could otherwise pass for a copy made here.
        QApplication::clipboard()->clear();
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a/", false, ShareDialog::MODE_INTERNAL);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.il.textBtn->click();
        dialog.mILIternalLink->setText(QStringLiteral("https://files.example.org/library/a/"));
        dialog.mILIternalCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://files.example.org/library/a/"));
        // The test gets no pointer to the toast from the dialog, so it searches the application's
        // top-level widgets for a visible PopUp.
        PopUp *toast = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *popup = qobject_cast<PopUp *>(window); popup && popup->isVisible())
                toast = popup;
        QVERIFY(toast);
        QCOMPARE(toast->findChild<QLabel *>()->text(), QStringLiteral("The link is copied to the clipboard"));
        // Full opacity has to be seen first. While the toast is still fading in its opacity is
        // also below 1, and the next check would pass before the hold had even begun.
        QTRY_COMPARE(toast->getPopupOpacity(), 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(toast->getPopupOpacity() < 1.0f, 3000); // the hold is over
        // This gives the fade-out time to go on, so that a dialog closed along with its toast
        // would be noticed.
        QTest::qWait(200);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.currentSection(), int(ShareDialog::INTERNAL_LINK));
    }

    void dragOnlyByTheTitle()
    {
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/", false, ShareDialog::MODE_BASE);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint title = dialog.labelContainer->geometry().center();
        press(&dialog, title);
        // The move ends 30 px right of and 20 px below the press, and the dialog must shift by
        // just that much. The release must add nothing, though its global point is worked out
        // afresh from where the dialog then is.
        press(&dialog, title + QPoint(30, 20), QEvent::MouseMove);
        press(&dialog, title + QPoint(30, 20), QEvent::MouseButtonRelease);
        // The window system may apply a move later, so the position is waited for and not compared
        // at once.
        QVERIFY(waitFor([&] { return dialog.pos() == start + QPoint(30, 20); }));

        const QPoint moved = dialog.pos();
        // Same x as the title but 20 px above the lower edge, so the height of the press is what
        // decides between dragging and staying put.
        const QPoint below = QPoint(title.x(), dialog.height() - 20);
        press(&dialog, below);
        press(&dialog, below + QPoint(30, 20), QEvent::MouseMove);
        // Nothing should happen here, so there is no condition to wait for. A fixed pause gives a
        // wrong move time to show.
        QTest::qWait(50);
        QCOMPARE(dialog.pos(), moved);
    }

    // The dialog grows with what its open section shows and never shrinks.
    void heightFollowsTheOpenSection()
    {
        ShareDialog file(applet->windows(), account, repoId, "Photos", "/a.txt", true, ShareDialog::MODE_EXTERNAL);
        QCOMPARE(file.height(), 550); // the form's size: a file's 250 is no reason to shrink

        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a/", false, ShareDialog::MODE_EXTERNAL);
        QCOMPARE(dialog.height(), 550);
        dialog.openSection(ShareDialog::UPLOAD_LINK);
        // Whether the options show depends on the server saying that there is no upload link, so
        // the height is not settled until the section stops being busy.
        QVERIFY(waitFor([&] { return !dialog.linkSection(ShareDialog::UPLOAD_LINK)->busy(); }));
        QCOMPARE(dialog.height(), 550 + 190); // no link: the options show
        // The password fields add 120 px to the 740 reached so far, which makes 860. The height is
        // compared right after the click, so the dialog must resize within it.
        dialog.ulControls.usePasswd->click();
        QCOMPARE(dialog.height(), 550 + 190 + 120);
        // openSection() on the section that is already open closes it, just like a click on its
        // header. The 860 px stay.
        dialog.openSection(ShareDialog::UPLOAD_LINK); // closed
        QCOMPARE(dialog.height(), 550 + 190 + 120);
    }

    // An encrypted library offers internal sharing only, in the first row;
    // one the library list does not hold yet keeps both entries.
    void encryptedLibraryOffersInternalSharingOnly()
    {
        ServerRepo encrypted;
        encrypted.id = QStringLiteral("0e3c5a7b-1111-4222-8333-944455556666");
        encrypted.name = QStringLiteral("Vault");
        encrypted.encrypted = true;
        // The dialog gets no flag for encryption. It has to find the library by its id in this
        // list, so the list must be filled before the dialog is built.
        RepoService::instance()->setServerRepos({encrypted});
        ShareDialog dialog(applet->windows(), account, encrypted.id, "Vault", "/", false, ShareDialog::MODE_BASE);
        QVERIFY(dialog.mBaseExtpage->isHidden());
        // The internal entry moves up into row 1, which the external entry holds otherwise, so
        // hiding that one leaves no gap.
        QCOMPARE(dialog.mBASEpage_layout->itemAtPosition(1, 0)->widget(), dialog.mBaseIntpage);

        ShareDialog unknown(applet->windows(), account, "9f000000-0000-4000-8000-000000000000", "Other", "/", false,
                            ShareDialog::MODE_BASE);
        QVERIFY(!unknown.mBaseExtpage->isHidden());
        QCOMPARE(unknown.mBASEpage_layout->itemAtPosition(1, 0)->widget(), unknown.mBaseExtpage);
        // The service is one instance for the whole process, so the list is emptied for the tests
        // that follow.
        RepoService::instance()->setServerRepos({});
    }

    void downloadLinkThroughTheControls()
    {
        // The space, "&" and "#" would cut a URL or a form field short if the path were sent
        // without percent-encoding, so the link can be made only for a properly encoded path.
        ShareDialog dialog(applet->windows(), account, repoId, "Photos", "/a&b #1.txt", false,
                           ShareDialog::MODE_EXTERNAL_DOWNLOAD_LINK);
        dialog.show();
        QCOMPARE(dialog.mMainStack->currentWidget(), dialog.mEXTpage);
        // This mode opens the section by itself, but not necessarily inside the constructor, hence
        // the wait. The section then asks the server for a link, and the button's text is settled
        // once busy() is over.
        QVERIFY(waitFor([&] { return dialog.currentSection() == ShareDialog::DOWNLOAD_LINK; }));
        LinkSection *section = dialog.linkSection(ShareDialog::DOWNLOAD_LINK);
        QVERIFY(waitFor([&] { return !section->busy(); }));
        QCOMPARE(dialog.dlControls.generate->text(), QString("Generate link"));

        // It must be in place before the first click that can raise a message box. Its texts list
        // what the boxes said.
        BoxCloser closer;
        dialog.dlControls.usePasswd->click();
        QVERIFY(dialog.dlControls.passFirst->isVisible());
        dialog.dlControls.passFirst->setText("long-enough-pw");
        dialog.dlControls.passSecond->setText("different-pw");
        dialog.dlControls.generate->click();
        QVERIFY(waitFor([&] { return !closer.texts.isEmpty(); }));
        QCOMPARE(closer.texts.first(), QString("The passwords do not match"));

        // After the refusal the first password is still in its field, so correcting the second one
        // is enough to try again.
        dialog.dlControls.passSecond->setText("long-enough-pw");
        dialog.dlControls.generate->click();
        QVERIFY(waitFor([&] { return !section->link().isEmpty() && !section->busy(); }));
        QCOMPARE(dialog.mDLLink->currentText(), section->link());
        QCOMPARE(dialog.dlControls.generate->text(), QString("Delete link"));
        // Entry 1 of the combo box is the plain link with "?dl=1" added. section->link() stays the
        // plain form, which is why the suffix is added by hand here.
        dialog.mDLLink->setCurrentIndex(1);
        QCOMPARE(dialog.mDLLink->currentText(), section->link() + "?dl=1");

        // Another section opens: the download section closes and its link stays its own.
        const QString link = section->link();
        dialog.openSection(ShareDialog::UPLOAD_LINK);
        QVERIFY(dialog.mDLconntent->isHidden());
        // The upload section makes its own request. Its empty link shows that the download link
        // was not carried over.
        QVERIFY(waitFor([&] { return !dialog.linkSection(ShareDialog::UPLOAD_LINK)->busy(); }));
        QVERIFY(dialog.linkSection(ShareDialog::UPLOAD_LINK)->link().isEmpty());
        dialog.openSection(ShareDialog::DOWNLOAD_LINK);
        // The download section is compared with the copy taken before the switch, and it must be
        // idle again before its button is clicked.
        QVERIFY(waitFor([&] { return section->link() == link && !section->busy(); }));
        dialog.dlControls.generate->click(); // Delete link
        // Deleting the link closes the section, so the test waits for NO_SECTION and not for the
        // button to change its text.
        QVERIFY(waitFor([&] { return dialog.currentSection() == ShareDialog::NO_SECTION; }));
        QVERIFY(section->link().isEmpty());
        // The one box is the password mismatch. Making and deleting the link must not have raised
        // another.
        QVERIFY(closer.texts.size() == 1);
    }
};

ZELVORA_TEST_MAIN(TestShareDialog)
#include "tst_share_dialog.moc"
