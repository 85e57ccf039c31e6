/*
 * Keeps one SQLite table that ties each cached copy to its server version and to the local time
 * and size it had then. start must come first: until it has opened the database, reads give empty
 * lists and writes do nothing. The queries that return rows go through select, which has
 * collectRow build the entries, and the paths of the copies are worked out from the data
 * directory, not stored. The cleanup at the end compares the recorded time and size with the file
 * on disk to tell edited copies from untouched ones.
 */
#include "client/filebrowser/file-cache.h"

#include <QFileInfo>
#include <QVariantList>

#include <sqlite3.h>

#include "client/filebrowser/cache-paths.h"
#include "client/utils/paths.h"
#include "client/utils/sqlite-utils.h"
#include "client/utils/user-prompts.h"

namespace {

// The primary key leaves out account_sig, so the table holds one row for a library and path,
// whichever account it belongs to. commit_id is not listed here: start adds it, to a new table as
// well as to an older one.
const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS FileCacheV2 (     repo_id VARCHAR(36),      path VARCHAR(4096),      "
    "account_sig VARCHAR(40) NOT NULL,      file_id VARCHAR(40) NOT NULL,      drovik_mtime integer NOT NULL,  "
    "    drovik_size integer NOT NULL,      PRIMARY KEY (repo_id, path))";

QString textColumn(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form. SQL
    // NULL becomes a null QString, as for commit_id in rows written before that column existed.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

// Reads the columns by position, so every SELECT that uses it must list them in this same order,
// with commit_id last. Returning true asks for the next row.
bool collectRow(sqlite3_stmt *stmt, void *data)
{
    FileCache::CacheEntry entry;
    entry.repo_id = textColumn(stmt, 0);
    entry.path = textColumn(stmt, 1);
    entry.account_sig = textColumn(stmt, 2);
    entry.file_id = textColumn(stmt, 3);
    entry.drovik_mtime = sqlite3_column_int64(stmt, 4);
    entry.drovik_size = sqlite3_column_int64(stmt, 5);
    entry.commit_id = textColumn(stmt, 6);
    static_cast<QList<FileCache::CacheEntry> *>(data)->append(entry);
    return true;
}

bool findCommitIdColumn(sqlite3_stmt *stmt, void *data)
{
    if (textColumn(stmt, 1) == QLatin1String("commit_id")) {
        *static_cast<bool *>(data) = true;
        return false;
    }
    return true;
}

// LIKE's wildcards in a folder name match themselves only.
QString likeEscaped(const QString &text)
{
    QString out = text;
    // The backslash goes first: done later, it would double the backslashes put before % and _. A
    // folder "/50%_a" becomes "/50\%\_a".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('%'), QLatin1String("\\%"));
    out.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return out;
}

} // namespace

FileCache *FileCache::instance()
{
    static FileCache cache;
    return &cache;
}

FileCache::~FileCache()
{
    close();
}

void FileCache::close()
{
    if (mDb)
        sqlite3_close(mDb);
    mDb = nullptr;
}

int FileCache::start(const QString &dataDir)
{
    // A second start must not leak the handle of the first.
    close();
    mDataDir = dataDir;
    const QString path = pathJoin(dataDir, QStringLiteral("autoupdate-cache.db"));
    if (sqlite3_open(path.toUtf8().constData(), &mDb) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message belongs to that
        // handle, so it is read before the handle is closed.
        const char *error = mDb ? sqlite3_errmsg(mDb) : nullptr;
        qDebug("failed to open file cache database %s: %s", qUtf8Printable(path), error ? error : "no error given");
        sqlite3_close(mDb);
        // Cleared before the prompt, so that a call made from here on finds no database instead of
        // a closed handle.
        mDb = nullptr;
        userPrompts().fatal(QObject::tr("failed to open file cache database"));
        return -1;
    }
    sqliteExecSql(mDb, "DROP TABLE IF EXISTS FileCache;");
    sqliteExecSql(mDb, "DROP TABLE IF EXISTS FileCacheV1;");
    sqliteExecSql(mDb, kCreateTable);
    bool hasCommitId = false;
    // SQLite has no "ADD COLUMN IF NOT EXISTS", and adding a column twice is an error, so the
    // present columns are looked through first.
    sqliteForeachSelectedRow(mDb, "PRAGMA table_info(FileCacheV2);", findCommitIdColumn, &hasCommitId);
    if (!hasCommitId)
        sqliteExecSql(mDb, "ALTER TABLE FileCacheV2 ADD COLUMN commit_id TEXT;");
    return 0;
}

QList<FileCache::CacheEntry> FileCache::select(const char *sql, const QVariantList &params) const
{
    QList<CacheEntry> rows;
    if (mDb)
        sqliteForeachSelectedRow(mDb, sql, params, collectRow, &rows);
    return rows;
}

// The primary key allows at most one match. On false, *entry is left as it was.
bool FileCache::getCacheEntry(const QString &repoId, const QString &path, const QString &accountSig,
                              CacheEntry *entry) const
{
    const QList<CacheEntry> rows = select(
        "SELECT repo_id, path, account_sig, file_id, drovik_mtime, drovik_size, commit_id FROM FileCacheV2 "
        "WHERE repo_id = ? AND path = ? AND account_sig = ?",
        {repoId, path, accountSig});
    if (rows.isEmpty())
        return false;
    *entry = rows.first();
    return true;
}

void FileCache::saveCachedFileId(const QString &repoId, const QString &path, const QString &accountSig,
                                 const QString &fileId, const QString &commitId, const QString &localPath)
{
    // The time and size come from the file as it is now, so call this once the copy has been fully
    // written. A later write would make it look edited.
    const QFileInfo info(localPath);
    saveCachedFileState(repoId, path, accountSig, fileId, commitId,
                        info.lastModified().toMSecsSinceEpoch(), info.size());
    qInfo() << "[DataCache] file cache table updated for" << localPath << ", repo_id = " << repoId
            << ", path = " << path << ", file_id = " << fileId << ", commit_id = " << commitId
            << ", size = " << info.size() << ", mtime = " << info.lastModified().toMSecsSinceEpoch();
}

void FileCache::saveCachedFileState(const QString &repoId, const QString &path, const QString &accountSig,
                                    const QString &fileId, const QString &commitId, qint64 mtimeMsec, qint64 size)
{
    if (!mDb)
        return;
    // Lookups and cleanup go by account, so a row without one would belong to nobody.
    if (accountSig.isEmpty()) {
        qWarning("[DataCache] no account for the cached copy of %s, not recorded", qUtf8Printable(path));
        return;
    }
    // REPLACE drops an existing row with the same library and path, so a new version takes the
    // place of the old one, and a save for another account takes over the row.
    sqliteExecSql(mDb,
                  "REPLACE INTO FileCacheV2( repo_id, path, account_sig, file_id, commit_id, drovik_mtime, "
                  "drovik_size ) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {repoId, path, accountSig, fileId, commitId, mtimeMsec, size});
}

QList<FileCache::CacheEntry> FileCache::getCachedFilesForDirectory(const QString &accountSig,
                                                                   const QString &repoId,
                                                                   const QString &folder) const
{
    QString dir = folder;
    // The length test keeps the root "/" whole, while "/docs/" becomes "/docs", the form the
    // parent comparison below needs.
    if (dir.size() >= 2 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // The root gets its own pattern, since adding "/%" to "/" would give "//%", which matches no
    // normal path.
    const QString pattern = dir == QLatin1String("/") ? QStringLiteral("/%") : likeEscaped(dir) + QStringLiteral("/%");
    QList<CacheEntry> rows;
    const QList<CacheEntry> candidates = select(
        "SELECT repo_id, path, account_sig, file_id, drovik_mtime, drovik_size, commit_id FROM FileCacheV2 "
        "WHERE repo_id = ? AND path LIKE ? ESCAPE '\\' AND account_sig = ?",
        {repoId, pattern, accountSig});
    for (const CacheEntry &row : candidates) {
        // LIKE is only a first sieve: "/docs/%" also matches "/docs/sub/a.txt" and, as LIKE
        // ignores ASCII case, "/Docs/a.txt". Comparing the parent exactly drops both.
        if (getParentPath(row.path) != dir)
            continue;
        const QString local = cacheFilePath(row.repo_id, row.path);
        // A row can outlive its file, for instance when the user deletes the copy; such rows are
        // left out but not removed.
        if (!local.isEmpty() && QFileInfo::exists(local))
            rows.append(row);
    }
    return rows;
}

QString FileCache::cacheFilePath(const QString &repoId, const QString &path) const
{
    return localCacheFilePath(mDataDir, repoId, path);
}

QString FileCache::cacheFolder(const QString &repoId) const
{
    return localCacheFolder(mDataDir, repoId);
}

QList<FileCache::CacheEntry> FileCache::getAllCachedFiles() const
{
    return select("SELECT repo_id, path, account_sig, file_id, drovik_mtime, drovik_size, commit_id FROM "
                  "FileCacheV2",
                  {});
}

void FileCache::removeCachedFile(const QString &repoId, const QString &path, const QString &accountSig)
{
    if (mDb)
        sqliteExecSql(mDb, "DELETE FROM FileCacheV2 WHERE repo_id = ? AND path = ? AND account_sig = ?",
                      {repoId, path, accountSig});
}

void removeUneditedCachedFiles(const QString &accountSig)
{
    if (accountSig.isEmpty())
        return;
    FileCache *cache = FileCache::instance();
    // The rows were read into a list beforehand, so deleting from the table inside the loop does
    // not disturb the walk.
    for (const FileCache::CacheEntry &row : cache->getAllCachedFiles()) {
        if (row.account_sig != accountSig)
            continue;
        const QString local = cache->cacheFilePath(row.repo_id, row.path);
        const QFileInfo info(local);
        // Both time and size must match. A copy of the same size saved one millisecond later than
        // its row says counts as edited and stays.
        if (local.isEmpty() || !info.isFile() || info.lastModified().toMSecsSinceEpoch() != row.drovik_mtime ||
            info.size() != row.drovik_size)
            continue;
        // The file goes before its row: if it cannot be deleted, the row must stay, or the copy
        // left behind would have no record of its version.
        if (!QFile::remove(local))
            continue;
        cache->removeCachedFile(row.repo_id, row.path, row.account_sig);
        printf("removing unmodified cached file %s\n", local.toUtf8().constData());
    }
}
