/*
 * Stores folder listings for two kinds of read: one applies the age limit, the other ignores it,
 * so an entry past its time stays until it is evicted, replaced or removed.
 */
#include "client/filebrowser/dirents-cache.h"

#include "client/filebrowser/clock.h"

DirentsCache::DirentsCache() : mCache(kMaxEntries) {}

DirentsCache *DirentsCache::instance()
{
    static DirentsCache cache;
    return &cache;
}

// The cache still owns the returned list: the pointer holds only until the entry is replaced,
// evicted, removed or cleared.
QPair<bool, const QList<DrovDirent> *> DirentsCache::getCachedDirents(const QString &repoId, const QString &path)
{
    const CacheEntry *entry = mCache.object(repoId + path);
    // A listing saved at 1000 is served up to 60999 and refused from 61000 on.
    if (!entry || browserNowMsec() >= entry->timestamp + kExpireMsec)
        return {false, nullptr};
    return {entry->current_readonly, &entry->dirents};
}

bool DirentsCache::getLastKnownDirents(const QString &repoId, const QString &path, CacheEntry *entry)
{
    const CacheEntry *kept = mCache.object(repoId + path);
    if (!kept)
        return false;
    *entry = *kept;
    return true;
}

void DirentsCache::saveCachedDirents(const QString &repoId, const QString &path, bool currentReadonly,
                                     const QList<DrovDirent> &dirents)
{
    // Each entry costs 1, so the cache's cost limit of 100 counts listings.
    mCache.insert(repoId + path, new CacheEntry{browserNowMsec(), currentReadonly, dirents}, 1);
}

void DirentsCache::expireCachedDirents(const QString &repoId, const QString &path)
{
    mCache.remove(repoId + path);
}

void DirentsCache::clear()
{
    mCache.clear();
}
