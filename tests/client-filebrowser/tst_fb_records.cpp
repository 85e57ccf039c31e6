// The browser's values and caches without a server: directory entries read
// from listings, transfer progress texts, the listing cache and the
// remembered passwords under an injected clock, where cached copies may and
// may not be written, the wire headers of uploads, and the link rules.
#include "api-test-env.h"
#include "client/api/dirent.h"
#include "client/api/transfer-link.h"
#include "client/filebrowser/cache-paths.h"
#include "client/filebrowser/clock.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/filebrowser/file-network-task.h"
#include "client/filebrowser/post-file-task.h"
#include "client/ui/file-browser/rounded-progress-bar.h"
#include "tests/support/qt-test-main.h"

namespace {

// JSON_DECODE_ANY lets any JSON value through, not just objects and arrays. The value is released
// before the entry is returned, so fromJSON() must copy what it keeps.
DrovDirent parse(const char *json)
{
    json_error_t error;
    json_t *value = json_loads(json, JSON_DECODE_ANY, &error);
    const DrovDirent entry = DrovDirent::fromJSON(value);
    json_decref(value);
    return entry;
}

QList<DrovDirent> parseList(const char *json)
{
    json_error_t error;
    json_t *value = json_loads(json, JSON_DECODE_ANY, &error);
    // As in parse(), the list has to own its data, since the JSON is released on the next line.
    const QList<DrovDirent> list = DrovDirent::listFromJSON(value);
    json_decref(value);
    return list;
}

// A well-formed library id; cachePaths_data() sets malformed ones against it.
const char kRepo[] = "0b5a2c1e-7f3d-4c2a-9e8b-1a2b3c4d5e6f";

} // namespace

class TestFbRecords : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestApplet *applet = nullptr;
    // The injected clock, in milliseconds. Tests that depend on age set it first and then move it
    // by hand, so no test has to wait.
    qint64 now = 1000000;

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        applet = new TestApplet(*env);
        // The lambda reads the member at each call, so changing now takes effect at once.
        setBrowserClockForTests([this] { return now; });
    }
    void cleanupTestCase()
    {
        // The installed clock refers to this object, so it is taken out before the object goes
        // away.
        setBrowserClockForTests({});
        // The applet was built on env and so is deleted before it.
        delete applet;
        delete env;
    }

    // Each row feeds one run of direntFields(). Together they pin down how loosely a listing may
    // be typed: a wrong or missing value falls back to a default and never fails the entry.
    void direntFields_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("readonly");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("mtime");
        QTest::newRow("file") << R"({"type":"file","size":12,"permission":"r","is_locked":true,"mtime":7})"
                              << int(DrovDirent::FILE) << true << true << quint64(12) << quint64(7);
        // A folder reports size 0 even when the listing sends 12.
        QTest::newRow("dir ignores size") << R"({"type":"dir","size":12,"permission":"rw"})" << int(DrovDirent::DIR)
                                          << false << false << quint64(0) << quint64(0);
        // Only the exact text "file" makes a file; anything else becomes a folder, and its size is
        // then dropped as well.
        QTest::newRow("type is case-sensitive") << R"({"type":"File","size":3})" << int(DrovDirent::DIR) << false
                                                << false << quint64(0) << quint64(0);
        QTest::newRow("no type") << R"({"size":3})" << int(DrovDirent::DIR) << false << false << quint64(0)
                                 << quint64(0);
        // The number 1 counts as locked just like true, while the permission is compared by case,
        // so "R" does not make the entry read-only.
        QTest::newRow("lock as 1, permission R") << R"({"type":"file","is_locked":1,"permission":"R"})"
                                                 << int(DrovDirent::FILE) << false << true << quint64(0)
                                                 << quint64(0);
        // Text is not converted: "true" does not lock and "7" gives an mtime of 0.
        QTest::newRow("lock as text, mtime as text")
            << R"({"type":"file","is_locked":"true","mtime":"7"})" << int(DrovDirent::FILE) << false << false
            << quint64(0) << quint64(0);
        // A real number is not truncated: 7.5 gives 0, not 7.
        QTest::newRow("lock null, mtime real") << R"({"type":"file","is_locked":null,"mtime":7.5})"
                                               << int(DrovDirent::FILE) << false << false << quint64(0)
                                               << quint64(0);
        // An array where an object is expected gives a default folder entry.
        QTest::newRow("not an object") << R"(["x"])" << int(DrovDirent::DIR) << false << false << quint64(0)
                                       << quint64(0);
    }
    void direntFields()
    {
        QFETCH(QString, json);
        const DrovDirent entry = parse(json.toUtf8().constData());
        QTEST(int(entry.type), "type");
        QTEST(entry.readonly, "readonly");
        QTEST(entry.is_locked, "locked");
        QTEST(entry.size, "size");
        QTEST(entry.mtime, "mtime");
    }

    void direntListsAndMakers()
    {
        // An object instead of an array gives an empty list, not a list of one.
        QCOMPARE(parseList(R"({"a":1})").size(), 0);
        QCOMPARE(parseList("[]").size(), 0);
        const QList<DrovDirent> list = parseList(R"([{"name":"b"},{"name":"a","type":"file"}])");
        QCOMPARE(list.size(), 2);
        // The listing's order is kept: "b" stays ahead of "a".
        QCOMPARE(list[0].name, QString("b"));
        QVERIFY(list[1].isFile());

        // The display string prefers the owner's name, falls back to lock_owner, and is empty when
        // neither is set.
        DrovDirent owner = parse(R"({"lock_owner":"bob@x"})");
        QCOMPARE(owner.getLockOwnerDisplayString(), QString("bob@x"));
        owner.lock_owner_name = "Bob";
        QCOMPARE(owner.getLockOwnerDisplayString(), QString("Bob"));
        QVERIFY(parse("{}").getLockOwnerDisplayString().isEmpty());

        // Taken before the entry is made, so the current time that file() stamps on it, in
        // seconds, cannot be smaller.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const DrovDirent file = DrovDirent::file("x.txt", 0);
        QVERIFY(file.isFile() && file.size == 0 && !file.readonly && !file.starred && !file.is_locked);
        QVERIFY(qint64(file.mtime) >= before);
        QVERIFY(!DrovDirent::dir("d").repo.isValid());
    }

    void validNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        // Names are taken literally: "%41" is not decoded and is no reason to refuse.
        QTest::newRow("plain") << "report%41.pdf" << true;
        QTest::newRow("dots inside") << "..a.." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "a/../../x" << false;
        // The NUL is appended as a QChar because a C string literal would end at it.
        QTest::newRow("nul") << QString("a") + QChar(0) << false;
    }
    void validNames()
    {
        QFETCH(QString, name);
        QTEST(DrovDirent::isValidName(name), "valid");
    }

    void progressText_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // With a total of 0 there is nothing to divide by, so the text is "pending" and not a
        // percentage.
        QTest::newRow("nothing known") << qint64(0) << qint64(0) << "pending";
        QTest::newRow("third") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("all") << qint64(5) << qint64(5) << "100%";
        QTest::newRow("negative total") << qint64(5) << qint64(-1) << "pending";
        // The total is 2 to the power of 33, whose low 32 bits are all zero; narrowed to 32 bits
        // it would turn into 0. Kept at full width, 3 of 8589934592 bytes shows as 0%.
        QTest::newRow("beyond 32 bits") << qint64(3) << (qint64(1) << 33) << "0%";
    }
    void progressText()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QTEST(FileNetworkTask::Progress(done, total).toString(), "text");
    }

    void listingCacheAgesAndEvicts()
    {
        DirentsCache *cache = DirentsCache::instance();
        cache->clear();
        now = 1000000;
        cache->saveCachedDirents(kRepo, "/docs", true, {DrovDirent::file("a", 1)});
        // A listing lives 60000 ms: at an age of 59999 it is still served, and one millisecond
        // later it is gone.
        now += 59999;
        auto hit = cache->getCachedDirents(kRepo, "/docs");
        // The first half of the pair is the flag given when saving, the second the listing, null
        // on a miss.
        QVERIFY(hit.second && hit.first && hit.second->size() == 1);
        QVERIFY(!cache->getCachedDirents(kRepo, "/docs/").second); // another key
        now += 1;
        QVERIFY(!cache->getCachedDirents(kRepo, "/docs").second);
        cache->saveCachedDirents(kRepo, "/docs", false, {}); // the stale one is replaced
        // An empty listing is still a hit: the pointer is set although there are no entries.
        QVERIFY(cache->getCachedDirents(kRepo, "/docs").second);

        // 101 folders: the least recently used one goes, a read one stays.
        cache->clear();
        // Fills the cache to its limit of 100 with f0 to f99. The clock stands still, so only the
        // limit can remove an entry.
        for (int i = 0; i < 100; ++i)
            cache->saveCachedDirents(kRepo, "/f" + QString::number(i), false, {});
        // This read is part of the setup: it makes f0 the most recently used and leaves f1 as the
        // oldest.
        QVERIFY(cache->getCachedDirents(kRepo, "/f0").second);
        cache->saveCachedDirents(kRepo, "/f100", false, {});
        // Saving f100 pushed out f1; without the read above it would have been f0.
        QVERIFY(cache->getCachedDirents(kRepo, "/f0").second);
        QVERIFY(!cache->getCachedDirents(kRepo, "/f1").second);
    }

    void passwordsCountThirtyMinutes()
    {
        now = 5000000;
        QVERIFY(DataManager::getRepoPassword(kRepo).isNull());
        DataManager::setRepoPasswordSet(kRepo, "pw");
        // One millisecond short of 30 minutes (1800000 ms), so the password is still there.
        now += 1800000 - 1;
        QCOMPARE(DataManager::getRepoPassword(kRepo), QString("pw"));
        // The limit itself counts as expired. The read one millisecond earlier did not extend the
        // time, so it runs from when the password was set.
        now += 1;
        QVERIFY(!DataManager::isRepoPasswordSet(kRepo));
        // Setting it again starts a new full period.
        DataManager::setRepoPasswordSet(kRepo, "pw2");
        now += 1800000 - 1;
        QCOMPARE(DataManager::getRepoPassword(kRepo), QString("pw2"));
    }

    void cachePaths_data()
    {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative"); // below file-cache; "" = refused
        QTest::newRow("plain") << kRepo << "/a/b.txt" << QString(kRepo) + "/a/b.txt";
        QTest::newRow("no leading slash") << kRepo << "a.txt" << QString(kRepo) + "/a.txt";
        QTest::newRow("doubled slashes") << kRepo << "//a//b" << QString(kRepo) + "/a/b";
        QTest::newRow("percent stays") << kRepo << "/report%41.pdf" << QString(kRepo) + "/report%41.pdf";
        // Paths with "." or ".." parts are refused and not resolved, wherever the part stands.
        QTest::newRow("dotdot") << kRepo << "/../x" << "";
        QTest::newRow("inner dotdot") << kRepo << "/a/../../x" << "";
        QTest::newRow("dot") << kRepo << "/./x" << "";
        // The root names no file, so there is no copy to place.
        QTest::newRow("root itself") << kRepo << "/" << "";
        QTest::newRow("bad library id") << "../../etc" << "/x" << "";
        // The last hyphen is replaced by a slash, so the id keeps its 36 characters and a check of
        // the length alone would accept it.
        QTest::newRow("id with slash") << "0b5a2c1e-7f3d-4c2a-9e8b/1a2b3c4d5e6f" << "/x" << "";
    }
    void cachePaths()
    {
        QFETCH(QString, repo);
        QFETCH(QString, path);
        QFETCH(QString, relative);
        const QString got = DataManager::getLocalCacheFilePath(repo, path);
        // A refused path comes back as an empty string, so callers must check for that before
        // writing.
        QCOMPARE(got, relative.isEmpty() ? QString() : QDir::cleanPath(env->dataDir + "/file-cache/" + relative));
    }

    void roundedBarKeepsItsEnds()
    {
        // An empty bar is painted at 11 and not 0, while a full one stays at 100. When the range
        // itself is empty, as in the last check, the result is 0.
        QCOMPARE(RoundedProgressBar::paintedProgress(0, 0, 100, 200, 20), 11);
        QCOMPARE(RoundedProgressBar::paintedProgress(100, 0, 100, 200, 20), 100);
        QCOMPARE(RoundedProgressBar::paintedProgress(0, 0, 0, 200, 20), 0);
    }

    void uploadHeaders()
    {
        const QByteArray boundary = PostFileTask::makeBoundary();
        QVERIFY(boundary.startsWith("_.Drovik._"));
        QVERIFY(!boundary.contains('{') && !boundary.contains('}'));
        // The fixed prefix has 10 characters and a UUID without its braces has 36.
        QCOMPARE(boundary.size(), 10 + 36);
        // The quote and the line break are escaped, so a file name can neither end the quoted
        // value nor start a new header line. The space stays as it is.
        QCOMPARE(PostFileTask::fileDispositionHeader("a\"b\r\nc d.txt"),
                 QByteArray("form-data; name=\"file\"; filename=\"a%22b%0D%0Ac d.txt\""));
        // The chunk header encodes more than the form header: the name is percent-encoded as
        // UTF-8, so é becomes %C3%A9 and the space %20.
        QCOMPARE(PostFileTask::chunkDispositionHeader(QString::fromUtf8("é a.txt")),
                 QByteArray("attachment; filename=\"%C3%A9%20a.txt\""));
        // Arguments are offset, length and total. The last byte is inclusive: 1048576 + 1048576 -
        // 1 = 2097151.
        QCOMPARE(PostFileTask::contentRangeHeader(1048576, 1048576, 3000000),
                 QByteArray("bytes 1048576-2097151/3000000"));
    }

    void linkRules_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://s" << "https://f/x" << true;
        QTest::newRow("http for http account") << "http://s" << "http://f/x" << true;
        // An account on https must not be sent to plain http, though an http account may use
        // either.
        QTest::newRow("http for https account") << "https://s" << "http://f/x" << false;
        QTest::newRow("file") << "http://s" << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "http://s" << "ftp://f/x" << false;
        QTest::newRow("no host") << "http://s" << "http:///x" << false;
    }
    void linkRules()
    {
        QFETCH(QString, server);
        QFETCH(QString, link);
        // The link comes first and the server second, the reverse of the column order.
        QTEST(isAllowedTransferLink(QUrl(link), QUrl(server)), "allowed");
        // These redirect checks do not use the row's data and simply repeat with each one. Moving
        // up from http to https is allowed; moving down, or to another scheme such as file, is
        // not.
        QVERIFY(isAllowedTransferRedirect(QUrl("http://a/"), QUrl("https://b/")));
        QVERIFY(!isAllowedTransferRedirect(QUrl("https://a/"), QUrl("http://b/")));
        QVERIFY(!isAllowedTransferRedirect(QUrl("http://a/"), QUrl("file:///tmp/x")));
        // Scheme, host and port are kept for the log; the path and query are cut, since a transfer
        // link can carry its access token there.
        QCOMPARE(transferLogUrl(QUrl("https://h:8443/files/SECRET/a.txt?x=1")), QString("https://h:8443/..."));
    }
};

ZELVORA_TEST_MAIN(TestFbRecords)
#include "tst_fb_records.moc"
