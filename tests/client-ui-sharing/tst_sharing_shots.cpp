// Renders every sharing window in the light and the dark theme into the
// build tree (ui-shots/, for a person to look at) with realistic links, and
// checks that each picture holds a drawn window and that no label is cut;
// the share dialog's sections and the private share go through the
// accessibility walk (names, Tab order, visible focus).
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "client/ui/sharing/shared-items-model.h"
#include "tests/support/accessibility-walk.h"
#include "tests/support/build-paths.h"
#include "tests/support/layout-fit.h"

#include "../client-api/api-test-env.h"
#include "../client-ui-windows/ui-test-env.h"
#include "client/ui/sharing/drovik-link-dialog.h"
#include "client/ui/sharing/link-section.h"
#include "client/ui/sharing/private-share-dialog.h"
#include "client/ui/sharing/share-dialog.h"
#include "client/ui/sharing/share-targets.h"
#include "client/ui/sharing/shared-items-view.h"
#include "client/ui/sharing/shared-link-dialog.h"
#include "client/ui/sharing/upload-link-dialog.h"
#include "client/widgets/qr-dialog.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"

class TestSharingShots : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase() and deleted in cleanupTestCase(). The dialogs in between borrow
    // its windows and prompts, so each dialog must be gone before the environment is.
    UiTestEnv *env = nullptr;
    QString outDir;
    TestServer *server = nullptr;
    // This account is made up and goes to the dialogs drawn from a link given as text.
    // serverAccount holds a token from a real login and serves the dialogs that load their content
    // from the test server.
    Account account{QUrl("https://cloud.example.org"), "alice@example.org", "token"};
    Account serverAccount;
    QString repoId;

    // Shares a folder with a request of its own, past the dialogs, so that they find existing
    // shares when they load.
    void shareFolder(const QString &path, const QString &type, const QString &who, const QString &permission)
    {
        QUrl url = server->url.resolved(QUrl("/api2/repos/" + repoId + "/dir/shared_items/"));
        // The path is encoded by hand, slashes included: "/Reports" is sent as "%2FReports".
        url.setQuery("p=" + QUrl::toPercentEncoding(path));
        QUrlQuery form;
        form.addQueryItem("share_type", type);
        // The field naming the receiver depends on the type: an e-mail goes in "username", a
        // number in "group_id".
        form.addQueryItem(type == "user" ? "username" : "group_id", who);
        form.addQueryItem("permission", permission);
        server->call("PUT", url, form.query(QUrl::FullyEncoded).toUtf8(),
                     {{"Authorization", "Token " + serverAccount.token.toUtf8()},
                      {"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // The "Shared To" title stands apart from the table of shares below it
    // (it sat on the table's frame), and the table shows its rows whole.
    static void sharedToTitleStandsApart(ShareDialog *dialog, const char *titleName)
    {
        auto *title = dialog->findChild<QLabel *>(titleName);
        QVERIFY(title && title->isVisible());
        SharedItemsTableView *table = nullptr;
        // The dialog holds several tables of this class. The right one is visible and has the same
        // parent as the title, which also puts both geometries in one coordinate system.
        for (auto *view : dialog->findChildren<SharedItemsTableView *>())
            if (view->isVisible() && view->parentWidget() == title->parentWidget())
                table = view;
        QVERIFY(table);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A title at y 10
        // with a height of 20 has its bottom at 29, so a table starting at 36 gives 36 - 29 - 1 =
        // 6, the smallest gap that passes.
        const int gap = table->geometry().top() - title->geometry().bottom() - 1;
        QVERIFY2(gap >= 6, qPrintable(QString("%1: %2 px").arg(titleName).arg(gap)));
        QVERIFY(!table->verticalScrollBar()->isVisible());
    }

    // A failed check here returns from this function alone. The test counts as failed, but
    // renderAll() goes on to the next window. On success the window is left closed, so a caller
    // that needs it visible must show it again.
    void save(QWidget *widget, const QString &name)
    {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QImage image = widget->grab().toImage();
        // A window that was not drawn would be a flat area of one or very few colours.
        QVERIFY2(distinctColours(image) > 3, qPrintable(name));
        // The theme is part of the file name, so the light and the dark run do not overwrite each
        // other's pictures.
        const QString theme = env->applet()->darkTheme() ? "dark" : "light";
        QVERIFY(image.save(QDir(outDir).filePath(name + "-" + theme + ".png")));
        const QStringList unreadable = text_contrast::unreadableTexts(widget);
        QVERIFY2(unreadable.isEmpty(), qPrintable(name + ": " + unreadable.join("; ")));
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            // A label that wraps may be narrower than its text on one line, so measuring it this
            // way would report it wrongly.
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                continue;
            const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
            // One pixel of tolerance: a text that needs 100 px passes in a label with 99 px
            // inside.
            QVERIFY2(needed <= label->contentsRect().width() + 1, qPrintable(name + ": " + label->text()));
        }
        widget->close();
    }

    void renderAll()
    {
        DrovikLinkDialog internal("https://cloud.example.org/smart-link/7b1f0c2e-4d3a-4e57-9a55-0c3b1c1e8f42/",
                                  "drovik://openfile?repo_id=5c1e7a2b&path=%2FReports%2F2026", nullptr, true);
        save(&internal, "internal-link-dialog");
        SharedLinkDialog shown(env->applet()->prompts(), "https://cloud.example.org/d/3fa9c1d27e5b4a80b1c6/",
                               "5c1e7a2b", "/Reports/Q3.pdf", account);
        save(&shown, "shared-link-dialog");
        // An empty link puts the same dialog into the state before a link is made, so it gets a
        // picture of its own.
        SharedLinkDialog create(env->applet()->prompts(), QString(), "5c1e7a2b", "/Reports/Q3.pdf", account);
        save(&create, "shared-link-dialog-create");
        UploadLinkDialog upload("https://cloud.example.org/u/d/a81c55e0f2b94d7c9e13/", nullptr);
        save(&upload, "upload-link-dialog");
        {
            ShareDialog base(env->windows(), serverAccount, repoId, "Projects", "/Reports", false,
                             ShareDialog::MODE_BASE);
            save(&base, "share-dialog-base");
            A11Y_WALK(&base, "share dialog");
            // The body under the sections follows the theme.
            base.show();
            // save() has closed the window, so it is shown once more before the container is
            // grabbed.
            const QImage body = base.mainContainer->grab().toImage();
            // The pixel lies in the middle, 4 px above the lower edge, where the bare body shows
            // under the sections. Lightness runs from 0 to 255, so below 128 counts as dark.
            const bool dark = QColor(body.pixel(body.width() / 2, body.height() - 4)).lightness() < 128;
            QCOMPARE(dark, env->applet()->darkTheme());
            base.close();
        }
        // Each section gets a new dialog. In a reused one the height reached for the first section
        // would stay, and the second picture would be too tall.
        for (int section : {int(ShareDialog::DOWNLOAD_LINK), int(ShareDialog::UPLOAD_LINK)}) {
            ShareDialog dialog(env->windows(), serverAccount, repoId, "Projects", "/Reports", false,
                               ShareDialog::MODE_EXTERNAL);
            dialog.openSection(section);
            // The folder got a download link in initTestCase() but no upload link, so one section
            // is drawn with its link and the other with the options for making one.
            QVERIFY(waitFor([&] { return !dialog.linkSection(section)->busy(); }));
            if (section == ShareDialog::DOWNLOAD_LINK) {
                // The link-kind combo box fills its row once the row is shown.
                dialog.show();
                // The combo box gets its final width from the layout after the dialog is shown.
                // Grabbed too early it would be drawn at a passing width.
                QVERIFY(waitFor([&] { return dialog.mDLLink->width() > dialog.mDLLinkWidget->width() / 2; }));
                QVERIFY(dialog.dlControls.linkCopy->geometry().right() < dialog.mDLLink->geometry().right());
            }
            save(&dialog, section == ShareDialog::DOWNLOAD_LINK ? "share-dialog-download-link"
                                                                : "share-dialog-upload-link-new");
            A11Y_WALK(&dialog, QString("share dialog, link section %1").arg(section));
        }
        for (int section : {int(ShareDialog::USER_SHARE), int(ShareDialog::GROUP_SHARE), int(ShareDialog::INTERNAL_LINK)}) {
            ShareDialog dialog(env->windows(), serverAccount, repoId, "Projects", "/Reports", false,
                               ShareDialog::MODE_INTERNAL);
            dialog.openSection(section);
            // The rows come from the server. The internal link has no such list, so its section
            // does not wait here and relies on the pause below.
            QVERIFY(waitFor([&] { return dialog.targets()->model()->rowCount() > 0 || section == ShareDialog::INTERNAL_LINK; }));
            QTest::qWait(200);
            save(&dialog, QString("share-dialog-internal-%1").arg(section));
            A11Y_WALK(&dialog, QString("share dialog, internal section %1").arg(section));
            // The check needs a visible title, and save() has closed the dialog, so it comes after
            // the accessibility walk and not straight after the picture.
            if (section == ShareDialog::USER_SHARE)
                sharedToTitleStandsApart(&dialog, "lUSLSharedTo");
            else if (section == ShareDialog::GROUP_SHARE)
                sharedToTitleStandsApart(&dialog, "lGSLSharedTo");
        }
        {
            // A folder nobody shares: the table says so, readably.
            ShareDialog dialog(env->windows(), serverAccount, repoId, "Projects", "/Plans", false,
                               ShareDialog::MODE_INTERNAL);
            dialog.openSection(ShareDialog::USER_SHARE);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // An empty answer changes nothing that could be waited for, and the model has no rows
            // before the answer either. The pause gives unexpected rows time to arrive before the
            // count is checked.
            QTest::qWait(300);
            QCOMPARE(dialog.targets()->model()->rowCount(), 0);
            SharedItemsTableView *table = nullptr;
            for (SharedItemsTableView *view : dialog.findChildren<SharedItemsTableView *>())
                if (view->isVisible())
                    table = view;
            QVERIFY(table);
            QVERIFY(!table->emptyText().isEmpty());
            // The viewport leaves out the table's header and frame, so the message is the one
            // thing drawn on the background.
            const QImage picture = table->viewport()->grab().toImage();
            // The pixel near the corner is taken as the background, which holds as long as the
            // message does not reach that far.
            const QRgb background = picture.pixel(1, 1);
            double best = 1;
            // Smoothed letter edges blend into the background and have a low contrast, so the
            // strongest pixel is what counts as the colour of the text. The search starts from 1,
            // the ratio of two equal colours.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    best = qMax(best, text_contrast::ratio(picture.pixel(x, y), background));
            QVERIFY2(best >= text_contrast::kReadable, qPrintable(QString::number(best)));
            save(&dialog, "share-dialog-internal-empty");
        }
        {
            QRDialog qr(nullptr);
            QVERIFY(qr.setText("https://cloud.example.org/d/3fa9c1d27e5b4a80b1c6/"));
            save(&qr, "qr-dialog");
        }
        for (bool toGroup : {false, true}) {
            // Built on serverAccount, so it has to load the users or groups first. An enabled
            // Cancel button is the sign that this is over.
            PrivateShareDialog dialog(*env->windows().prompts, serverAccount, repoId, "Projects", "/Reports",
                                      toGroup, nullptr);
            QVERIFY(waitFor([&] { return dialog.mCancelBtn->isEnabled(); }));
            // Both variants are drawn at one size, whatever size each would choose for itself.
            dialog.resize(520, 300);
            save(&dialog, toGroup ? "private-share-group" : "private-share-user");
            A11Y_WALK(&dialog, toGroup ? "private share to a group" : "private share to a user");
        }
    }

private slots:
    void initTestCase()
    {
        // The environment comes first, as the server, the dialogs and the theme switch are used on
        // top of it.
        env = new UiTestEnv;
        outDir = QString::fromUtf8(zelvora_test_shots_dir()) + "/sharing";
        QVERIFY(QDir().mkpath(outDir));
        server = new TestServer;
        QVERIFY(server->url.isValid());
        serverAccount = Account(server->url, QString::fromLatin1(kUser), server->login());
        repoId = server->newLibrary("Projects");
        // The users must exist before the folder can be shared with them.
        for (const char *email : {"bob.martin@example.org", "carol.nguyen@example.org"})
            server->admin("POST", "users", {{"email", email}, {"password", "secret-pw"}});
        // The server chooses the id of a new group, so it is read from the answer and passed on to
        // shareFolder().
        const int design = server->admin("POST", "groups", {{"name", "Design"}, {"creator", kUser}}).toObject()["id"].toInt();
        const int finance = server->admin("POST", "groups", {{"name", "Finance"}, {"creator", kUser}}).toObject()["id"].toInt();
        // In the end /Reports is shared with two users and two groups, one of each with "rw" and
        // one with "r", so both tables show both permissions. /Plans is left without shares for
        // the picture of the empty table.
        shareFolder("/Reports", "user", "bob.martin@example.org", "rw");
        {
            LinkSection link(LinkSection::DownloadLink, serverAccount, repoId, "/Reports");
            // The link is made with the default options. The wait keeps the section alive until
            // the server has answered, and the link then stays on the server for the dialogs that
            // open later.
            link.create({});
            QVERIFY(waitFor([&] { return !link.busy(); }));
        }
        shareFolder("/Reports", "user", "carol.nguyen@example.org", "r");
        shareFolder("/Reports", "group", QString::number(design), "rw");
        shareFolder("/Reports", "group", QString::number(finance), "r");
    }
    void cleanupTestCase()
    {
        delete server;
        delete env;
    }

    // The share dialog's pages and the private share, at the size they open
    // with and at the smallest their window allows: nothing scrolls
    // sideways, is cut off at the right or has a text bigger than its label;
    // buttons side by side are of one height; the names in the tables fit
    // their column (pictures: fit-*.png).
    void windowsFitTheirSizes_data()
    {
        // The list names the windows. The helper has to supply the columns "smallest" and "theme"
        // as well, since the test fetches them.
        layout_fit::addFitRows("window", {"share-base", "share-download-link", "share-upload-link",
                                          "share-users", "private-share"});
    }
    void windowsFitTheirSizes()
    {
        QFETCH(QString, window);
        QFETCH(bool, smallest);
        QFETCH(int, theme);
        // The theme is set before the window is built, so the window is created in it rather than
        // switched afterwards.
        env->setTheme(theme);
        // A failed check returns early from the test, and the pointer still deletes the window.
        // That is why each dialog is handed over before the first wait.
        std::unique_ptr<QWidget> shown;
        if (window == "private-share") {
            auto *dialog = new PrivateShareDialog(*env->windows().prompts, serverAccount, repoId, "Projects",
                                                  "/Reports", false, nullptr);
            shown.reset(dialog);
            QVERIFY(waitFor([&] { return dialog->mCancelBtn->isEnabled(); }));
        } else {
            const auto mode = window == "share-base"    ? ShareDialog::MODE_BASE
                              : window == "share-users" ? ShareDialog::MODE_INTERNAL
                                                        : ShareDialog::MODE_EXTERNAL;
            auto *dialog = new ShareDialog(env->windows(), serverAccount, repoId, "Projects", "/Reports", false, mode);
            shown.reset(dialog);
            // The value -1 stands for no section, so "share-base" stays on its first page.
            const int section = window == "share-download-link" ? int(ShareDialog::DOWNLOAD_LINK)
                                : window == "share-upload-link" ? int(ShareDialog::UPLOAD_LINK)
                                : window == "share-users"       ? int(ShareDialog::USER_SHARE)
                                                                : -1;
            if (section >= 0)
                dialog->openSection(section);
            // The sections load in different ways: a link section reports busy(), while the user
            // section is ready once its table has rows.
            if (section == ShareDialog::DOWNLOAD_LINK || section == ShareDialog::UPLOAD_LINK)
                QVERIFY(waitFor([&] { return !dialog->linkSection(section)->busy(); }));
            if (section == ShareDialog::USER_SHARE)
                QVERIFY(waitFor([&] { return dialog->targets()->model()->rowCount() > 0; }));
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        // The resize follows the first showing, when the layout has had a chance to set the
        // minimum size. The pause after it lets the new layout take effect before it is measured.
        if (smallest)
            shown->resize(shown->minimumSize());
        QTest::qWait(50);
        // Problems are gathered and not checked one by one, so one run reports them together and
        // the picture is still saved when there are some.
        QStringList wrong = layout_fit::problems(shown.get());
        wrong << layout_fit::unevenButtonRows(shown.get());
        // The people a folder is shared with are named in full.
        for (SharedItemsTableView *table : shown->findChildren<SharedItemsTableView *>()) {
            // A hidden table may not have been laid out, so its column widths say nothing.
            if (!table->isVisible())
                continue;
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QString name = table->model()->index(row, 0).data().toString();
                // 4 px of the column are kept back for the cell's margins: in a column of 150 px a
                // name may be up to 146 px wide.
                if (QFontMetrics(table->font()).horizontalAdvance(name) > table->columnWidth(0) - 4)
                    wrong << QString("name \"%1\" in a %2 px column").arg(name).arg(table->columnWidth(0));
            }
        }
        // However small, the share dialog shows the page's entries, or the
        // header of the section it opened with, in full: at its layout's
        // minimum it was a title above a strip of the page.
        if (auto *dialog = qobject_cast<ShareDialog *>(shown.get())) {
            // Each window is checked for the buttons it opened for: both entries on the first
            // page, otherwise the header of its section.
            const QList<QPushButton *> headers =
                window == "share-base"            ? QList<QPushButton *>{dialog->baseExt.textBtn, dialog->baseInt.textBtn}
                : window == "share-download-link" ? QList<QPushButton *>{dialog->dl.textBtn}
                : window == "share-upload-link"   ? QList<QPushButton *>{dialog->ul.textBtn}
                                                  : QList<QPushButton *>{dialog->usl.textBtn};
            QWidget *viewport = dialog->scrollArea->viewport();
            for (QPushButton *header : headers) {
                // The header's place is translated into the viewport's coordinates, where
                // scrolling and clipping count. In a view 200 px high, a header 30 px high at 180
                // would end at 210 and is reported, although its upper part can be seen.
                const QRect inView(header->mapTo(viewport, QPoint(0, 0)), header->size());
                // isVisibleTo() catches a header that is hidden inside the dialog, whose rectangle
                // could still lie within the view.
                if (!header->isVisibleTo(dialog) || !viewport->rect().contains(inView))
                    wrong << QString("\"%1\" is not in view (%2 px high at %3 of a %4 px view)")
                                 .arg(header->text()).arg(inView.height()).arg(inView.top()).arg(viewport->height());
            }
        }
        const QString name =
            QString("fit-%1-%2-%3.png").arg(window, smallest ? "smallest" : "default", theme ? "dark" : "light");
        // The picture is saved before the verdict, so a failing size can be looked at, for example
        // in fit-share-base-smallest-dark.png.
        QVERIFY(shown->grab().save(QDir(outDir).filePath(name)));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1x%2: ").arg(shown->width()).arg(shown->height()) + wrong.join("; ")));
    }

    // Each of the two tests sets its theme itself before a window is built, so either can be run
    // alone or in another order.
    void lightTheme()
    {
        env->setTheme(0);
        renderAll();
    }
    void darkTheme()
    {
        env->setTheme(1);
        renderAll();
    }
};

ZELVORA_TEST_MAIN(TestSharingShots)
#include "tst_sharing_shots.moc"
