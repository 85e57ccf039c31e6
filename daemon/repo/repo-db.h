#pragma once
// repo.db: its schema and the statement helpers of the repository manager.
// Every statement runs under the manager's database mutex and binds its
// values.
#include "common/db/db.h"
#include "repo-mgr.h"

// Opens (creating) the database and its tables; 0 or -1.
int repo_db_open(DrovRepoManager *mgr, const char *path);
void repo_db_close(DrovRepoManager *mgr);

int repo_db_exec(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args);
char *repo_db_get_string(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args);
gint64 repo_db_get_int64(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args);
// Rows seen, or -1 on any failure.
int repo_db_foreach(DrovRepoManager *mgr, const char *sql, SqliteRowFunc func,
                    void *data, DrovSqlArgs args);
// 1 a row, 0 none, -1 the query failed.
int repo_db_row_exists(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args);

// Several writes as one transaction: one disk flush instead of one each.
// The calling thread holds the database mutex from begin to end; its
// statements in between (through the helpers above) join the transaction
// and other threads wait. Nothing that locks db_lock itself or opens a
// transaction of its own may run in between. begin: 0, or -1 when no
// transaction was opened (the writes then stand alone, as without it).
// end commits when ok, else rolls back; -1 when it rolled back.
int repo_db_begin(DrovRepoManager *mgr);
int repo_db_end(DrovRepoManager *mgr, gboolean ok);

// A row's text column as a new string (NULL for SQL NULL).
char *repo_db_column_text(sqlite3_stmt *stmt, int col);
