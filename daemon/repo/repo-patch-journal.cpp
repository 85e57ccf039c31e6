// A journal is one file: a head, the file's path, its ranges, then each
// range's old bytes followed by its new bytes. It is written under a
// temporary name and renamed once flushed, so that a journal found whole
// is one the file may have been written after.
#include "repo-patch-journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include "common/utils/file-access.h"
#include "log.h"

namespace {

const char kMagic[8] = {'Z', 'V', 'P', 'J', 'R', 'N', '1', '\n'};
// Recovery tells a finished journal from a temporary one by this suffix alone.
const char *kSuffix = ".journal";
// Bounds the buffers: longer ranges are copied and compared in pieces of 1 MiB.
const gint64 kPiece = 1 << 20;
const guint32 kMaxPath = 4096;

// Written and read as raw bytes, so the order and sizes of the fields are the format on disk. A
// change here makes journals left by an earlier run unreadable or misread.
struct JournalHead {
    char magic[8];
    guint64 dev;
    guint64 ino;
    gint64 size;
    // When the file was made, where the file system tells (0 0 where not):
    // a file made since in its place may have the same inode number.
    gint64 birth_sec;
    gint64 birth_nsec;
    guint32 n_ranges;
    guint32 path_len;
};

void birth(int fd, gint64 *sec, gint64 *nsec)
{
    struct statx stx = {};
    gboolean known = statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 &&
                     (stx.stx_mask & STATX_BTIME);
    *sec = known ? stx.stx_btime.tv_sec : 0;
    *nsec = known ? stx.stx_btime.tv_nsec : 0;
}

// Reads at explicit offsets but appends at the output's own position, so calls in a row lay their
// ranges end to end. A short read or write is a failure. A range of 2.5 MiB goes in pieces of 1, 1
// and 0.5 MiB.
gboolean copy_out(int from, gint64 at, gint64 len, int to)
{
    g_autofree char *buf = (char *)g_malloc((gsize)MIN(len, kPiece));
    for (gint64 done = 0; done < len;) {
        size_t n = (size_t)MIN(len - done, kPiece);
        if (drov_pread_full(from, buf, n, at + done) != (gssize)n ||
            drov_write_full(to, buf, n) != (gssize)n)
            return FALSE;
        done += (gint64)n;
    }
    return TRUE;
}

// The old bytes are read from the file itself, so this must run before the first write to it.
gboolean write_body(int out, const char *full, int fd, const struct stat *st,
                    const RepoPatchRange *ranges, int n, int stage)
{
    JournalHead head = {};
    memcpy(head.magic, kMagic, sizeof(kMagic));
    head.dev = st->st_dev;
    head.ino = st->st_ino;
    head.size = st->st_size;
    birth(fd, &head.birth_sec, &head.birth_nsec);
    head.n_ranges = (guint32)n;
    head.path_len = (guint32)strlen(full);
    if (drov_write_full(out, &head, sizeof(head)) != sizeof(head) ||
        drov_write_full(out, full, head.path_len) != (gssize)head.path_len ||
        drov_write_full(out, ranges, sizeof(*ranges) * n) != (gssize)(sizeof(*ranges) * n))
        return FALSE;
    // Old then new, range by range, is the layout that old_at computes.
    for (int i = 0; i < n; i++)
        if (!copy_out(fd, ranges[i].offset, ranges[i].len, out) ||
            !copy_out(stage, ranges[i].offset, ranges[i].len, out))
            return FALSE;
    return drov_fsync(out) == 0;
}

gint64 total_len(const RepoPatchRange *ranges, int n)
{
    gint64 total = 0;
    for (int i = 0; i < n; i++)
        total += ranges[i].len;
    return total;
}

}  // namespace

char *repo_patch_journal_write(const char *dir, const char *full, int fd, const struct stat *st,
                               const RepoPatchRange *ranges, int n_ranges, int stage)
{
    // The reader refuses a journal beyond these limits, so one written past them could never be
    // used to recover. The total counts each range once, though the journal stores it twice.
    if (n_ranges <= 0 || n_ranges > REPO_PATCH_MAX_RANGES ||
        total_len(ranges, n_ranges) > REPO_PATCH_MAX_BYTES || strlen(full) > kMaxPath)
        return NULL;
    if (drov_mkdir_with_parents(dir) < 0) {
        g_warning("Failed to create %s: %s.\n", dir, g_strerror(errno));
        return NULL;
    }
    g_autofree char *tmp = g_build_filename(dir, "patch-XXXXXX", NULL);
    int out = drov_mkstemp(tmp, O_RDWR, 0600);
    if (out < 0) {
        g_warning("Failed to create a journal in %s: %s.\n", dir, g_strerror(errno));
        return NULL;
    }
    char *journal = g_strconcat(tmp, kSuffix, NULL);
    gboolean ok = write_body(out, full, fd, st, ranges, n_ranges, stage);
    drov_close(out);
    // The order matters: the contents are flushed before the final name appears, and the directory
    // is synced before the caller may touch the file. Otherwise a crash could leave a changed file
    // with no journal, or a journal with missing contents.
    ok = ok && drov_rename(tmp, journal) == 0 && drov_sync_dir(dir) == 0;
    if (!ok) {
        g_warning("Failed to journal the change of %s: %s.\n", full, g_strerror(errno));
        // Which of the two names exists depends on the step that failed, so both are removed.
        drov_unlink(tmp);
        drov_unlink(journal);
        g_clear_pointer(&journal, g_free);
    }
    return journal;
}

void repo_patch_journal_remove(const char *journal)
{
    // A journal already gone is as good as removed.
    if (drov_unlink(journal) < 0 && errno != ENOENT)
        g_warning("Failed to remove %s: %s.\n", journal, g_strerror(errno));
}

namespace {

// A journal read back, its ranges checked against the file it names.
struct Journal {
    // Stays -1 until the open succeeds, so the destructor can clean up after a read that stopped
    // at any step.
    int fd = -1;
    JournalHead head = {};
    char *path = NULL;
    RepoPatchRange *ranges = NULL;
    ~Journal()
    {
        if (fd >= 0)
            drov_close(fd);
        g_free(path);
        g_free(ranges);
    }
    // Where range i's old bytes start; its new bytes follow them.
    gint64 old_at(guint32 i) const
    {
        // A 56-byte head, a path of 10 bytes and one 16-byte range put the first old bytes at 82.
        // If that range is 5 bytes long, its new bytes start at 87 and the journal ends at 92.
        gint64 at = (gint64)(sizeof(head) + head.path_len + sizeof(*ranges) * head.n_ranges);
        for (guint32 k = 0; k < i; k++)
            at += 2 * ranges[k].len;
        return at;
    }
};

gboolean ranges_sound(const Journal &j, gint64 journal_size)
{
    gint64 total = 0;
    for (guint32 i = 0; i < j.head.n_ranges; i++) {
        const RepoPatchRange &r = j.ranges[i];
        // Subtracting the length from the size, rather than adding it to the offset, keeps a huge
        // offset from overflowing. In a file of 100 bytes a range of 10 may start at 90 at the
        // latest.
        if (r.offset < 0 || r.len <= 0 || r.len > REPO_PATCH_MAX_BYTES ||
            r.offset > j.head.size - r.len)
            return FALSE;
        total += r.len;
        if (total > REPO_PATCH_MAX_BYTES)
            return FALSE;
    }
    // The size must match exactly, so a journal cut short or with bytes added is refused.
    return journal_size == j.old_at(j.head.n_ranges);
}

// Counts and lengths are checked before they size an allocation or a read. On FALSE the Journal
// may be partly filled; its destructor releases what it holds.
gboolean read_journal(const char *name, Journal &j)
{
    struct stat st;
    j.fd = drov_open_existing(name, 0);
    if (j.fd < 0 || drov_fstat(j.fd, &st) < 0 ||
        drov_pread_full(j.fd, &j.head, sizeof(j.head), 0) != sizeof(j.head) ||
        memcmp(j.head.magic, kMagic, sizeof(kMagic)) != 0 || j.head.path_len == 0 ||
        j.head.path_len > kMaxPath || j.head.n_ranges == 0 ||
        j.head.n_ranges > REPO_PATCH_MAX_RANGES || j.head.size < 0)
        return FALSE;
    // The extra zero byte ends the string; comparing its length with path_len below refuses a path
    // with a zero byte inside.
    j.path = (char *)g_malloc0(j.head.path_len + 1);
    j.ranges = g_new(RepoPatchRange, j.head.n_ranges);
    gsize ranges_len = sizeof(*j.ranges) * j.head.n_ranges;
    return drov_pread_full(j.fd, j.path, j.head.path_len, sizeof(j.head)) ==
               (gssize)j.head.path_len &&
           strlen(j.path) == j.head.path_len && g_path_is_absolute(j.path) &&
           drov_pread_full(j.fd, j.ranges, ranges_len, sizeof(j.head) + j.head.path_len) ==
               (gssize)ranges_len &&
           ranges_sound(j, st.st_size);
}

// Every byte of the ranges is the old version's or the new one's there.
gboolean only_ours(const Journal &j, int file)
{
    // Bytes outside the ranges are not compared, and a failed read counts as a mismatch.
    g_autofree char *now = (char *)g_malloc(kPiece), *old = (char *)g_malloc(kPiece),
                    *fresh = (char *)g_malloc(kPiece);
    for (guint32 i = 0; i < j.head.n_ranges; i++) {
        const RepoPatchRange &r = j.ranges[i];
        gint64 at = j.old_at(i);
        for (gint64 done = 0; done < r.len;) {
            size_t n = (size_t)MIN(r.len - done, kPiece);
            if (drov_pread_full(file, now, n, r.offset + done) != (gssize)n ||
                drov_pread_full(j.fd, old, n, at + done) != (gssize)n ||
                drov_pread_full(j.fd, fresh, n, at + r.len + done) != (gssize)n)
                return FALSE;
            // Each byte is judged alone because a write may have stopped anywhere. With old "aaaa"
            // and new "abcd", "abca" passes but "abxa" does not.
            for (size_t b = 0; b < n; b++)
                if (now[b] != old[b] && now[b] != fresh[b])
                    return FALSE;
            done += (gint64)n;
        }
    }
    return TRUE;
}

// The old bytes of the first n ranges back into file.
gboolean put_back(const Journal &j, int file, guint32 n)
{
    // Can be repeated after an interruption: bytes already restored are old ones, which only_ours
    // accepts on the next try.
    g_autofree char *old = (char *)g_malloc(kPiece);
    for (guint32 i = 0; i < n; i++) {
        const RepoPatchRange &r = j.ranges[i];
        gint64 at = j.old_at(i);
        for (gint64 done = 0; done < r.len;) {
            size_t n = (size_t)MIN(r.len - done, kPiece);
            if (drov_pread_full(j.fd, old, n, at + done) != (gssize)n ||
                drov_pwrite_full(file, old, n, r.offset + done) != (gssize)n)
                return FALSE;
            done += (gint64)n;
        }
    }
    return TRUE;
}

// The file the journal names, the same one it was.
gboolean same_file(const Journal &j, int file)
{
    struct stat st;
    gint64 sec, nsec;
    // The size can be compared because the ranges lie inside the file, so writing them in place
    // does not change its length.
    if (drov_fstat(file, &st) < 0 || st.st_dev != j.head.dev || st.st_ino != j.head.ino ||
        st.st_size != j.head.size)
        return FALSE;
    birth(file, &sec, &nsec);
    return sec == j.head.birth_sec && nsec == j.head.birth_nsec;
}

// 1 when the file named got its old bytes back, -1 when that failed (the
// journal is kept for the next start), else 0.
int recover_one(const char *name)
{
    Journal j;
    if (!read_journal(name, j)) {
        g_warning("Ignored the unreadable journal %s.\n", name);
        return 0;
    }
    // A symbolic link now standing at the path is not followed: the open fails and nothing is
    // written through it.
    int file = drov_open(j.path, O_RDWR | O_NOFOLLOW, 0);
    int back = 0;
    if (file < 0 || !same_file(j, file)) {
        g_message("%s changed since its journal was written: left as it is.\n", j.path);
    } else if (!only_ours(j, file)) {
        g_message("%s was written to since its journal was: left as it is.\n", j.path);
    } else if (put_back(j, file, j.head.n_ranges) && drov_fsync(file) == 0) {
        g_message("%s was being updated when the daemon stopped: its old bytes are back.\n",
                  j.path);
        // Set only after the flush, since the caller removes the journal on this result.
        back = 1;
    } else {
        g_warning("Failed to put back the old bytes of %s: %s.\n", j.path, g_strerror(errno));
        back = -1;
    }
    if (file >= 0)
        drov_close(file);
    return back;
}

}  // namespace

gboolean repo_patch_journal_put_back(const char *journal, int fd, int n_ranges)
{
    Journal j;
    // The sign is tested before the cast, as -1 would become a huge unsigned count. Zero ranges
    // writes nothing and succeeds. The file's identity is not checked here, so the caller must
    // pass the file that was journalled.
    return read_journal(journal, j) && n_ranges >= 0 && (guint32)n_ranges <= j.head.n_ranges &&
           put_back(j, fd, (guint32)n_ranges);
}

int repo_patch_journal_recover(const char *dir)
{
    GDir *d = g_dir_open(dir, 0, NULL);
    if (!d)
        return 0;
    int back = 0;
    const char *entry;
    // Entries without the suffix are removed too, so the directory must hold nothing but journals.
    while ((entry = g_dir_read_name(d))) {
        g_autofree char *name = g_build_filename(dir, entry, NULL);
        // A journal not renamed yet was not flushed: its file was not touched.
        int ret = g_str_has_suffix(entry, kSuffix) ? recover_one(name) : 0;
        // An unreadable journal or one whose file has changed gives 0 and is removed; only a
        // failed restore keeps its journal.
        if (ret >= 0)
            repo_patch_journal_remove(name);
        // Keeps a failure's -1 from lowering the count.
        back += MAX(ret, 0);
    }
    g_dir_close(d);
    return back;
}
