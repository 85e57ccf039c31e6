// Adding worktree files and empty directories to the index.
#include "common/worktree/index.h"
#include "common/utils/file-access.h"
#include "common/utils/paths.h"

#include <string.h>
#include <time.h>

namespace {

uint32_t mode_from_stat(const struct stat *st)
{
    if (S_ISLNK(st->st_mode))
        return INDEX_MODE_LINK;
    if (S_ISDIR(st->st_mode))
        return INDEX_MODE_DIR;
    return (st->st_mode & S_IXUSR) ? INDEX_MODE_EXEC : INDEX_MODE_FILE;
}

// Removes every entry spelled like path apart from letter case.
// Only on a case-folding file system: elsewhere both spellings are files.
void remove_other_spelling(WorktreeIndex *index, const char *path)
{
    if (!index->folds_case || index_lookup_entry(index, path, FALSE))
        return;
    IndexEntry *other = index_lookup_entry(index, path, TRUE);
    if (!other)
        return;
    g_autofree char *name = g_strdup(other->name);
    index_remove_file(index, name);
}

gboolean has_entries_below(WorktreeIndex *index, const char *path)
{
    g_autofree char *slash = g_strconcat(path, "/", NULL);
    int pos = index_name_pos(index, slash, 0);
    if (pos < 0)
        pos = -pos - 1;
    return (unsigned)pos < index->cache_nr &&
           g_str_has_prefix(index->entries[pos]->name, slash);
}

IndexEntry *empty_dir_entry(const char *path, const struct stat *st)
{
    IndexEntry *ce = index_entry_new(path, INDEX_MODE_DIR);
    ce->ce_ctime = st->st_ctime;
    index_entry_take_mtime(ce, st);
    return ce;
}

// (a) is not older than (b), comparing nanoseconds only where a knows them.
gboolean not_older(gint64 a_sec, uint32_t a_nsec, gboolean a_has_nsec,
                   const struct timespec *b)
{
    if (a_sec != (gint64)b->tv_sec)
        return a_sec > (gint64)b->tv_sec;
    return !a_has_nsec || a_nsec >= (uint32_t)b->tv_nsec;
}

// The recorded last-write time is the stat's, to the nanosecond where known.
gboolean same_time(const IndexEntry *ce, const struct stat *st)
{
    return ce->ce_mtime == (gint64)st->st_mtim.tv_sec &&
           (!(ce->ce_time_flags & INDEX_TIME_NSEC) ||
            ce->ce_mtime_nsec == (uint32_t)st->st_mtim.tv_nsec);
}

// The entry's content, indexed again, is what it recorded.
gboolean same_content(const char *repo_id, int version, const IndexEntry *old,
                      const char *full_path, const struct stat *st, DrovikCrypt *crypt,
                      IndexCB index_cb)
{
    unsigned char id[20];
    return (old->ce_mode & S_IFMT) == S_IFREG && S_ISREG(st->st_mode) &&
           (old->ce_mode == INDEX_MODE_EXEC) == ((st->st_mode & S_IXUSR) != 0) &&
           index_cb(repo_id, version, full_path, id, crypt, TRUE) == 0 &&
           memcmp(id, old->ce_id, 20) == 0;
}

}  // namespace

void index_entry_set_mtime(IndexEntry *ce, gint64 secs)
{
    // A stat taken after the file's time was set to these very seconds
    // (the checkout does so) already knows the time to the nanosecond and
    // whether it can be trusted: keep that rather than forget it.
    if ((ce->ce_time_flags & INDEX_TIME_NSEC) && ce->ce_mtime == secs &&
        ce->ce_mtime_nsec == 0)
        return;
    ce->ce_mtime = secs;
    ce->ce_mtime_nsec = 0;
    ce->ce_time_flags = 0;
}

void index_entry_take_mtime(IndexEntry *ce, const struct stat *st)
{
    ce->ce_mtime = st->st_mtim.tv_sec;
    ce->ce_mtime_nsec = st->st_mtim.tv_nsec;
    ce->ce_time_flags = INDEX_TIME_NSEC;
    // A last-write time older than the file's last status change was set
    // back (a checkout gives files the time of their version): every later
    // write stamps the file system's clock, which had already reached the
    // status change, so it cannot leave this time behind. Only where the
    // status change shows a fine clock (not a whole millisecond): FAT keeps
    // its creation time there, finer than its two-second last-write times,
    // and file systems of whole seconds tell nothing finer.
    if (st->st_ctim.tv_nsec % 1000000 != 0 &&
        !not_older(st->st_mtim.tv_sec, st->st_mtim.tv_nsec, TRUE, &st->st_ctim))
        return;
    // The stat was taken before now: a write after it within the file
    // system's time granularity could leave the same time behind.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= INDEX_RACY_WINDOW_SECS;
    if (not_older(st->st_mtim.tv_sec, st->st_mtim.tv_nsec, TRUE, &now))
        ce->ce_time_flags |= INDEX_TIME_RACY;
}

gboolean index_entry_mtime_matches(const IndexEntry *ce, const struct stat *st)
{
    return !(ce->ce_time_flags & INDEX_TIME_RACY) && same_time(ce, st);
}

void index_mark_racy_entries(WorktreeIndex *index, const struct timespec *written)
{
    for (unsigned int i = 0; i < index->cache_nr; i++) {
        IndexEntry *ce = index->entries[i];
        if (not_older(ce->ce_mtime, ce->ce_mtime_nsec, ce->ce_time_flags & INDEX_TIME_NSEC,
                      written))
            ce->ce_time_flags |= INDEX_TIME_RACY;
    }
}

void index_fill_stat_info(IndexEntry *ce, const struct stat *st)
{
    ce->ce_ctime = st->st_ctime;
    index_entry_take_mtime(ce, st);
    ce->ce_dev = st->st_dev;
    ce->ce_ino = st->st_ino;
    ce->ce_uid = st->st_uid;
    ce->ce_gid = st->st_gid;
    ce->ce_size = st->st_size;
    if (S_ISREG(st->st_mode))
        ce->ce_flags |= ENTRY_REGULAR;
}

int index_entry_match_stat(const IndexEntry *ce, const struct stat *st,
                           int options)
{
    if (ce->ce_flags & ENTRY_REMOVE)
        return STAT_TYPE_DIFFERS | STAT_SIZE_DIFFERS | STAT_MODE_DIFFERS;
    if ((ce->ce_flags & 0x8000) && !(options & 1))
        return 0;
    int changed = 0;
    switch (ce->ce_mode & S_IFMT) {
    case S_IFREG:
        if (!S_ISREG(st->st_mode))
            changed |= STAT_TYPE_DIFFERS;
        break;
    case S_IFLNK:
        if (!S_ISLNK(st->st_mode))
            changed |= STAT_TYPE_DIFFERS;
        break;
    case INDEX_MODE_GITLINK:
        if (!S_ISDIR(st->st_mode))
            changed |= STAT_TYPE_DIFFERS;
        break;
    default:
        g_warning("internal error: ce_mode is %o\n", ce->ce_mode);
        return -1;
    }
    if (ce->ce_size != (uint64_t)st->st_size)
        changed |= STAT_SIZE_DIFFERS;
    if (is_eml_file(ce->name))
        return changed;
    if (!same_time(ce, st))
        changed |= STAT_MTIME_DIFFERS;
    else if (!changed && (ce->ce_time_flags & INDEX_TIME_RACY))
        changed |= STAT_RACILY_CLEAN;
    return changed;
}

int index_add_file(const char *repo_id, int version, WorktreeIndex *index,
                   const char *path, const char *full_path,
                   const struct stat *st, DrovikCrypt *crypt,
                   IndexCB index_cb, const char *modifier, gboolean *added)
{
    *added = FALSE;
    // Links are skipped, never indexed through: one pointing at a private
    // file would upload it.
    if (S_ISLNK(st->st_mode)) {
        drov_note_skipped_link(full_path);
        return 0;
    }
    if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
        g_warning("%s: can only add regular files, symbolic links or git-directories\n",
                  path);
        return -1;
    }
    index_ensure_initialised(index, 0);
    IndexEntry *ce = index_entry_new(path, mode_from_stat(st));
    index_fill_stat_info(ce, st);

    IndexEntry *old = index_lookup_entry(index, path, FALSE);
    if (old && index_entry_stage(old) == 0 && !(old->ce_flags & ENTRY_REMOVE)) {
        int changed = index_entry_match_stat(old, st, 0);
        if (changed == STAT_RACILY_CLEAN &&
            same_content(repo_id, version, old, full_path, st, crypt, index_cb)) {
            index_fill_stat_info(old, st);
            index->changed = TRUE;
            changed = 0;
        }
        if (changed == 0) {
            index_entry_free(ce);
            return 0;
        }
    }
    if (old && (old->ce_mode & S_IFMT) == S_IFREG && S_ISREG(st->st_mode))
        ce->ce_mode = (st->st_mode & S_IXUSR) ? INDEX_MODE_EXEC : old->ce_mode;
    remove_other_spelling(index, path);

    if (index_cb(repo_id, version, full_path, ce->ce_id, crypt, TRUE) < 0) {
        index_entry_free(ce);
        return -1;
    }
    ce->ce_flags |= ENTRY_ADDED;
    ce->modifier = g_strdup(modifier);
    if (index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE) < 0) {
        g_warning("unable to add %s to index\n", path);
        return -1;
    }
    *added = TRUE;
    return 0;
}

int index_add_empty_dir(WorktreeIndex *index, const char *path,
                        const struct stat *st)
{
    index_ensure_initialised(index, 0);
    if (index_lookup_entry(index, path, FALSE) || has_entries_below(index, path))
        return 0;
    remove_other_spelling(index, path);
    IndexEntry *ce = empty_dir_entry(path, st);
    ce->ce_flags |= ENTRY_ADDED;
    if (index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE) < 0) {
        g_warning("unable to add %s to index\n", path);
        return -1;
    }
    return 1;
}

int index_insert_empty_dir(WorktreeIndex *index, const char *path,
                           const struct stat *st)
{
    index_ensure_initialised(index, 0);
    if (index_lookup_entry(index, path, FALSE) || has_entries_below(index, path))
        return 0;
    IndexEntry *ce = empty_dir_entry(path, st);
    index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD);
    return 0;
}
