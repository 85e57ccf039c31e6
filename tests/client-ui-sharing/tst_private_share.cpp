// The private share dialog against the stand-in server with users and
// groups: a user picked with the completer is shared with, its permission
// changed and the share removed after a Yes; a Cancel keeps it; two groups
// of one name are told apart; a failed share takes its row out again. The
// warnings and questions go through the prompts handed in, which answer.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "../client-api/api-test-env.h"
#include "client/ui/sharing/private-share-dialog.h"
#include "client/ui/sharing/share-targets.h"
#include "client/ui/sharing/shared-items-model.h"
#include "client/ui/sharing/user-name-completer.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-window-prompts.h"

// The tests run against one library but share different paths, so the shares left by one test do
// not show up in the list another one reads.
class TestPrivateShare : public QObject, private ServerTestCase
{
    Q_OBJECT
private:
    QString repoId;
    int teamA = 0;
    int teamB = 0;

    // The folder's shares as the server keeps them: "user:<email>=<perm>".
    QStringList serverShares(const QString &path)
    {
        QUrl url = server->url.resolved(QUrl("/api2/repos/" + repoId + "/dir/shared_items/"));
        // The path is escaped by hand because "&" and "#" have a meaning in an address: "/plans &
        // #1" becomes "%2Fplans%20%26%20%231". Unescaped, the value would end at the "&".
        url.setQuery("p=" + QUrl::toPercentEncoding(path));
        const QByteArray reply = server->call("GET", url, {}, {{"Authorization", "Token " + account.token.toUtf8()}});
        QStringList out;
        for (const QJsonValue &v : QJsonDocument::fromJson(reply).array()) {
            const QJsonObject o = v.toObject();
            const QString who = o["share_type"].toString() == "user"
                                    ? o["user_info"].toObject()["name"].toString()
                                    : QString::number(o["group_info"].toObject()["id"].toInt());
            out << o["share_type"].toString() + ":" + who + "=" + o["permission"].toString();
        }
        out.sort();
        return out;
    }

    // An enabled Cancel button is taken as the sign that loading is over. The OK button would not
    // do, since it stays disabled until a user is chosen.
    bool ready(PrivateShareDialog &dialog)
    {
        return waitFor([&] { return dialog.mCancelBtn->isEnabled(); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        // "bob" is a prefix of two of these names and not of carol, which gives the completer test
        // its two rows.
        for (const char *email : {"bob@example.org", "bobby@example.org", "carol@example.org"})
            server->admin("POST", "users", {{"email", email}, {"password", "secret-pw"}});
        // Only the ids tell the two groups apart. A failed creation gives 0, which the check below
        // catches.
        teamA = server->admin("POST", "groups", {{"name", "Team"}, {"creator", kUser}}).toObject()["id"].toInt();
        teamB = server->admin("POST", "groups", {{"name", "Team"}, {"creator", kUser}}).toObject()["id"].toInt();
        repoId = server->newLibrary(QStringLiteral("Projects"));
        QVERIFY(teamA && teamB && !repoId.isEmpty());
        // The dialog's account, not the applet's current one, is used.
        applet->accounts()->setCurrentAccount(Account(QUrl("https://elsewhere.invalid"), "bob@x", "t"));
    }
    void cleanupTestCase() { tearDownServer(); }

    void userShareLifeCycle()
    {
        RecordingWindowPrompts prompts;
        PrivateShareDialog dialog(prompts, account, repoId, "Projects", "/plans & #1", false, nullptr);
        // The title takes the last part of the path, not the library name.
        QCOMPARE(dialog.windowTitle(), QString("Share plans & #1"));
        dialog.show();
        QVERIFY(ready(dialog));
        QVERIFY(!dialog.mOkBtn->isEnabled());

        // The completer offers the server's users (never the account's own).
        QLineEdit *field = dialog.userNameInput();
        field->setFocus();
        QTest::keyClicks(field, "bob");
        QTreeWidget *popup = dialog.completer()->popup();
        // The suggestions appear some time after the typing, so both the visible popup and the
        // full count are awaited before a row is read.
        QVERIFY(waitFor([&] { return popup->isVisible() && popup->topLevelItemCount() == 2; }));
        QCOMPARE(popup->topLevelItem(0)->text(1), QString("bob <bob@example.org>"));
        // Return goes to the popup, not to the field. Picking the first row puts the short name in
        // the field and is what enables OK.
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(field->text(), QString("bob"));
        QVERIFY(dialog.mOkBtn->isEnabled());

        dialog.mOkBtn->click();
        QCOMPARE(dialog.targets()->model()->rowCount(), 1); // shown at once
        QVERIFY(waitFor([&] { return !dialog.isInProgress(); }));
        QCOMPARE(serverShares("/plans & #1"), QStringList{"user:bob@example.org=rw"});

        SharedItemsTableModel *model = dialog.targets()->model();
        // Column 1 holds the permission, and writing 1 there asks for read-only, as the change
        // from "rw" to "r" on the server shows. The same column takes kRemoveShare to delete the
        // share.
        QVERIFY(model->setData(model->index(0, 1), 1, Qt::EditRole));
        QVERIFY(waitFor([&] { return !dialog.isInProgress(); }));
        QCOMPARE(dialog.mStatusText->text(), QString("Updated successfully"));
        QCOMPARE(serverShares("/plans & #1"), QStringList{"user:bob@example.org=r"});

        prompts.recorded.answer = false;
        QVERIFY(model->setData(model->index(0, 1), SharedItemsTableModel::kRemoveShare, Qt::EditRole));
        // The question is asked inside setData, so it is on record right away. takeLines also
        // empties the record, which lets the second removal be checked for exactly one question.
        QCOMPARE(prompts.recorded.takeLines(), QStringList{"yesOrNo(Remove the share with user bob?)"});
        QVERIFY(waitFor([&] { return model->rowCount() == 1; })); // a Cancel puts the row back
        QCOMPARE(serverShares("/plans & #1"), QStringList{"user:bob@example.org=r"});
        prompts.recorded.answer = true;
        QVERIFY(model->setData(model->index(0, 1), SharedItemsTableModel::kRemoveShare, Qt::EditRole));
        QCOMPARE(prompts.recorded.takeLines(), QStringList{"yesOrNo(Remove the share with user bob?)"});
        QVERIFY(waitFor([&] { return !dialog.isInProgress(); }));
        // The row count and the status are read only after the request has ended, and the server
        // is asked last to confirm the removal.
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(dialog.mStatusText->text(), QString("Removed successfully"));
        QVERIFY(serverShares("/plans & #1").isEmpty());
    }

    // Typed without a pick, nothing is sent; a refused share leaves no row.
    void refusedUserShares()
    {
        RecordingWindowPrompts prompts;
        PrivateShareDialog dialog(prompts, account, repoId, "Projects", "/", false, nullptr);
        // The root has no last path part, so the title falls back to the library name.
        QCOMPARE(dialog.windowTitle(), QString("Share Projects"));
        QVERIFY(ready(dialog));
        // Reads the record anew on each call, so it can be polled inside waitFor.
        const auto warnings = [&] { return prompts.recorded.texts("warning"); };
        // The empty user stands for text typed without a pick. The false result means that no
        // request was started.
        QVERIFY(!dialog.targets()->shareWithUser(DrovikUser(), "carol", READ_WRITE));
        DrovikUser ghost;
        ghost.email = "ghost@example.org";
        ghost.name = "ghost";
        // Here true only means that the request was started; the refusal comes later as the second
        // warning, after which the row must be gone.
        QVERIFY(dialog.targets()->shareWithUser(ghost, "ghost", READ_WRITE));
        QVERIFY(waitFor([&] { return !dialog.isInProgress() && warnings().size() == 2; }));
        QCOMPARE(warnings().first(), QString("Please enter the username"));
        QVERIFY(warnings().at(1).startsWith("Share Operation Failed: "));
        QCOMPARE(dialog.targets()->model()->rowCount(), 0);
    }

    void groupsOfOneNameAreToldApart()
    {
        RecordingWindowPrompts prompts;
        // The flag before the parent selects sharing with groups; the user tests pass false.
        PrivateShareDialog dialog(prompts, account, repoId, "Projects", "/team", true, nullptr);
        QVERIFY(ready(dialog));
        QComboBox *box = dialog.groupNameInput();
        QCOMPARE(box->count(), 2);
        const auto warnings = [&] { return prompts.recorded.texts("warning"); };

        // Clearing the index leaves the typed text as the only hint, and that fits both groups.
        box->setCurrentIndex(-1);
        box->setEditText("Team");
        dialog.mOkBtn->click();
        QVERIFY(waitFor([&] { return !warnings().isEmpty(); }));
        QCOMPARE(warnings().first(), QString("Several groups are named \"Team\": please choose one from the list"));

        // With a row picked, the id stored in it decides, so the equal names no longer matter. The
        // check on the item data makes sure that row 1 really is teamB before the server's list is
        // compared.
        box->setCurrentIndex(1);
        QCOMPARE(box->itemData(1).toInt(), teamB);
        dialog.mOkBtn->click();
        QVERIFY(waitFor([&] { return !dialog.isInProgress(); }));
        QCOMPARE(serverShares("/team"), QStringList{"group:" + QString::number(teamB) + "=rw"});

        // The typed text overrides the row picked before, and names are compared with regard to
        // case, so "team" matches neither "Team".
        box->setEditText("team");
        dialog.mOkBtn->click();
        QVERIFY(waitFor([&] { return warnings().size() == 2; }));
        QCOMPARE(warnings().at(1), QString("No such group \"team\""));
    }
};

ZELVORA_TEST_MAIN(TestPrivateShare)
#include "tst_private_share.moc"
