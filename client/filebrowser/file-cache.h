#pragma once
// The record of cached cloud files (autoupdate-cache.db, table FileCacheV2):
// for each cached copy, the server version it was made from and the local
// file's time and size when that version was written. Rows are found and
// removed by their key (library, path, account), never by file id alone:
// two copies of one content share a file id, and an edited one must keep
// its row. GUI thread only.
#include <QList>
#include <QString>

struct sqlite3;

class FileCache
{
public:
    struct CacheEntry {
        QString repo_id;
        QString path;
        QString account_sig;
        QString file_id;
        QString commit_id;
        qint64 drovik_mtime = 0; // milliseconds since the epoch
        qint64 drovik_size = 0;
    };

    static FileCache *instance();

    // Opens (creating when missing) the database in the data directory and
    // prepares the table; a database that cannot be opened ends the
    // application. 0 or -1.
    int start(const QString &dataDir);
    void close();

    // The data directory the cached copies live below: the application's,
    // handed in when it settles its directories, and that of the last start.
    void setDataDir(const QString &dataDir) { mDataDir = dataDir; }
    const QString &dataDir() const { return mDataDir; }
    // Where the cached copy of a library file (or the library's folder)
    // lives; "" before start and for a bad id or path (cache-paths.h).
    QString cacheFilePath(const QString &repoId, const QString &path) const;
    QString cacheFolder(const QString &repoId) const;

    bool getCacheEntry(const QString &repoId, const QString &path, const QString &accountSig,
                       CacheEntry *entry) const;
    // Records the local file's current time and size with the version.
    void saveCachedFileId(const QString &repoId, const QString &path, const QString &accountSig,
                          const QString &fileId, const QString &commitId, const QString &localPath);
    // Records the given time and size (the state a version was made from).
    void saveCachedFileState(const QString &repoId, const QString &path, const QString &accountSig,
                             const QString &fileId, const QString &commitId, qint64 mtimeMsec, qint64 size);
    // The account's rows of the files directly inside the folder whose
    // local copies exist.
    QList<CacheEntry> getCachedFilesForDirectory(const QString &accountSig, const QString &repoId,
                                                 const QString &folder) const;
    QList<CacheEntry> getAllCachedFiles() const;
    void removeCachedFile(const QString &repoId, const QString &path, const QString &accountSig);

private:
    FileCache() = default;
    ~FileCache();
    QList<CacheEntry> select(const char *sql, const QVariantList &params) const;

    sqlite3 *mDb = nullptr;
    QString mDataDir;
};

// Deletes the account's cached copies that were not edited (their time and
// size are still those of their row) together with their rows; edited
// copies and their rows stay. Used when the cache is cleaned and at logout.
void removeUneditedCachedFiles(const QString &accountSig);
