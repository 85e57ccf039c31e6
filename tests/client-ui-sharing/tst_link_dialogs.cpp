// The three link dialogs: which rows each mode shows, the direct-download
// form of a link and what is copied, and link creation against the stand-in
// server with the dialog's own account (password, expiry, refusals and the
// server's own error text).
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "../client-api/api-test-env.h"
#include "client/ui/sharing/drovik-link-dialog.h"
#include "client/ui/sharing/shared-link-dialog.h"
#include "client/ui/sharing/upload-link-dialog.h"
#include "tests/support/qt-test-main.h"

namespace {

// Works on dialogs that were never shown, because isVisibleTo(dialog) tells whether a widget would
// appear if the dialog did. Only direct children count, so text inside a nested widget does not
// enter the list.
QStringList visibleTexts(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog) && !label->text().isEmpty() && label->parentWidget() == dialog)
            texts << label->text();
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(dialog) && !button->text().isEmpty() && button->parentWidget() == dialog)
            texts << button->text();
    // findChildren returns widgets in the order of the object tree. Sorting frees the result from
    // that order, so expected lists must be written sorted too, for example "Desktop Access Link:"
    // before "OK".
    texts.sort();
    return texts;
}

// Unlike visibleTexts, this takes fields at any depth, with no check of the direct parent.
QList<QLineEdit *> visibleFields(QWidget *dialog)
{
    QList<QLineEdit *> fields;
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        if (field->isVisibleTo(dialog))
            fields << field;
    return fields;
}

// The read-only flag is what tells the link field from the fields a user types into. Without such
// a field the result is null, and callers use it unchecked.
QLineEdit *linkField(QWidget *dialog)
{
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        if (field->isReadOnly())
            return field;
    return nullptr;
}

// Counts only writable fields, hidden ones included, in child order. In the dialog that creates a
// link, index 0 is the password and index 1 the expire days. An index past the end gives null,
// since QList::value returns a default.
QLineEdit *editable(QWidget *dialog, int index)
{
    QList<QLineEdit *> fields;
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        if (!field->isReadOnly())
            fields << field;
    return fields.value(index);
}

// Matches the whole text exactly, so a changed caption makes this return null and the calling test
// crash instead of failing with a message.
template <typename T> T *byText(QWidget *dialog, const QString &text)
{
    for (T *widget : dialog->findChildren<T *>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// Copy buttons carry no text, so they are recognised by having a tooltip and no caption. The index
// follows child order: with two links shown, 0 copies the web link and 1 the desktop link.
QPushButton *copyButton(QWidget *dialog, int index = 0)
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text().isEmpty() && !button->toolTip().isEmpty() && button->parentWidget() == dialog)
            buttons << button;
    return buttons.value(index);
}

} // namespace

// QObject has to stay the first base, as moc requires. The tests share one server and one library,
// while each dialog lives on the stack of its test, so no widget state passes from one test to the
// next.
class TestLinkDialogs : public QObject, private ServerTestCase
{
    Q_OBJECT
private:
    QString repoId;

private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so these can rely on a
        // running server and a valid repoId.
        QVERIFY(setUpServer());
        repoId = server->newLibrary(QStringLiteral("Docs"));
        QVERIFY(!repoId.isEmpty());
    }
    void cleanupTestCase() { tearDownServer(); }

    void rowsOfEachMode()
    {
        DrovikLinkDialog plain("https://s/smart-link/1/", "drovik://openfile?x", nullptr, false);
        QCOMPARE(visibleTexts(&plain), QStringList{"OK"});
        QCOMPARE(visibleFields(&plain).size(), 1);
        DrovikLinkDialog both("https://s/smart-link/1/", "drovik://openfile?x", nullptr, true);
        QCOMPARE(visibleTexts(&both), (QStringList{"Desktop Access Link:", "OK"}));
        QCOMPARE(visibleFields(&both).size(), 2);

        SharedLinkDialog shown(applet->applet->prompts(), "https://s/d/abc/", repoId, "/a", account);
        QCOMPARE(visibleTexts(&shown), (QStringList{"Direct Download", "Share link:"}));
        QCOMPARE(visibleFields(&shown).size(), 1);
        // An empty link is what switches the dialog into its creating form. The three fields
        // counted below are the link itself, still empty, plus password and expire days.
        SharedLinkDialog create(applet->applet->prompts(), QString(), repoId, "/a", account);
        QCOMPARE(visibleTexts(&create),
                 (QStringList{"Expire days", "Generate link", "Password", "Share link:", "Show password"}));
        QCOMPARE(visibleFields(&create).size(), 3);
        QVERIFY(linkField(&create)->text().isEmpty());

        UploadLinkDialog upload("https://s/u/d/xyz/", nullptr);
        QCOMPARE(visibleTexts(&upload), (QStringList{"OK", "Upload link:"}));
        QCOMPARE(linkField(&upload)->text(), QString("https://s/u/d/xyz/"));
    }

    void directDownloadAndCopies()
    {
        SharedLinkDialog dialog(applet->applet->prompts(), "https://s/d/abc/", repoId, "/a", account);
        auto *direct = byText<QCheckBox>(&dialog, "Direct Download");
        direct->setChecked(true);
        QCOMPARE(linkField(&dialog)->text(), QString("https://s/d/abc/?dl=1"));
        copyButton(&dialog)->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("https://s/d/abc/?dl=1"));
        // Unchecking must bring back the exact original link, which shows that the dialog keeps
        // the plain form and does not pile up suffixes.
        direct->setChecked(false);
        QCOMPARE(linkField(&dialog)->text(), QString("https://s/d/abc/"));

        DrovikLinkDialog internal("https://s/smart-link/1/", "drovik://openfile?repo_id=r", nullptr, true);
        // The second button goes first, and each click expects a text that differs from what the
        // clipboard held before, so a button that copies nothing cannot pass on a leftover.
        copyButton(&internal, 1)->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("drovik://openfile?repo_id=r"));
        copyButton(&internal, 0)->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("https://s/smart-link/1/"));

        SharedLinkDialog create(applet->applet->prompts(), QString(), repoId, "/a", account);
        QLineEdit *password = editable(&create, 0);
        byText<QCheckBox>(&create, "Show password")->setChecked(true);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        byText<QCheckBox>(&create, "Show password")->setChecked(false);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    // The dialog's account, not the applet's current one, creates the link;
    // a name with query characters reaches the server as it stands.
    void generatesWithItsOwnAccount()
    {
        // The .invalid domain never resolves, so a request built from the current account could
        // not reach the test server.
        applet->accounts()->setCurrentAccount(Account(QUrl("https://elsewhere.invalid"), "bob@x", "t"));
        // Each odd character would change the path if sent unescaped in a form body: "&" would end
        // the value, leaving "/a", "+" would read as a space and "%" would start an escape.
        const QString path = QStringLiteral("/a&b #1?+%.txt");
        SharedLinkDialog dialog(applet->applet->prompts(), QString(), repoId, path, account);
        editable(&dialog, 0)->setText("long-enough-pw");
        editable(&dialog, 1)->setText("7");
        // Dropping earlier requests lets the count of one below speak for this click alone.
        server->clearRequests();
        auto *generate = byText<QPushButton>(&dialog, "Generate link");
        generate->click();
        // Checked before the event loop runs again, so the reply cannot have been handled yet. The
        // disabled button is what stops a second click from sending a second request.
        QVERIFY(!generate->isEnabled());
        QVERIFY(waitFor([&] { return !linkField(&dialog)->text().isEmpty(); }));
        QVERIFY(generate->isEnabled());
        // The trailing slash is stripped from the server address because "/d/" brings its own;
        // otherwise the prefix would hold two slashes.
        QVERIFY(linkField(&dialog)->text().startsWith(server->url.toString(QUrl::StripTrailingSlash) + "/d/"));

        const QList<QJsonObject> sent = server->requestsTo("/api/v2.1/share-links/");
        QCOMPARE(sent.size(), 1);
        const QJsonObject form = sent.first().value("form").toObject();
        QCOMPARE(form.value("path").toString(), path);
        QCOMPARE(form.value("password").toString(), QString("long-enough-pw"));
        // Only the presence of the expiry is checked, not its value: the 7 typed in the days field
        // has to arrive as a filled expiration_time.
        QVERIFY(!form.value("expiration_time").toString().isEmpty());
    }

    void refusalsAndServerErrors_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("box");
        // The two rows fail at different places. "0" is stopped in the dialog, so 0 requests go
        // out; "short" passes the dialog and is turned down by the server after 1 request. The
        // empty days field in the second row is accepted as no expiry.
        QTest::newRow("zero days") << "" << "0" << 0 << "The expire days must be at least 1";
        QTest::newRow("short password") << "short" << "" << 1 << "Failed to generate share link: Password is too short.";
    }
    void refusalsAndServerErrors()
    {
        QFETCH(QString, password);
        QFETCH(QString, days);
        QFETCH(int, requests);
        QFETCH(QString, box);
        SharedLinkDialog dialog(applet->applet->prompts(), QString(), repoId, "/a", account);
        editable(&dialog, 0)->setText(password);
        editable(&dialog, 1)->setText(days);
        server->clearRequests();
        // Has to exist before the click: a modal box opened inside click() would otherwise hold
        // the test there.
        BoxCloser closer;
        byText<QPushButton>(&dialog, "Generate link")->click();
        QVERIFY(waitFor([&] { return !closer.texts.isEmpty(); }));
        QCOMPARE(closer.texts.first(), box);
        QCOMPARE(server->requestsTo("/api/v2.1/share-links/").size(), requests);
        // A refusal must leave the dialog ready for another try, with no link shown and the button
        // enabled again.
        QVERIFY(linkField(&dialog)->text().isEmpty());
        QVERIFY(byText<QPushButton>(&dialog, "Generate link")->isEnabled());
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it.
ZELVORA_TEST_MAIN(TestLinkDialogs)
#include "tst_link_dialogs.moc"
