/*
 * Runs the SQLite wrapper functions against a real database file rather than a mock. The fixture
 * makes a new directory, opens a connection and creates an empty table t, so a test starts with no
 * rows and shares nothing with the others. The tests pin the return conventions: 0 or -1 for
 * statements, the number of rows visited for walks, and fallback values for the single-value
 * readers. The two lock tests open a second connection to the same file, so the file must be on
 * disk.
 */
#include "common/db/db.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

class Db : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_autofree char *tmp = g_dir_make_tmp("zelvora-db-XXXXXX", NULL);
        ASSERT_NE(tmp, nullptr);
        dir = tmp;
        file = dir + "/test.db";
        ASSERT_EQ(sqlite_open_db(file.c_str(), &db), 0);
        ASSERT_EQ(sqlite_exec_sql(db, "CREATE TABLE t (id INTEGER, name TEXT);"), 0);
    }
    void TearDown() override
    {
        // The connection is closed before its files are unlinked. The suffixes are those of
        // SQLite's side files; some may not exist, so the unlink results are ignored, but one left
        // behind would make g_rmdir fail, since it removes only an empty directory.
        sqlite_close_db(db);
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            g_unlink((file + suffix).c_str());
        g_rmdir(dir.c_str());
    }
    void insert_rows(int n)
    {
        // Ids start at 1, so insert_rows(3) gives (1, row1) to (3, row3). The temporary string
        // lives until the end of the full expression, so its c_str() stays valid during the call.
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)",
                                       {i, ("row" + std::to_string(i)).c_str()}), 0);
    }

    std::string dir, file;
    sqlite3 *db = nullptr;
};

TEST_F(Db, OpenFailsForMissingDirectory)
{
    // SQLite creates a missing file but not a missing folder. The handle must stay null on
    // failure, as nothing closes it here.
    sqlite3 *other = nullptr;
    EXPECT_EQ(sqlite_open_db((dir + "/no/such/dir/x.db").c_str(), &other), -1);
    EXPECT_EQ(other, nullptr);
}

TEST_F(Db, BoundValuesStayValues)
{
    const char *tricky[] = {"it's", "a'); DROP TABLE t; --", "\"q\"", "100%_"};
    for (const char *name : tricky)
        ASSERT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)",
                                   {7, name}), 0);
    for (const char *name : tricky) {
        g_autofree char *got = sqlite_get_string_bind(
            db, "SELECT name FROM t WHERE name = ?", {name});
        EXPECT_STREQ(got, name);
    }
    // Four rows, all with id 7, also show that the DROP TABLE text was stored and not run.
    EXPECT_EQ(sqlite_get_int64(db, "SELECT COUNT(*) FROM t"), 4);

    // 1 << 40 needs a 64-bit argument, and the null string must arrive as SQL NULL, because IS
    // NULL does not match an empty string.
    ASSERT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)",
                               {G_GINT64_CONSTANT(1) << 40, (const char *)NULL}), 0);
    EXPECT_TRUE(sqlite_row_exists_bind(db, "SELECT 1 FROM t WHERE id = ? AND name IS NULL",
                                       {G_GINT64_CONSTANT(1) << 40}));
    // The blob begins and ends with a zero byte. length() counts all 4 bytes of a blob, whereas
    // for text it would stop at the first zero.
    unsigned char blob[] = {0, 1, 2, 0};
    ASSERT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)",
                               {9, DrovSqlArg::blob(blob, sizeof(blob))}), 0);
    EXPECT_EQ(sqlite_get_int_bind(db, "SELECT length(name) FROM t WHERE id = ?", {9}), 4);
}

TEST_F(Db, BindMismatchAndFailures)
{
    // SQLite itself reads an unbound parameter as NULL, so the wrapper has to notice that two
    // placeholders got one value.
    EXPECT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)", {1}), -1);
    EXPECT_EQ(sqlite_exec_bind(db, "INSERT INTO nowhere VALUES (?)", {1}), -1);
    EXPECT_EQ(sqlite_exec_sql(db, "INSERT INTO nowhere VALUES (1)"), -1);
    EXPECT_EQ(sqlite_prepare_sql(db, "SELEC nothing"), nullptr);
    EXPECT_EQ(sqlite_get_int64(db, "SELECT COUNT(*) FROM t"), 0);  // nothing slipped in
}

TEST_F(Db, SingleValueReaders)
{
    insert_rows(3);
    // A missing row and a statement that does not compile give different numbers, -1 and 0, and
    // callers can depend on either.
    struct { const char *sql; gint64 expected; } cases[] = {
        {"SELECT id FROM t WHERE name = 'row2'", 2},
        {"SELECT id FROM t WHERE id > 100", -1},   // no row
        {"SELECT id FROM nowhere", 0},             // does not compile
        {"SELECT MAX(id) FROM t", 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sqlite_get_int64(db, c.sql), c.expected) << c.sql;
        EXPECT_EQ(sqlite_get_int(db, c.sql), (int)c.expected) << c.sql;
    }
    EXPECT_EQ(sqlite_get_int64_bind(db, "SELECT id FROM t WHERE name = ?", {"row3"}), 3);
    // For strings and row checks, "no row" and "bad SQL" look the same: null here, false below.
    EXPECT_EQ(sqlite_get_string(db, "SELECT name FROM t WHERE id = 99"), nullptr);
    EXPECT_EQ(sqlite_get_string(db, "SELECT bad FROM t"), nullptr);
    EXPECT_TRUE(sqlite_row_exists(db, "SELECT 1 FROM t"));
    EXPECT_FALSE(sqlite_row_exists(db, "SELECT 1 FROM t WHERE id = 0"));
    EXPECT_FALSE(sqlite_row_exists(db, "SELECT 1 FROM nowhere"));
}

// stop_after is the number of rows to take; -1 never equals a size, so the walk runs to the end.
struct Walk {
    int stop_after;
    std::vector<int> ids;
};

// Returns TRUE to go on and FALSE to stop. The row is stored before the test, so the stopping row
// counts: with stop_after 3 the third call returns FALSE and the walk reports 3.
static gboolean collect(sqlite3_stmt *stmt, void *data)
{
    auto *w = static_cast<Walk *>(data);
    w->ids.push_back(sqlite3_column_int(stmt, 0));
    return (int)w->ids.size() != w->stop_after;
}

TEST_F(Db, ForeachRow)
{
    insert_rows(5);
    struct { int stop_after; int result; } cases[] = {{-1, 5}, {1, 1}, {3, 3}};
    for (const auto &c : cases) {
        Walk w{c.stop_after, {}};
        EXPECT_EQ(sqlite_foreach_row(db, "SELECT id FROM t ORDER BY id", collect, &w),
                  c.result);
        EXPECT_EQ((int)w.ids.size(), c.result);
    }
    Walk w{-1, {}};
    EXPECT_EQ(sqlite_foreach_row_bind(db, "SELECT id FROM t WHERE id >= ? ORDER BY id",
                                      collect, &w, {4}), 2);
    EXPECT_EQ(w.ids, (std::vector<int>{4, 5}));
    EXPECT_EQ(sqlite_foreach_row(db, "SELECT id FROM t WHERE id > 100", collect, &w), 0);
    EXPECT_EQ(sqlite_foreach_row(db, "SELECT nothing FROM nowhere", collect, &w), -1);
    // A step error midway is a failure, not a shorter result.
    // abs() overflows from the second row on (rows come in rowid order).
    w.ids.clear();
    // For id 1 the argument is -9223372036854775807, which abs() can negate; for id 2 it is the
    // smallest 64-bit integer, which it cannot. The callback has already had row 1 by then, so
    // callers must expect partial data on -1.
    EXPECT_EQ(sqlite_foreach_row(
                  db, "SELECT id, abs(-9223372036854775806 - id) FROM t",
                  collect, &w), -1);
    EXPECT_EQ(w.ids, (std::vector<int>{1}));
}

TEST_F(Db, Transactions)
{
    // The first pair commits 2 rows and the second undoes 3, so the count is 2 and not 5.
    ASSERT_EQ(sqlite_begin_transaction(db), 0);
    insert_rows(2);
    ASSERT_EQ(sqlite_end_transaction(db), 0);
    ASSERT_EQ(sqlite_begin_transaction(db), 0);
    insert_rows(3);
    ASSERT_EQ(sqlite_rollback_transaction(db), 0);
    EXPECT_EQ(sqlite_get_int64(db, "SELECT COUNT(*) FROM t"), 2);
    EXPECT_EQ(sqlite_end_transaction(db), -1);  // none open
}

TEST_F(Db, WaitsForAnotherConnectionsLock)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite_open_db(file.c_str(), &other), 0);
    ASSERT_EQ(sqlite_exec_sql(other, "BEGIN IMMEDIATE;"), 0);
    // BEGIN IMMEDIATE holds the write lock until this thread ends the transaction after 300 ms.
    // The main thread leaves the second connection alone until the join, and closes it only then.
    std::thread release([other] {
        g_usleep(300 * 1000);
        sqlite_end_transaction(other);
    });
    // Without a busy timeout this would fail at once with SQLITE_BUSY.
    EXPECT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)", {1, "x"}), 0);
    release.join();
    sqlite_close_db(other);
}

TEST_F(Db, BusyRowWalkIsAFailure)
{
    insert_rows(3);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite_open_db(file.c_str(), &other), 0);
    // Outside WAL mode an exclusive transaction keeps readers out too, so the walk and the count
    // below fail as well as the insert. The rows go in first, while db can still write.
    ASSERT_EQ(sqlite_exec_sql(other, "BEGIN EXCLUSIVE;"), 0);
    sqlite3_busy_timeout(db, 0);  // fail fast for the test
    Walk w{-1, {}};
    // The lock is met before any row is delivered; a result of 0 would pass for an empty table.
    EXPECT_EQ(sqlite_foreach_row(db, "SELECT id FROM t", collect, &w), -1);
    EXPECT_EQ(sqlite_get_int64(db, "SELECT COUNT(*) FROM t"), -1);
    EXPECT_EQ(sqlite_exec_bind(db, "INSERT INTO t VALUES (?, ?)", {1, "x"}), -1);
    sqlite_end_transaction(other);
    sqlite_close_db(other);
}
