#pragma once
// The process-wide cache of recent folder listings: at most 100, each
// served for 60 s after it was fetched (and kept after that as the last
// known listing), the least recently used evicted first. The key is the
// library id followed by the folder path exactly as written ("/" for the
// root, no trailing "/" otherwise).
#include <QCache>
#include <QList>
#include <QPair>
#include <QString>

#include "client/api/dirent.h"

class DirentsCache
{
public:
    struct CacheEntry {
        qint64 timestamp = 0;
        bool current_readonly = false;
        QList<DrovDirent> dirents;
    };

    static constexpr int kMaxEntries = 100;
    static constexpr qint64 kExpireMsec = 60000;

    static DirentsCache *instance();

    // (current_readonly, the stored dirents) of a fresh listing, else
    // (false, nullptr). A hit makes the entry the most recently used.
    QPair<bool, const QList<DrovDirent> *> getCachedDirents(const QString &repoId, const QString &path);
    // The stored listing however old, for a folder the server cannot list
    // now; false when none is kept.
    bool getLastKnownDirents(const QString &repoId, const QString &path, CacheEntry *entry);
    void saveCachedDirents(const QString &repoId, const QString &path, bool currentReadonly,
                           const QList<DrovDirent> &dirents);
    void expireCachedDirents(const QString &repoId, const QString &path);
    void clear();

private:
    DirentsCache();
    QCache<QString, CacheEntry> mCache;
};
