// The address of a document in the online office, against the stand-in
// server: the login page with a fresh one-time token and the file as the
// next page; a refused token request is passed on.
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "browser-test-env.h"
#include "client/ui/file-browser/office-link.h"
#include "tests/support/qt-test-main.h"

class TestFbOfficeLink : public QObject
{
    Q_OBJECT

private slots:
    void theLoginAddressLeadsToTheFile()
    {
        BrowserFixture f;
        OfficeLink link(f.account);
        QSignalSpy ready(&link, &OfficeLink::ready);
        QSignalSpy failed(&link, &OfficeLink::failed);
        const ServerRepo repo = f.repoRecord("0123abcd", "Docs");
        link.request(repo, "/plans/budget 2024.xlsx");
        link.request(repo, "/a.docx");
        QVERIFY(waitFor([&] { return ready.size() == 2; }, 20000));
        QVERIFY(failed.isEmpty());
        QStringList tokens;
        for (const QList<QVariant> &signal : ready) {
            const QUrl url = signal.first().toUrl();
            QCOMPARE(url.adjusted(QUrl::RemoveQuery), f.server.url.resolved(QUrl("/client-login/")));
            tokens << QUrlQuery(url).queryItemValue("token");
        }
        QCOMPARE(QUrlQuery(ready.at(0).first().toUrl()).queryItemValue("next", QUrl::FullyDecoded),
                 QString("/lib/0123abcd/file/plans/budget 2024.xlsx"));
        QVERIFY(!tokens.first().isEmpty());
        QVERIFY(tokens.first() != tokens.last()); // one token per document

        f.server.addFault({{"path", "^/api2/client-login/$"}, {"status", 403}, {"times", 1}});
        link.request(repo, "/a.docx");
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().value<ApiError>().httpErrorCode(), 403);
        QCOMPARE(ready.size(), 2);
    }
};

ZELVORA_TEST_MAIN(TestFbOfficeLink)
#include "tst_fb_office_link.moc"
