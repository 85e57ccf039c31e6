#pragma once
// The worktree index: what the daemon last saw in a library's worktree,
// kept as an array of entries sorted by name, with name tables for lookups.
#include <glib.h>
#include <stdint.h>
#include <sys/stat.h>

struct DrovikCrypt;

#define INDEX_NAME_MASK 0x0fff
#define INDEX_STAGE_MASK 0x3000
#define INDEX_STAGE_SHIFT 12
#define ENTRY_REMOVE 0x20000
#define ENTRY_REGULAR 0x40000
#define ENTRY_ADDED 0x80000

#define STAT_MTIME_DIFFERS 0x01
#define STAT_MODE_DIFFERS 0x08
#define STAT_SIZE_DIFFERS 0x20
#define STAT_TYPE_DIFFERS 0x40
// The stat matches, but the entry was recorded so soon after the file's
// last write that a later write of the same size may carry the same time:
// only the content can tell.
#define STAT_RACILY_CLEAN 0x80

// ce_time_flags: what is known of an entry's last-write time.
#define INDEX_TIME_NSEC 0x1   // ce_mtime_nsec holds the nanoseconds
#define INDEX_TIME_RACY 0x2   // racily clean: compare content before trusting it

#define INDEX_OPT_OK_TO_ADD 1
#define INDEX_OPT_OK_TO_REPLACE 2
#define INDEX_OPT_APPEND 8
#define INDEX_OPT_SKIP_EXISTING 0x10

#define INDEX_MODE_FILE 0100644
#define INDEX_MODE_EXEC 0100755
#define INDEX_MODE_LINK 0120000
#define INDEX_MODE_DIR 040000
#define INDEX_MODE_GITLINK 0160000

struct IndexEntry {
    gint64 ce_ctime;
    gint64 ce_mtime;
    uint32_t ce_mtime_nsec;
    uint32_t ce_time_flags;
    uint32_t ce_dev, ce_ino, ce_uid, ce_gid;
    uint32_t ce_mode;
    uint64_t ce_size;
    uint32_t ce_flags;
    unsigned char ce_id[20];
    char *modifier;
    char *name;
};

struct WorktreeIndex {
    unsigned int version;
    IndexEntry **entries;
    unsigned int cache_nr;
    unsigned int cache_alloc;
    gboolean changed;
    gboolean carries_modifiers;
    gboolean initialised;
    // Set by the owner when the worktree's file system folds letter case;
    // only then is a new spelling of a name a rename of the old one.
    gboolean folds_case;
    GHashTable *exact_name_table;
    GHashTable *lower_name_table;
};

// Block-indexing callback: writes the file object id of full_path into sha1.
typedef int (*IndexCB)(const char *repo_id, int version, const char *path,
                       unsigned char sha1[20], DrovikCrypt *crypt,
                       gboolean write_data);
typedef void (*IndexEntryFunc)(IndexEntry *entry, void *user_data);
typedef IndexEntryFunc IndexRenameFunc;

static inline int index_entry_stage(const IndexEntry *ce)
{
    return (ce->ce_flags & INDEX_STAGE_MASK) >> INDEX_STAGE_SHIFT;
}
static inline gboolean index_entry_is_dir(const IndexEntry *ce)
{
    return ce->ce_mode == INDEX_MODE_DIR;
}

WorktreeIndex *index_new(void);
void index_free(WorktreeIndex *index);  // index_discard and the struct
void index_discard(WorktreeIndex *index);
void index_ensure_initialised(WorktreeIndex *index, unsigned int count);

IndexEntry *index_entry_new(const char *name, uint32_t mode);
void index_entry_free(IndexEntry *ce);
void index_entry_set_name(IndexEntry *ce, const char *name);
int index_compare_names(const char *a, size_t alen, int astage,
                        const char *b, size_t blen, int bstage);
int index_name_pos(WorktreeIndex *index, const char *name, int stage);

IndexEntry *index_lookup_entry(WorktreeIndex *index, const char *path,
                               gboolean ignore_case);
int index_add_entry(WorktreeIndex *index, IndexEntry *ce, int options);
// Appends an entry already known to follow the last one (file loading).
void index_append_entry(WorktreeIndex *index, IndexEntry *ce);
int index_remove_path(WorktreeIndex *index, const char *path,
                      gboolean *not_found);
int index_remove_file(WorktreeIndex *index, const char *path);
// Calls func for the entry at path, or else for each entry below it.
void index_for_path(WorktreeIndex *index, const char *path, IndexEntryFunc func,
                    void *user_data);
void index_remove_marked_entries(WorktreeIndex *index);
int index_rename_path(WorktreeIndex *index, const char *old_path,
                      const char *new_path, gboolean *not_found,
                      IndexRenameFunc func, void *user_data);
gboolean index_has_staged_entries(WorktreeIndex *index);
void index_clear_marks(WorktreeIndex *index);
gboolean index_verify_path(const char *path);

// Last-write times (index-add.cpp). Whole seconds cannot tell two writes
// within one second apart, so an entry keeps the nanoseconds where the file
// system gives them, and one recorded less than INDEX_RACY_WINDOW_SECS after
// the file's last write is "racily clean": its content is compared before
// it is believed unchanged. A last-write time older than the file's status
// change was set back (a checkout dates files to their version) and is
// never racily clean where the file system stamps a fine clock: later
// writes stamp a newer time.
#define INDEX_RACY_WINDOW_SECS 2
// Seconds only, as a commit gives them: the nanoseconds become unknown,
// unless the entry holds a stat of exactly that time (taken after the file
// was dated to it), which it keeps.
void index_entry_set_mtime(IndexEntry *ce, gint64 secs);
// The stat's last-write time, with its nanoseconds and the racy mark.
void index_entry_take_mtime(IndexEntry *ce, const struct stat *st);
// TRUE when st shows the last-write time the entry recorded and the entry
// is not racily clean.
gboolean index_entry_mtime_matches(const IndexEntry *ce, const struct stat *st);
// Marks racily clean every entry whose last write is not older than the
// moment the index holding it was written (older index files have no
// marks of their own).
void index_mark_racy_entries(WorktreeIndex *index, const struct timespec *written);

// Adding from the worktree (index-add.cpp).
int index_entry_match_stat(const IndexEntry *ce, const struct stat *st,
                           int options);
void index_fill_stat_info(IndexEntry *ce, const struct stat *st);
// Indexes a worktree file (through index_cb) and adds or updates its
// entry; *added tells whether the entry changed (a racily clean entry whose
// content proves the same only has its stat refreshed). A symbolic link is
// skipped: 0 with *added FALSE, logged once per path.
int index_add_file(const char *repo_id, int version, WorktreeIndex *index,
                   const char *path, const char *full_path,
                   const struct stat *st, DrovikCrypt *crypt,
                   IndexCB index_cb, const char *modifier, gboolean *added);
int index_add_empty_dir(WorktreeIndex *index, const char *path,
                        const struct stat *st);
int index_insert_empty_dir(WorktreeIndex *index, const char *path,
                           const struct stat *st);

// The "DIRC" file (index-file.cpp).
int index_read_file(WorktreeIndex *index, const char *path, int repo_version);
// Parses the bytes of an index file, as index_read_file does once it has
// mapped the file; the entry count or -1.
int index_read_data(WorktreeIndex *index, const unsigned char *data,
                    size_t size, int repo_version);
int index_write(WorktreeIndex *index, int fd);
