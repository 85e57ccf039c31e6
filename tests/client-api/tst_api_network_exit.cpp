// The API's network managers are deleted while the application object is
// still there: a manager's thread delivers events while the manager is
// destroyed, and once the application's own children are deleted there is
// no application to deliver them through. The program prints when each
// manager went, after the test's own output; ctest reads that line.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QtTest>

#include <cstdio>

#include "client/api/api-network.h"
#include "tests/support/qt-test-main.h"

class TestApiNetworkExit : public QObject
{
    Q_OBJECT

private slots:
    void managersAreDeletedBeforeTheApplication()
    {
        auto report = [] {
            std::printf("api network manager deleted %s the application\n",
                        QCoreApplication::instance() ? "before" : "after");
            std::fflush(stdout);
        };
        QNetworkAccessManager *first = ApiNetwork::manager();
        QVERIFY(first);
        ApiNetwork::replyStarted(first);  // a retired manager still carrying a reply
        ApiNetwork::reset();
        QVERIFY(ApiNetwork::manager() != first);
        connect(first, &QObject::destroyed, report);
        connect(ApiNetwork::manager(), &QObject::destroyed, report);
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestApiNetworkExit)
#include "tst_api_network_exit.moc"
