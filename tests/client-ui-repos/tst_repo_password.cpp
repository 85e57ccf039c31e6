// The library password dialog against the stand-in server: the password
// goes out exactly as typed (surrounding spaces included), a wrong one says
// so and lets the user try again, and a password of spaces is refused
// before anything is sent.
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "api-test-env.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

class TestRepoPassword : public QObject
{
    Q_OBJECT

private slots:
    void passwordGoesOutAsTyped();
};

void TestRepoPassword::passwordGoesOutAsTyped()
{
    ApiTestEnv env;
    TestServer server({"--library", "Secret: pw "});
    QVERIFY(server.url.isValid());
    TestApplet applet(env);
    const QString token = server.login();
    applet.accounts()->setCurrentAccount(Account(server.url, kUser, token));
    ServerRepo repo;
    const QJsonArray repos = QJsonDocument::fromJson(
                                 server.call("GET", server.url.resolved(QUrl("/api2/repos/")), {},
                                             {{"Authorization", ("Token " + token).toUtf8()}}))
                                 .array();
    for (const QJsonValue &entry : repos)
        if (entry["name"] == "Secret")
            repo.id = entry["id"].toString();
    QVERIFY(!repo.id.isEmpty());
    repo.name = "Secret";
    repo.encrypted = true;

    RecordingPrompts prompts;
    SetRepoPasswordDialog dialog(repo, applet.accounts()->currentAccount(), prompts);
    dialog.show();
    const QString path = "/api2/repos/" + repo.id + "/";

    // Only spaces: refused here, nothing sent.
    server.clearRequests();
    dialog.passwordField()->setText("   ");
    dialog.okButton()->click();
    QCOMPARE(prompts.texts("warning"), QStringList{"Please enter the password"});
    QTest::qWait(200);
    QVERIFY(server.requestsTo(path).isEmpty());
    QVERIFY(dialog.isVisible() && dialog.okButton()->isEnabled());

    // The trimmed form is not the password: the server says no, the user may
    // try again.
    dialog.passwordField()->setText("pw");
    dialog.okButton()->click();
    QVERIFY(waitFor([&] { return !dialog.errorText()->text().isEmpty(); }));
    QCOMPARE(dialog.errorText()->text(), QString("Incorrect password"));
    QVERIFY(dialog.okButton()->isEnabled() && dialog.passwordField()->isEnabled());
    QVERIFY(dialog.isVisible());

    dialog.passwordField()->setText(" pw ");
    dialog.okButton()->click();
    QVERIFY(waitFor([&] { return dialog.result() == QDialog::Accepted; }));
    QCOMPARE(dialog.password(), QString(" pw "));
    QVERIFY(dialog.errorText()->text().isEmpty());
}

ZELVORA_TEST_MAIN(TestRepoPassword)
#include "tst_repo_password.moc"
