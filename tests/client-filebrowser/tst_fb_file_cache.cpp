// The file cache database and what is read from it: the table and its
// migration from older databases, the folder query, the cache status of a
// folder's files, and cleaning at logout, which must keep an edited copy
// and its row even when an unedited copy shares its file id.
#include <sqlite3.h>

#include "client/filebrowser/auto-update-manager.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

namespace {

// The two ids differ in their first two characters, "0b" and "9f", which is all that paths()
// prints of a library, so a row from the wrong one shows up in a comparison.
const QString kLib = QStringLiteral("0b5e8c36-1a2b-4c3d-8e9f-0123456789ab");
const QString kOther = QStringLiteral("9f0e8c36-1a2b-4c3d-8e9f-0123456789ab");

// A second connection to the database file, opened beside the cache's own, so tests can plant an
// old schema and read the result without going through FileCache. The connection closes with the
// scope, which is why its users sit in blocks of their own.
struct Db {
    explicit Db(const QString &path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Db() { sqlite3_close(db); }
    // A failing QCOMPARE returns only from exec(); the calling test runs on, though it is already
    // marked as failed.
    void exec(const char *sql) { QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    // Reads one zero-based column of every result row. NULL becomes "<null>" so it can be told
    // from an empty string. SQL that fails to prepare leaves stmt null, no step yields a row, and
    // the list comes back empty.
    QStringList column(const char *sql, int col = 0)
    {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
            out << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        // sqlite3_close() refuses to close a connection that still has an open statement, so this
        // has to come before the destructor.
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3 *db = nullptr;
};

QStringList paths(const QList<FileCache::CacheEntry> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.repo_id.left(2) + row.path;
    // Sorting makes the comparisons independent of the order in which the cache returns its rows.
    out.sort();
    return out;
}

} // namespace

// The tests share one fixture and one open database. Rows are cleared before each test, so a test
// that closes the cache or starts it elsewhere has to leave it started on the fixture's data
// folder for the next one.
class TestFbFileCache : public QObject
{
    Q_OBJECT
private:
    FbFixture *fx = nullptr;
    QString sig;
    FileCache *cache() const { return FileCache::instance(); }
    QString dbPath() const { return fx->env.dataDir + "/autoupdate-cache.db"; }

    // A cached copy with its row, as a download leaves it.
    QString cacheCopy(const QString &repo, const QString &path, const QByteArray &text, const QString &fileId,
                      const QString &account = QString())
    {
        const QString local = DataManager::getLocalCacheFilePath(repo, path);
        // The file has to exist before its row is saved, because the row records the size and
        // modification time found on disk.
        writeText(local, text);
        // An empty account stands for the fixture's own; another signature gives a row that
        // belongs to someone else.
        cache()->saveCachedFileId(repo, path, account.isEmpty() ? sig : account, fileId, "c1", local);
        return local;
    }
    void clearTable()
    {
        for (const auto &row : cache()->getAllCachedFiles())
            cache()->removeCachedFile(row.repo_id, row.path, row.account_sig);
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture;
        sig = fx->account.getSignature();
    }
    void cleanupTestCase() { delete fx; }
    void init() { clearTable(); }

    void olderDatabasesAreMigrated()
    {
        // The cache has to let go of its database before the file is deleted and rebuilt by hand,
        // or it would go on using the old one.
        cache()->close();
        QFile::remove(dbPath());
        {
            Db db(dbPath());
            // Starting point of the migration: two outdated tables that must go, a FileCacheV2
            // without commit_id whose row must survive, and an UpdateTime table that must be left
            // alone.
            db.exec("CREATE TABLE FileCache (a TEXT); CREATE TABLE FileCacheV1 (b TEXT);"
                    "CREATE TABLE FileCacheV2 (repo_id VARCHAR(36), path VARCHAR(4096), account_sig VARCHAR(40) "
                    "NOT NULL, file_id VARCHAR(40) NOT NULL, drovik_mtime integer NOT NULL, drovik_size integer "
                    "NOT NULL, PRIMARY KEY (repo_id, path));"
                    "INSERT INTO FileCacheV2 VALUES ('r', '/old.txt', 's', 'f', 5, 6);"
                    "CREATE TABLE UpdateTime (t INTEGER);");
        }
        // The first round migrates; the second starts on the migrated file and must change
        // nothing, so adding commit_id has to be skipped when the column is there.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(cache()->start(fx->env.dataDir), 0);
            Db db(dbPath());
            QCOMPARE(db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                     QStringList({"FileCacheV2", "UpdateTime"}));
            // Column 1 of table_info is the column's name. The new commit_id comes last, after the
            // old columns.
            QCOMPARE(db.column("PRAGMA table_info(FileCacheV2)", 1),
                     QStringList({"repo_id", "path", "account_sig", "file_id", "drovik_mtime", "drovik_size",
                                  "commit_id"}));
            QCOMPARE(db.column("SELECT commit_id FROM FileCacheV2"), QStringList({"<null>"}));
        }
        FileCache::CacheEntry row;
        QVERIFY(cache()->getCacheEntry("r", "/old.txt", "s", &row));
        // The NULL seen in the table reads as an empty string through the cache. QCOMPARE treats a
        // null and an empty QString as equal, so either would pass.
        QCOMPARE(row.commit_id, QString(""));
        QCOMPARE(row.drovik_mtime, 5);
        QCOMPARE(row.drovik_size, 6);
        QVERIFY(!cache()->getCacheEntry("r", "/none.txt", "s", &row));
        cache()->removeCachedFile("r", "/old.txt", "s");
    }

    void unopenableDatabaseIsFatal()
    {
        const QString blocked = fx->env.path("blocked");
        QVERIFY(QDir().mkpath(blocked + "/autoupdate-cache.db")); // a folder where the file should be
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        QCOMPARE(cache()->start(blocked), -1);
        QCOMPARE(prompts.lines(), QStringList{"fatal(failed to open file cache database)"});
        // Reopens the real database, since the tests below run on the same FileCache instance.
        QCOMPARE(cache()->start(fx->env.dataDir), 0);
    }

    void savingTwiceKeepsOneRowWithTheLocalState()
    {
        const QString local = cacheCopy(kLib, "/a.txt", "one", QString(40, 'a'));
        // The text grows from 3 to 6 bytes, so the size of 6 checked below can only come from the
        // second save looking at the file again.
        writeText(local, "second");
        cache()->saveCachedFileId(kLib, "/a.txt", sig, QString(40, 'b'), "c2", local);
        QCOMPARE(cache()->getAllCachedFiles().size(), 1);
        FileCache::CacheEntry row;
        QVERIFY(cache()->getCacheEntry(kLib, "/a.txt", sig, &row));
        QCOMPARE(row.file_id, QString(40, 'b'));
        QCOMPARE(row.commit_id, QString("c2"));
        QCOMPARE(row.drovik_size, 6);
        QCOMPARE(row.drovik_mtime, QFileInfo(local).lastModified().toMSecsSinceEpoch());
        // Quotes in values are data, not SQL.
        cacheCopy(kLib, "/it's \"quoted\"; DROP TABLE FileCacheV2;--", "q", QString(40, 'c'));
        QVERIFY(cache()->getCacheEntry(kLib, "/it's \"quoted\"; DROP TABLE FileCacheV2;--", sig, &row));
        // Two rows also prove that the table outlived the DROP TABLE in the path.
        QCOMPARE(cache()->getAllCachedFiles().size(), 2);
    }

    void folderQuery()
    {
        const QString id(40, 'a');
        cacheCopy(kLib, "/top.txt", "t", id);
        cacheCopy(kLib, "/docs/a.txt", "a", id);
        cacheCopy(kLib, "/docs/sub/b.txt", "b", id);
        cacheCopy(kLib, "/Docs/c.txt", "c", id);
        cacheCopy(kLib, "/dX_s/d.txt", "d", id);
        cacheCopy(kLib, "/d_s/e.txt", "e", id);
        cacheCopy(kLib, "/docs/other-account.txt", "o", id, "someone-else");
        cacheCopy(kOther, "/docs/f.txt", "f", id);
        // Only the file is deleted here; its row stays, and the folder query has to leave it out.
        QFile::remove(cacheCopy(kLib, "/docs/gone.txt", "g", id));

        // Only direct children count, so "/docs" omits "/docs/sub/b.txt", and case matters, so it
        // omits "/Docs/c.txt" too. "/d_s" must not return "/dX_s/d.txt", which it would if the
        // underscore acted as an SQL LIKE wildcard. A trailing slash makes no difference.
        const struct {
            const char *folder;
            QStringList expected;
        } cases[] = {
            {"/docs", {"0b/docs/a.txt"}},
            {"/docs/", {"0b/docs/a.txt"}},
            {"/", {"0b/top.txt"}},
            {"/docs/sub", {"0b/docs/sub/b.txt"}},
            {"/d_s", {"0b/d_s/e.txt"}},
            {"/nothing", {}},
        };
        for (const auto &c : cases)
            QCOMPARE(paths(cache()->getCachedFilesForDirectory(sig, kLib, c.folder)), c.expected);
        // The row of the deleted copy stays in the table.
        FileCache::CacheEntry row;
        QVERIFY(cache()->getCacheEntry(kLib, "/docs/gone.txt", sig, &row));
    }

    void cacheStatusOfAFolder()
    {
        const QString id(40, 'a');
        cacheCopy(kLib, "/s/same.txt", "same", id);
        const QString edited = cacheCopy(kLib, "/s/edited.txt", "edited", id);
        // The text goes from 6 to 14 bytes after the row was saved, so the copy differs from its
        // row in size even if both writes fall on the same timestamp.
        writeText(edited, "edited locally");
        cacheCopy(kLib, "/s/newer.txt", "newer", id);
        // Cached but left out of the listing below, so it must get no status.
        cacheCopy(kLib, "/s/removed.txt", "removed", id);

        QList<DrovDirent> listing;
        for (const char *name : {"same.txt", "edited.txt", "newer.txt", "uncached.txt"}) {
            DrovDirent entry = DrovDirent::file(name, 1);
            // The listing gives newer.txt another id than its row holds, as if the server had a
            // later version; the other entries keep the cached id.
            entry.id = QString::fromLatin1(name) == "newer.txt" ? QString(40, 'b') : id;
            listing << entry;
        }
        const QHash<QString, int> status =
            AutoUpdateManager::instance()->getFileCacheStatus(sig, kLib, "/s", listing);
        const QHash<QString, int> expected{{"same.txt", AutoUpdateManager::Unchanged},
                                           {"edited.txt", AutoUpdateManager::NeedsAttention},
                                           {"newer.txt", AutoUpdateManager::NeedsAttention}};
        // Comparing whole hashes also proves what is absent: uncached.txt has no cached copy and
        // removed.txt is not listed, so neither may appear.
        QCOMPARE(status, expected);
    }

    void logoutKeepsAnEditedCopyThatSharesAFileId()
    {
        // Two copies of the same content share a file id; one is edited.
        const QString id(40, 'e');
        const QString plain = cacheCopy(kLib, "/x/plain.txt", "same bytes", id);
        const QString edited = cacheCopy(kLib, "/x/edited.txt", "same bytes", id);
        writeText(edited, "my edit");
        // Unedited, but under another account, so cleaning for sig must not touch it.
        const QString foreign = cacheCopy(kLib, "/x/foreign.txt", "same bytes", id, "someone-else");

        removeUneditedCachedFiles(sig);

        QVERIFY(!QFileInfo::exists(plain));
        QVERIFY(QFileInfo::exists(edited));
        QVERIFY(QFileInfo::exists(foreign));
        // Rows go together with their files: only the row of plain.txt has disappeared.
        QCOMPARE(paths(cache()->getAllCachedFiles()), QStringList({"0b/x/edited.txt", "0b/x/foreign.txt"}));
    }
};

ZELVORA_TEST_MAIN(TestFbFileCache)
#include "tst_fb_file_cache.moc"
