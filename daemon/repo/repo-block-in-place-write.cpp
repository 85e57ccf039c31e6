// A change written into the worktree file's own blocks.
#include "repo-block-in-place-write.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "repo-block-fetch.h"
#include "repo-block-in-place.h"
#include "repo-block-shelf.h"
#include "repo-mgr.h"
#include "repo-patch-journal.h"

namespace {

// The blocks staged in memory for one file at most; a larger change goes
// through a temporary file.
const gint64 kStageMax = (gint64)64 << 20;

gint64 file_size(RepoInPlace *p)
{
    int n = repo_in_place_count(p);
    return n > 0 ? repo_in_place_offset(p, n - 1) + repo_in_place_size(p, n - 1) : 0;
}

// The old version had block k where the new one has it.
gboolean unchanged(RepoBlockFetch *bf, int k)
{
    RepoInPlace *p = bf->in_place;
    RepoBlockSpot spot;
    return repo_block_shelf_spot(bf->replaced, repo_in_place_id(p, k), &spot) &&
           spot.offset == repo_in_place_offset(p, k) && spot.len == repo_in_place_size(p, k);
}

// A mostly new version costs as much in place as through a temporary file.
gboolean worth_it(RepoBlockFetch *bf)
{
    RepoInPlace *p = bf->in_place;
    gint64 other = 0;
    for (int k = 0; k < repo_in_place_count(p); k++)
        if (!unchanged(bf, k))
            other += repo_in_place_size(p, k);
    return other <= file_size(p) / 2;
}

// Block k into the stage at its offset, checked against its id: copied by
// id from where the old version had it, or fetched.
gboolean stage_block(RepoBlockFetch *bf, int k, int stage, const char *full)
{
    RepoInPlace *p = bf->in_place;
    gint64 at = repo_in_place_offset(p, k), len = repo_in_place_size(p, k);
    if (lseek(stage, (off_t)at, SEEK_SET) != (off_t)at)
        return FALSE;
    bf->aux.at = at;
    bf->aux.room = file_size(p) - at;
    return repo_fetch_block(bf->task->repo_id, repo_in_place_id(p, k), stage, NULL, &bf->aux,
                            full) == 0 &&
           lseek(stage, 0, SEEK_CUR) == (off_t)(at + len);
}

// Threads that check the file's blocks at once: hashing what is read is
// most of the cost, and the blocks are independent.
#define CHECK_THREADS 3

struct Check {
    RepoInPlace *p;
    gint next;
    guint8 *holds;  // one a block
};

gpointer check_blocks(gpointer data)
{
    Check *c = (Check *)data;
    for (int k = g_atomic_int_add(&c->next, 1); k < repo_in_place_count(c->p);
         k = g_atomic_int_add(&c->next, 1))
        c->holds[k] = repo_in_place_holds(c->p, k);
    return NULL;
}

// Every block of the new version is read where it goes and hashed, those
// the old version had there too: a stat vouches for the file, not for
// bytes changed behind it. holds: whether each hash matched.
void check_all(RepoInPlace *p, guint8 *holds)
{
    Check c = {p, 0, holds};
    GThread *threads[CHECK_THREADS - 1] = {NULL};
    for (GThread *&t : threads)
        t = g_thread_try_new("block-check", check_blocks, &c, NULL);
    check_blocks(&c);
    for (GThread *t : threads)
        if (t)
            g_thread_join(t);
}

// The blocks the file lacks, each staged, into todo (their indexes), and
// *staged their bytes. FALSE when one cannot be had or they are too many.
gboolean stage_blocks(RepoBlockFetch *bf, const char *full, GArray *todo, gint64 *staged)
{
    RepoInPlace *p = bf->in_place;
    int stage = repo_in_place_stage_fd(p);
    if (stage < 0)
        return FALSE;
    g_autofree guint8 *holds = g_new0(guint8, repo_in_place_count(p));
    check_all(p, holds);
    // One block at a time, into the stage: the fetches ahead are the
    // temporary file's.
    RepoFetchAhead *ahead = bf->ahead;
    bf->ahead = NULL;
    gboolean ok = TRUE;
    *staged = 0;
    for (int k = 0; ok && k < repo_in_place_count(p); k++) {
        if (holds[k])
            continue;
        *staged += repo_in_place_size(p, k);
        ok = *staged <= kStageMax && stage_block(bf, k, stage, full);
        if (ok) {
            repo_in_place_staged(p, k);
            g_array_append_val(todo, k);
        }
    }
    bf->ahead = ahead;
    // Offsets into the stage, which no file of the checkout is.
    g_clear_pointer(&bf->written, g_hash_table_destroy);
    return ok;
}

// The first `count` blocks of todo get their old bytes back from the
// journal, and the file its time: it is the old version again, on the
// disk. FALSE (logged) when it could not be.
gboolean put_back(guint count, int fd, const char *journal, const char *full,
                  const struct stat *old)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, old->st_mtim};
    if ((count > 0 && !repo_patch_journal_put_back(journal, fd, (int)count)) ||
        futimens(fd, times) < 0 || drov_fsync(fd) < 0) {
        g_critical("Failed to put back the old version of %s: %s.\n", full, g_strerror(errno));
        return FALSE;
    }
    return TRUE;
}

// The journal of the blocks to write (repo-patch-journal.h), or NULL.
char *journal_todo(RepoInPlace *p, GArray *todo, const char *journals, const char *full, int fd,
                   const struct stat *st)
{
    g_autofree RepoPatchRange *ranges = g_new(RepoPatchRange, todo->len);
    for (guint i = 0; i < todo->len; i++) {
        int k = g_array_index(todo, int, i);
        ranges[i] = {repo_in_place_offset(p, k), repo_in_place_size(p, k)};
    }
    return repo_patch_journal_write(journals, full, fd, st, ranges, (int)todo->len,
                                    repo_in_place_stage_fd(p));
}

// The staged blocks into the file; the bytes written are the ones hashed.
// FALSE when one failed; *touched: the blocks written, that one (maybe
// partly written) included.
gboolean write_new(RepoInPlace *p, GArray *todo, int fd, guint *touched)
{
    int stage = repo_in_place_stage_fd(p);
    for (*touched = 0; *touched < todo->len;) {
        int k = g_array_index(todo, int, *touched);
        RepoBlockSpot spot = {repo_in_place_offset(p, k), repo_in_place_size(p, k), {0}};
        (*touched)++;
        if (drov_hex_to_bytes(repo_in_place_id(p, k), spot.sha1, 20) < 0 ||
            repo_copy_spot(stage, &spot, fd, spot.offset) < 0)
            return FALSE;
    }
    return TRUE;
}

gboolean same_version(const struct stat *a, const struct stat *b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec;
}

// Whether the path still names the open file.
gboolean still_there(const char *full, const struct stat *st)
{
    struct stat here;
    return drov_lstat(full, &here) == 0 && here.st_dev == st->st_dev && here.st_ino == st->st_ino;
}

// Writes the staged blocks while the lease keeps everyone else out: 1 when
// the file holds the new version (*st), 0 when it is the old one still.
int write_leased(RepoInPlace *p, const RepoInPlaceTarget *t, GArray *todo, int fd,
                 const char *journals, struct stat *st)
{
    struct stat now;
    if (drov_fstat(fd, &now) < 0 || !same_version(t->expected, &now) || !still_there(t->full, &now))
        return 0;
    // The journal keeps the old bytes: a write that fails is undone from
    // it, and a stop in the middle of the writing leaves it, by which the
    // next start makes the file the old version again.
    g_autofree char *journal = todo->len ? journal_todo(p, todo, journals, t->full, fd, &now)
                                         : NULL;
    if (todo->len && !journal)
        return 0;
    guint touched = 0;
    gboolean wrote = write_new(p, todo, fd, &touched);
    int error = errno;
    gboolean ok = wrote && (t->mtime == 0 || drov_set_fd_mtime(fd, t->mtime) == 0) &&
                  drov_fstat(fd, st) == 0 && drov_fsync(fd) == 0;
    // Moved away meanwhile (the lease does not cover a rename): the file
    // there now is the user's, and the one moved stays the old version.
    ok = ok && still_there(t->full, st);
    gboolean settled = ok;
    if (!ok) {
        g_message("%s is written through a temporary file instead: %s.\n", t->full,
                  wrote ? "it moved" : g_strerror(error));
        settled = put_back(touched, fd, journal, t->full, t->expected);
    }
    // Kept when the old bytes could not be put back: the next start tries.
    if (journal && settled)
        repo_patch_journal_remove(journal);
    return ok ? 1 : 0;
}

}  // namespace

namespace {

// The file open (for writing: write) with a write lease, or -1 (logged).
// The kernel grants it only while no other descriptor or mapping of the
// file is open; an open meanwhile waits for the lease to end. O_NONBLOCK:
// a lease someone else holds fails the open instead of holding it up to
// the kernel's break time. The break notice is a signal, one ignored
// unless handled: nothing here waits for it.
int open_leased(const char *full, gboolean write)
{
    int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = drov_open(full, flags, 0);
    if (fd >= 0 && (fcntl(fd, F_SETSIG, SIGURG) < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) < 0)) {
        g_message("%s is open elsewhere: written through a temporary file.\n", full);
        drov_close(fd);
        return -1;
    }
    return fd;
}

void close_leased(int fd)
{
    fcntl(fd, F_SETLEASE, F_UNLCK);
    drov_close(fd);
}

}  // namespace

int repo_in_place_update(RepoBlockFetch *bf, const RepoInPlaceTarget *t, struct stat *st)
{
    RepoInPlace *p = bf->in_place;
    // A file written within the second before it was seen may have been
    // written again since with the same time: only its content would tell.
    if (!p || !bf->replaced || !t->expected || file_size(p) <= REPO_RESUME_MIN_SIZE ||
        file_size(p) != (gint64)t->expected->st_size ||
        t->expected_at - (gint64)t->expected->st_mtime <= 1 || !worth_it(bf))
        return 0;
    // A file someone holds open now (an application's, a disk image) is
    // likely held when the blocks are in: not worth reading it for them.
    int fd = open_leased(t->full, FALSE);  // no write: the folder watchers hear nothing
    if (fd < 0)
        return 0;
    close_leased(fd);
    GArray *todo = g_array_new(FALSE, FALSE, sizeof(int));
    gint64 staged = 0;
    int done = 0;
    g_autofree char *journals = drov_repo_manager_patch_journal_dir(bf->mgr);
    if (stage_blocks(bf, t->full, todo, &staged) && (fd = open_leased(t->full, TRUE)) >= 0) {
        done = write_leased(p, t, todo, fd, journals, st);
        close_leased(fd);
    }
    if (done)
        __atomic_fetch_add(bf->task->bytes_done, file_size(p) - staged, __ATOMIC_RELAXED);
    g_array_free(todo, TRUE);
    return done;
}
