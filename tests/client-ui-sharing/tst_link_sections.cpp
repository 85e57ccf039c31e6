// The link sections of the share dialog against the stand-in server: each
// section's life cycle (fetch, create with password and expiry, delete), the
// refusals made before anything is sent, which existing link each section
// takes, permission changes sent only for the shown link, and replies of a
// section that was closed meanwhile.
#include <QClipboard>
#include <QPainter>
#include <QStandardPaths>

#include "../client-api/api-test-env.h"
#include "client/ui/sharing/link-qr.h"
#include "client/ui/sharing/link-section.h"
#include "tests/support/qt-test-main.h"

namespace {

// Waits for the end of a request, not for its success; callers check link() or the failed signal
// themselves. It returns false if the section is still busy when waitFor gives up.
bool settle(LinkSection &section)
{
    return waitFor([&] { return !section.busy(); });
}

// What zbarimg reads from the image, set on white with a quiet zone.
QString decodeQr(const QImage &symbol, const QString &dir)
{
    // The margin is a quarter of the symbol on each side: a symbol 100 pixels wide gets 25 left
    // and right, a canvas of 150, and is saved at 450 after the scaling by 3.
    const int margin = symbol.width() / 4;
    QImage canvas(symbol.width() + 2 * margin, symbol.height() + 2 * margin, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(margin, margin, symbol);
    // The painter must let go of the canvas before the image is scaled and saved.
    painter.end();
    const QString path = dir + "/qr.png";
    // The marker text can never equal a link, so a failed save shows up as a readable mismatch in
    // the caller.
    if (!canvas.scaled(canvas.size() * 3).save(path))
        return "<not saved>";
    QProcess zbar;
    zbar.start(QStandardPaths::findExecutable("zbarimg"), {"--raw", "-q", path});
    zbar.waitForFinished(30000);
    // zbarimg ends its output with a newline, which would break the exact comparison.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

// The tests share one server and one library, and links stay on the server after a test. Each test
// therefore works on paths of its own, such as "/kinds" or "/perm"; a new test that reused one
// could find a link it did not make.
class TestLinkSections : public QObject, private ServerTestCase
{
    Q_OBJECT
private:
    QString repoId;

    // A link made directly on the server, as another client would.
    QString serverLink(const QString &path, const QString &permissions)
    {
        int status = 0;
        QUrlQuery form;
        // The permissions are JSON text inside a form value, so the full encoding below is needed
        // to carry their quotes and braces.
        form.addQueryItem("repo_id", repoId);
        form.addQueryItem("path", path);
        form.addQueryItem("permissions", permissions);
        const QByteArray reply = server->call("POST", server->url.resolved(QUrl("/api/v2.1/share-links/")),
                                              form.query(QUrl::FullyEncoded).toUtf8(),
                                              {{"Authorization", "Token " + account.token.toUtf8()},
                                               {"Content-Type", "application/x-www-form-urlencoded"}},
                                              &status);
        // A reply that is not JSON or has no "link" gives an empty string, not an error.
        return QJsonDocument::fromJson(reply).object().value("link").toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        repoId = server->newLibrary(QStringLiteral("Docs"));
        // Requests must not lean on the applet's current account.
        applet->accounts()->setCurrentAccount(Account(QUrl("https://elsewhere.invalid"), "bob@x", "t"));
    }
    void cleanupTestCase() { tearDownServer(); }

    void lifeCycle_data()
    {
        // The kind passes through the data table as an int and is cast back to the enum in the
        // test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("download") << int(LinkSection::DownloadLink) << "/a&b #1?+%.txt";
        QTest::newRow("upload") << int(LinkSection::UploadLink) << "/up+load";
        QTest::newRow("download and upload") << int(LinkSection::DownloadUploadLink) << "/both";
    }
    void lifeCycle()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        LinkSection section(LinkSection::Kind(kind), account, repoId, path);
        // The spy is set up before the first request so that it covers the whole cycle; the last
        // line relies on it having stayed empty.
        QSignalSpy failures(&section, &LinkSection::failed);
        section.open();
        QVERIFY(settle(section));
        // An item without a link is a normal result of a fetch: the link is empty and no failure
        // is reported.
        QVERIFY(section.link().isEmpty());

        LinkSection::Options options;
        // The flags and the values are separate: usePassword and useExpiry switch the parts on,
        // and the password has to be given twice with the same text.
        options.usePassword = true;
        options.password = options.passwordAgain = "long-enough-pw";
        options.useExpiry = true;
        options.expireDays = "3";
        QVERIFY(section.create(options));
        QVERIFY(section.busy());
        // This refusal is silent. It returns false without emitting failed, as the check for no
        // failures below shows, while refused options do emit it.
        QVERIFY(!section.create(options)); // one request at a time
        QVERIFY(settle(section));
        // The condition in the message guards first() on an empty list, since the message may be
        // evaluated even when the check holds.
        QVERIFY2(failures.isEmpty(), failures.isEmpty() ? "" : qPrintable(failures.first().first().toString()));
        const QString link = section.link();
        QVERIFY(!link.isEmpty());
        QVERIFY(!section.token().isEmpty());

        // Reopened, the section finds the same link again.
        section.open();
        QVERIFY(settle(section));
        QCOMPARE(section.link(), link);

        QSignalSpy removed(&section, &LinkSection::removed);
        section.remove();
        QVERIFY(settle(section));
        QCOMPARE(removed.size(), 1);
        QVERIFY(section.link().isEmpty());
        // The link was already cleared locally, so only a new fetch can show that the server has
        // dropped it as well.
        section.open();
        QVERIFY(settle(section));
        QVERIFY(section.link().isEmpty());
        QVERIFY(failures.isEmpty());
    }

    void refusedOptions_data()
    {
        QTest::addColumn<bool>("usePassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("useExpiry");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("message");
        // The day rows sit just outside the limits of 1 and 30, with 0 and 31. A single space
        // counts as empty and gets its own message, and "7x" is refused as a whole, not read as 7.
        QTest::newRow("passwords differ") << true << "long-enough-pw" << "long-enough-px" << false << "" << "The passwords do not match";
        QTest::newRow("empty days") << false << "" << "" << true << " " << "Please enter expire days count";
        QTest::newRow("zero days") << false << "" << "" << true << "0" << "The expire days must be between 1 and 30";
        QTest::newRow("too many days") << false << "" << "" << true << "31" << "The expire days must be between 1 and 30";
        QTest::newRow("not a number") << false << "" << "" << true << "7x" << "The expire days must be between 1 and 30";
    }
    void refusedOptions()
    {
        QFETCH(bool, usePassword);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(bool, useExpiry);
        QFETCH(QString, days);
        QFETCH(QString, message);
        LinkSection section(LinkSection::DownloadLink, account, repoId, "/r");
        // This limit supplies the 30 in the expected messages, so the two must change together.
        section.setMaxExpireDays(30);
        QSignalSpy failures(&section, &LinkSection::failed);
        server->clearRequests();
        // The options are filled by position: password flag, password, its repetition, expiry
        // flag, days, permission. The refusal is complete when create returns, so the signal can
        // be checked without waiting.
        QVERIFY(!section.create({usePassword, password, again, useExpiry, days, LinkSection::PreviewAndDownload}));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), message);
        QVERIFY(server->requestsTo("/api/v2.1/share-links/").isEmpty());
    }

    // Each section takes only the kind of link it shows.
    void sectionsTakeTheirKindOfLink()
    {
        const QString path = "/kinds";
        // Both links are on the same path, so only their permissions can tell them apart: the one
        // with can_upload belongs to the mixed section, the other to the download section.
        const QString preview = serverLink(path, R"({"can_download":false})");
        const QString both = serverLink(path, R"({"can_download":true,"can_upload":true})");
        LinkSection download(LinkSection::DownloadLink, account, repoId, path);
        LinkSection mixed(LinkSection::DownloadUploadLink, account, repoId, path);
        download.open();
        mixed.open();
        // Both fetches are under way together here; waiting for one after the other is enough, as
        // each section tracks its own busy state.
        QVERIFY(settle(download) && settle(mixed));
        QCOMPARE(download.link(), preview);
        QCOMPARE(download.permission(), LinkSection::PreviewOnly);
        QCOMPARE(mixed.link(), both);
    }

    void permissionChangeOnlyForShownLink()
    {
        LinkSection section(LinkSection::DownloadLink, account, repoId, "/perm");
        server->clearRequests();
        section.changePermission(LinkSection::PreviewOnly); // no link shown yet
        QVERIFY(!section.busy());
        // Default options mean no password and no expiry. The new link allows preview and
        // download, which is why asking for that permission below starts no request.
        QVERIFY(section.create({}));
        QVERIFY(settle(section));
        const QString token = section.token();
        section.changePermission(LinkSection::PreviewAndDownload); // unchanged
        QVERIFY(!section.busy());
        section.changePermission(LinkSection::PreviewOnly);
        QVERIFY(settle(section));
        // The token is part of this address, so the request that created the link is not counted.
        // Of the three calls to changePermission, only the last may appear.
        const QList<QJsonObject> updates = server->requestsTo("/api/v2.1/share-links/" + token + "/");
        QCOMPARE(updates.size(), 1);
        // The permissions are compared as text, so the order of the keys and the lack of spaces
        // matter.
        QCOMPARE(updates.first().value("form").toObject().value("permissions").toString(),
                 QString(R"({"can_edit":false,"can_download":false,"can_upload":false})"));
    }

    // A slow fetch whose section was closed and reopened on another item
    // does not change what the section shows.
    void lateReplyIsDropped()
    {
        // The link must exist before the fetch: a late reply without a link would leave the
        // section empty even if it were not dropped.
        const QString link = serverLink("/late", "{}");
        server->addFault({{"path", "/api/v2.1/share-links/"}, {"method", "GET"}, {"delay", 1.0}});
        LinkSection section(LinkSection::DownloadLink, account, repoId, "/late");
        section.open();
        // Closing ends the busy state at once, although the reply is still on its way. For that
        // reason settle() cannot be used to wait for it.
        section.close();
        QVERIFY(!section.busy());
        server->clearFaults();
        // The wait has to outlast the delay set above; otherwise the empty link would prove
        // nothing about the late reply.
        QTest::qWait(1500);
        QVERIFY(section.link().isEmpty());
        section.open();
        QVERIFY(settle(section));
        QCOMPARE(section.link(), link);
    }

    // The QR code a section copies holds the plain link, query included.
    void qrCodeDecodesToTheLink()
    {
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            QSKIP("zbarimg (zbar-tools) is not installed");
        LinkSection section(LinkSection::DownloadLink, account, repoId, "/qr");
        QVERIFY(section.create({}));
        QVERIFY(settle(section));
        // The added query tests that "?", "&" and "=" survive, and the 120 letters make the code
        // hold a long text.
        const QString link = section.link() + "?dl=1&name=" + QString(120, QLatin1Char('x'));
        QVERIFY(copyLinkQr(link));
        QCOMPARE(decodeQr(QApplication::clipboard()->image(), env->path("")), link);
        QVERIFY(!copyLinkQr(QString()));
        // The largest QR code holds 2953 bytes, so 4000 lower-case letters cannot fit and must
        // give false, as the empty link does.
        QVERIFY(!copyLinkQr(QString(4000, QLatin1Char('x'))));
    }

    void failedFetchIsReported()
    {
        LinkSection section(LinkSection::UploadLink, account, "0000-no-such-library", "/");
        QSignalSpy failures(&section, &LinkSection::failed);
        section.open();
        QVERIFY(settle(section));
        QCOMPARE(failures.size(), 1);
        // Only the fixed beginning is compared; the reason after it is left open.
        QVERIFY(failures.first().first().toString().startsWith("Failed to get the link: "));
    }

    // A refused creation shows the server's message alone; the status code
    // only when the server gave no message.
    void refusedCreationShowsTheServersMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString message = R"({"error_msg": "The folder is gone."})";
        QTest::newRow("download link, message") << int(LinkSection::DownloadLink) << "share-links" << message
                                                << "Failed to create the link:\nThe folder is gone.";
        QTest::newRow("upload link, message") << int(LinkSection::UploadLink) << "upload-links" << message
                                              << "Failed to create the link:\nThe folder is gone.";
        // The empty body makes the section fall back to the status, here the 400 that the fault
        // below sets.
        QTest::newRow("no message") << int(LinkSection::DownloadLink) << "share-links" << ""
                                    << "Failed to create the link:\nThe server answered with error 400";
    }
    void refusedCreationShowsTheServersMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        // The pattern is anchored at both ends and limited to POST, so it hits only the creation
        // at the given endpoint and no address of a single link.
        server->addFault({{"path", "^/api/v2\\.1/" + endpoint + "/$"}, {"method", "POST"}, {"status", 400},
                          {"body", body}});
        LinkSection section(LinkSection::Kind(kind), account, repoId, "/refused");
        QSignalSpy failures(&section, &LinkSection::failed);
        QVERIFY(section.create({}));
        QVERIFY(settle(section));
        // Cleared before the comparisons, because a failed one leaves the function at once and
        // would pass the fault on to the next row.
        server->clearFaults();
        QCOMPARE(failures.size(), 1);
        QFETCH(QString, expected);
        QCOMPARE(failures.first().first().toString(), expected);
        QVERIFY(section.link().isEmpty());
    }
};

ZELVORA_TEST_MAIN(TestLinkSections)
#include "tst_link_sections.moc"
