// The server status dialog over the real status service: a reachable server,
// one that refuses connections and one that has not answered yet, each on
// one row however many accounts use it, rebuilt as answers come in.
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>

#include "client/services/server-status-service.h"
#include "client/ui/server-status/server-status-dialog.h"
#include "tabs-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// host -> tool tip of each row, in the order shown.
QStringList rows(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + " " + list->item(i)->toolTip();
    return out;
}

} // namespace

class TestServerStatusDialog : public QObject
{
    Q_OBJECT
private:
    TabsTestEnv *env = nullptr;

private slots:
    void initTestCase() { env = new TabsTestEnv; }
    void cleanupTestCase() { delete env; }

    void noServerNoRow()
    {
        env->logout();
        ServerStatusDialog dialog;
        QCOMPARE(dialog.list()->count(), 0);
    }

    void reachableUnreachableAndNotYetChecked()
    {
        // Takes connections and never answers: its ping stays open.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress("127.0.0.3")));
        AccountManager *accounts = env->applet.accounts();
        const QUrl silentUrl(QString("http://127.0.0.3:%1").arg(silent.serverPort()));
        accounts->setCurrentAccount(Account(silentUrl, "u", "t"));
        accounts->setCurrentAccount(Account(QUrl("http://127.0.0.2:1"), "u", "t"));
        accounts->setCurrentAccount(Account(env->server.url, kUser, env->token));
        accounts->setCurrentAccount(Account(env->server.url, "second@example.org", env->token));
        ServerStatusService::instance()->refresh();

        ServerStatusDialog dialog;
        dialog.show();
        const QStringList expected{"127.0.0.1 connected", "127.0.0.2 disconnected", "127.0.0.3 checking"};
        QVERIFY2(waitFor([&] { return rows(dialog.list()) == expected; }), qPrintable(rows(dialog.list()).join(", ")));
        QTest::qWait(300);
        QCOMPARE(rows(dialog.list()), expected);

        // A change while the dialog is open shows at once.
        ServerStatusService::instance()->updateOnFailedRequest(env->server.url);
        QCOMPARE(rows(dialog.list()).first(), QString("127.0.0.1 disconnected"));
        dialog.closeButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

ZELVORA_TEST_MAIN(TestServerStatusDialog)
#include "tst_server_status_dialog.moc"
