// The index file: "DIRC" header, version-4 entries, the modifier extension
// and a SHA-1 trailer. A version-4 entry keeps its last-write nanoseconds
// and racy mark in the eight bytes after the seconds (zero in older files).
// Everything read is bounds-checked against the file.
#include "common/worktree/index.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Converts between the index in memory and its big-endian file form. index_read_file maps the file
// and passes the bytes to index_read_data, which verifies header and checksum before decoding the
// entries and then the extensions; an index that is already initialised is not read again.
// index_write goes the other way through IndexWriter, which hashes while it buffers, and it
// produces version 4 although versions 2 to 4 can be read. Modifier lines carry no names and are
// matched to entries by position, so reader and writer must leave out the same directory entries.
constexpr uint32_t kSignature = 0x44495243;  // "DIRC"
constexpr uint32_t kModifierExt = 1;
constexpr size_t kHeaderSize = 12;
constexpr size_t kTrailerSize = 20;

// Reads byte by byte, so neither host byte order nor alignment matters. Entries start 12 bytes
// into the file and are multiples of 8 long, which leaves their 64-bit fields off an 8-byte
// boundary.
uint32_t get_be32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
           ((uint32_t)p[2] << 8) | p[3];
}
uint64_t get_be64(const unsigned char *p)
{
    return ((uint64_t)get_be32(p) << 32) | get_be32(p + 4);
}
void put_be16(unsigned char *p, uint16_t v)
{
    p[0] = v >> 8;
    p[1] = v & 0xff;
}
void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = v >> 24;
    p[1] = (v >> 16) & 0xff;
    p[2] = (v >> 8) & 0xff;
    p[3] = v & 0xff;
}
void put_be64(unsigned char *p, uint64_t v)
{
    put_be32(p, v >> 32);
    put_be32(p + 4, v & 0xffffffff);
}

struct Layout {
    size_t name_off;  // where the name starts
    size_t pad;       // added to the name length before rounding down to 8
};

// The padding is the name offset plus 8, so one to eight NULs follow each name. In version 4 a
// 5-byte name gives 99, rounded down to 96: 91 bytes used and 5 NULs. write_entry repeats the
// version 4 figures and must change together with these.
Layout layout_for(unsigned int version)
{
    return version == 4 ? Layout{86, 94} : Layout{70, 78};
}

// Decodes one entry at p (avail bytes up to the trailer); its on-disk size
// goes to *used. NULL when the entry runs past the end.
IndexEntry *decode_entry(const unsigned char *p, size_t avail,
                         unsigned int version, size_t *used)
{
    Layout lay = layout_for(version);
    // This check covers all the fixed-offset reads below, since they lie before the name in both
    // layouts.
    if (avail < lay.name_off + 1)
        return NULL;
    const void *nul = memchr(p + lay.name_off, '\0', avail - lay.name_off);
    if (!nul)
        return NULL;
    size_t name_len = (const unsigned char *)nul - (p + lay.name_off);
    size_t size = (name_len + lay.pad) & ~(size_t)7;
    // The terminator may be in range while the padding after it is not, so the rounded size needs
    // its own check.
    if (size > avail)
        return NULL;

    IndexEntry *ce = g_new0(IndexEntry, 1);
    if (version == 4) {
        ce->ce_ctime = (gint64)get_be64(p);
        ce->ce_mtime = (gint64)get_be64(p + 16);
        ce->ce_time_flags = get_be32(p + 24) & (INDEX_TIME_NSEC | INDEX_TIME_RACY);
        // The remainder keeps the value below one second whatever the file holds. Without the flag
        // the field stays 0 from g_new0.
        if (ce->ce_time_flags & INDEX_TIME_NSEC)
            ce->ce_mtime_nsec = get_be32(p + 28) % 1000000000u;
        ce->ce_dev = get_be32(p + 32);
        ce->ce_ino = get_be32(p + 36);
        ce->ce_mode = get_be32(p + 40);
        ce->ce_uid = get_be32(p + 44);
        ce->ce_gid = get_be32(p + 48);
        ce->ce_size = get_be64(p + 56);
        memcpy(ce->ce_id, p + 64, 20);
        ce->ce_flags = (p[84] << 8) | p[85];
    } else {
        // The older layouts yield whole seconds only. The time flags stay 0, which makes same_time
        // ignore nanoseconds for these entries.
        ce->ce_ctime = get_be32(p);
        ce->ce_mtime = get_be32(p + 8);
        ce->ce_dev = get_be32(p + 16);
        ce->ce_ino = get_be32(p + 20);
        ce->ce_mode = get_be32(p + 24);
        ce->ce_uid = get_be32(p + 28);
        ce->ce_gid = get_be32(p + 32);
        ce->ce_size = get_be64(p + 40);
        memcpy(ce->ce_id, p + 48, 20);
        ce->ce_flags = (p[68] << 8) | p[69];
    }
    ce->name = g_strndup((const char *)p + lay.name_off, name_len);
    *used = size;
    return ce;
}

// Hands each '\n'-terminated line to the next non-directory entry.
int read_modifiers(WorktreeIndex *index, const unsigned char *data, size_t len)
{
    unsigned int next = 0;
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (data[i] != '\n')
            continue;
        while (next < index->cache_nr && index_entry_is_dir(index->entries[next]))
            next++;
        if (next >= index->cache_nr) {
            g_warning("More modifiers than cache entries.\n");
            return -1;
        }
        IndexEntry *ce = index->entries[next++];
        // Freeing first lets a second modifier extension in the same file replace the values of an
        // earlier one.
        g_free(ce->modifier);
        ce->modifier = g_strndup((const char *)data + start, i - start);
        start = i + 1;
    }
    // Directories at the end have no line either and must be passed before checking for a
    // shortage. With a file and then a directory, one line is complete.
    while (next < index->cache_nr && index_entry_is_dir(index->entries[next]))
        next++;
    if (next < index->cache_nr) {
        g_warning("Less modifiers than cached entries.\n");
        return -1;
    }
    // A file that has the extension turns modifiers on even where the repository version alone
    // would not.
    index->carries_modifiers = TRUE;
    return 0;
}

int read_extensions(WorktreeIndex *index, const unsigned char *p, size_t len)
{
    size_t off = 0;
    // The offset never exceeds len, so the subtraction cannot wrap. Fewer than 8 bytes left over
    // cannot hold an extension header and are ignored.
    while (len - off >= 8) {
        uint32_t type = get_be32(p + off);
        uint32_t ext_len = get_be32(p + off + 4);
        off += 8;
        if (ext_len > len - off) {
            g_critical("index extension runs past the end of the file\n");
            return -1;
        }
        if (type == kModifierExt) {
            if (read_modifiers(index, p + off, ext_len) < 0)
                return -1;
        } else {
            g_message("unknown extension %u.\n", type);
        }
        off += ext_len;
    }
    return 0;
}

// The caller must have made sure that header and trailer both fit, as index_read_data does;
// otherwise the subtraction of the trailer size would wrap. The digest covers everything before
// the last 20 bytes.
int check_header(const unsigned char *map, size_t size, uint32_t *version)
{
    if (get_be32(map) != kSignature) {
        g_critical("bad signature\n");
        return -1;
    }
    *version = get_be32(map + 4);
    if (*version < 2 || *version > 4) {
        g_critical("bad index version\n");
        return -1;
    }
    unsigned char digest[kTrailerSize];
    gsize digest_len = sizeof(digest);
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sum, map, size - kTrailerSize);
    g_checksum_get_digest(sum, digest, &digest_len);
    g_checksum_free(sum);
    if (memcmp(digest, map + size - kTrailerSize, kTrailerSize) != 0) {
        g_critical("bad index file sha1 signature\n");
        return -1;
    }
    return 0;
}

int parse_index(WorktreeIndex *index, const unsigned char *map, size_t size)
{
    uint32_t version;
    if (check_header(map, size, &version) < 0)
        return -1;
    uint32_t count = get_be32(map + 8);
    size_t end = size - kTrailerSize;
    // Each entry takes at least 72 bytes; a larger count cannot be honest.
    if (count > end / 72) {
        g_critical("index entry count exceeds the file size\n");
        return -1;
    }
    index_ensure_initialised(index, count);
    index->version = version;
    size_t off = kHeaderSize;
    for (uint32_t i = 0; i < count; i++) {
        size_t used;
        IndexEntry *ce = decode_entry(map + off, end - off, version, &used);
        if (!ce) {
            g_critical("index entry %u runs past the end of the file\n", i);
            return -1;
        }
        index_append_entry(index, ce);
        // The decoder never reports more than it was given, so the offset cannot pass the trailer.
        // What remains after the last entry is the extension area.
        off += used;
    }
    return read_extensions(index, map + off, end - off);
}

}  // namespace

int index_read_data(WorktreeIndex *index, const unsigned char *data,
                    size_t size, int repo_version)
{
    if (index->initialised)
        return index->cache_nr;
    // Must be set before parsing, because read_modifiers may switch it on and a later assignment
    // would undo that.
    index->carries_modifiers = repo_version > 0;
    if (size < kHeaderSize + kTrailerSize) {
        g_critical("index file smaller than expected\n");
        return -1;
    }
    if (parse_index(index, data, size) < 0) {
        g_critical("index file corrupt\n");
        return -1;
    }
    index->changed = FALSE;
    return index->cache_nr;
}

int index_read_file(WorktreeIndex *index, const char *path, int repo_version)
{
    if (index->initialised)
        return index->cache_nr;
    int fd = drov_open_existing(path, 0);
    if (fd < 0) {
        // A missing file is not an error: it gives an empty, initialised index and a count of 0.
        if (errno == ENOENT) {
            index->carries_modifiers = repo_version > 0;
            index_ensure_initialised(index, 0);
            return 0;
        }
        g_critical("index file open failed\n");
        return -1;
    }
    struct stat st;
    if (drov_fstat(fd, &st) < 0) {
        drov_close(fd);
        g_critical("cannot stat the open index\n");
        return -1;
    }
    size_t size = st.st_size;
    // Tested before mapping because mmap refuses a length of zero. index_read_data repeats the
    // test for callers that bring their own bytes.
    if (size < kHeaderSize + kTrailerSize) {
        drov_close(fd);
        g_critical("index file smaller than expected\n");
        return -1;
    }
    void *map = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    drov_close(fd);
    if (map == MAP_FAILED) {
        g_critical("unable to map index file\n");
        return -1;
    }
    int ret = index_read_data(index, (const unsigned char *)map, size, repo_version);
    // Nothing in the index points into the mapping: names and modifiers were duplicated and ids
    // copied.
    munmap(map, size);
    // A file last written no earlier than the index could have changed again without its time
    // showing it. For an index written at 100.5 s, an entry at 100.5 is marked and one at 100.4 is
    // not, while one known only as second 100 is marked too. Marked entries no longer count as
    // unchanged on their stat alone. This needs the file's own time, so index_read_data does not
    // do it.
    if (ret >= 0)
        index_mark_racy_entries(index, &st.st_mtim);
    return ret;
}

namespace {

// Buffered writer feeding a running SHA-1.
struct IndexWriter {
    int fd;
    GChecksum *sha = g_checksum_new(G_CHECKSUM_SHA1);
    unsigned char buf[8192];
    size_t used = 0;
    // Stays set once a write has failed: later flushes drop their data, and index_write needs to
    // check it only once, at the end.
    bool failed = false;

    ~IndexWriter() { g_checksum_free(sha); }

    void flush()
    {
        if (used && !failed && drov_write_full(fd, buf, used) != (gssize)used)
            failed = true;
        // Emptied even after a failure. With a full buffer the loop in write would copy 0 bytes
        // per round and never end.
        used = 0;
    }
    void write(const void *data, size_t len)
    {
        g_checksum_update(sha, (const guchar *)data, len);
        const unsigned char *p = (const unsigned char *)data;
        while (len) {
            // A record may straddle two buffers: with 8000 bytes held, a 300-byte one fills the
            // last 192, is flushed, and puts 108 into the next.
            size_t n = MIN(len, sizeof(buf) - used);
            memcpy(buf + used, p, n);
            used += n;
            p += n;
            len -= n;
            if (used == sizeof(buf))
                flush();
        }
    }
};

void write_entry(IndexWriter *w, const IndexEntry *ce)
{
    size_t name_len = strlen(ce->name);
    size_t size = (name_len + 94) & ~(size_t)7;
    // Zero filling supplies the name's terminator and padding as well as the bytes that no field
    // sets, 8 to 15 and 52 to 55.
    g_autofree unsigned char *rec = (unsigned char *)g_malloc0(size);
    put_be64(rec, ce->ce_ctime);
    put_be64(rec + 16, ce->ce_mtime);
    // The eight bytes after the seconds hold what whole seconds cannot
    // say; readers that predate them skip them.
    put_be32(rec + 24, ce->ce_time_flags & (INDEX_TIME_NSEC | INDEX_TIME_RACY));
    put_be32(rec + 28, ce->ce_mtime_nsec);
    put_be32(rec + 32, ce->ce_dev);
    put_be32(rec + 36, ce->ce_ino);
    put_be32(rec + 40, ce->ce_mode);
    put_be32(rec + 44, ce->ce_uid);
    put_be32(rec + 48, ce->ce_gid);
    put_be64(rec + 56, ce->ce_size);
    memcpy(rec + 64, ce->ce_id, 20);
    // Only the low 16 flag bits have room in the file; higher ones last only as long as the index
    // in memory.
    put_be16(rec + 84, ce->ce_flags & 0xffff);
    memcpy(rec + 86, ce->name, name_len);
    w->write(rec, size);
}

// Gives the same answer in all three passes of index_write, which keeps the header count, the
// modifier lines and the records in agreement. Of a run of equal names the first live entry is
// written; equal names with another live name between them are not recognised as duplicates.
gboolean skip_on_write(WorktreeIndex *index, unsigned int i)
{
    const IndexEntry *ce = index->entries[i];
    if (ce->ce_flags & ENTRY_REMOVE)
        return TRUE;
    // A duplicate name right after the entry written before it.
    for (unsigned int j = i; j-- > 0;) {
        if (index->entries[j]->ce_flags & ENTRY_REMOVE)
            continue;
        return strcmp(index->entries[j]->name, ce->name) == 0;
    }
    return FALSE;
}

}  // namespace

int index_write(WorktreeIndex *index, int fd)
{
    IndexWriter w;
    w.fd = fd;
    uint32_t count = 0;
    // The count precedes the entries in the file, so it has to be known before the first one is
    // written.
    for (unsigned int i = 0; i < index->cache_nr; i++)
        if (!skip_on_write(index, i))
            count++;
    g_autoptr(GString) modifiers = g_string_new(NULL);
    for (unsigned int i = 0; i < index->cache_nr && index->carries_modifiers; i++) {
        const IndexEntry *ce = index->entries[i];
        if (skip_on_write(index, i) || index_entry_is_dir(ce))
            continue;
        // Modifiers are gathered before any output, so a missing one fails the call with nothing
        // yet written to fd.
        if (!ce->modifier) {
            g_warning("BUG: index entry %s doesn't have modifier info.\n", ce->name);
            return -1;
        }
        g_string_append(modifiers, ce->modifier);
        g_string_append_c(modifiers, '\n');
    }

    unsigned char hdr[12];
    put_be32(hdr, kSignature);
    put_be32(hdr + 4, 4);
    put_be32(hdr + 8, count);
    w.write(hdr, sizeof(hdr));
    for (unsigned int i = 0; i < index->cache_nr; i++)
        if (!skip_on_write(index, i))
            write_entry(&w, index->entries[i]);
    if (index->carries_modifiers) {
        unsigned char ext[8];
        put_be32(ext, kModifierExt);
        put_be32(ext + 4, modifiers->len);
        w.write(ext, sizeof(ext));
        w.write(modifiers->str, modifiers->len);
    }
    // The digest below goes straight to fd, so the buffer must be emptied first or the trailer
    // would land ahead of buffered data.
    w.flush();
    unsigned char digest[kTrailerSize];
    gsize digest_len = sizeof(digest);
    g_checksum_get_digest(w.sha, digest, &digest_len);
    // The trailer bypasses the writer because it must not be hashed itself, and a GChecksum
    // accepts no more data once its digest has been taken. The descriptor stays open for the
    // caller.
    if (w.failed || drov_write_full(fd, digest, sizeof(digest)) != sizeof(digest))
        return -1;
    return 0;
}
