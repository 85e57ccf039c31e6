// Writes the seed corpus of every fuzz target with the project's own
// writers: make-seeds <dir> fills <dir>/<target>/.
#include "common/store/commit.h"
#include "common/store/fs-dir.h"
#include "common/store/fs-file.h"
#include "common/utils/compress.h"
#include "common/worktree/index.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set once by main before the seed functions run; put builds each path from it.
std::string g_root;

// Writes one seed to <g_root>/<target>/<name>, replacing a file of that name. The result of
// creating the directory is not looked at, because a missing directory makes the file write fail,
// and that ends the program with status 1.
void put(const char *target, const std::string &name, const void *data, size_t len)
{
    std::string dir = g_root + "/" + target;
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    if (!g_file_set_contents(path.c_str(), (const char *)data, (gssize)len, NULL)) {
        fprintf(stderr, "make-seeds: cannot write %s\n", path.c_str());
        exit(1);
    }
}

// Turns a stored version-1 object back into its JSON. The version-1 targets compress their input
// themselves, so their seeds have to be the plain text. Returns an empty string when the data does
// not decompress.
std::string inflated(const char *data, int len)
{
    guint8 *out = NULL;
    int out_len = 0;
    if (zlib_decompress_buffer((const guint8 *)data, len, &out, &out_len) < 0)
        return "";
    std::string s((const char *)out, out_len);
    g_free(out);
    return s;
}

// Object ids in hex form, forty characters each; the letters are valid hex digits.
const std::string kA(40, 'a'), kB(40, 'b'), kC(40, 'c');

void commit_seeds()
{
    // One row per encryption variant. magic_len is the length of the magic text and is read only
    // for encrypted rows without pwd_hash.
    struct Enc { int version; int magic_len; bool pwd_hash; };
    const Enc encs[] = {{0, 0, false}, {1, 32, false}, {2, 64, false}, {3, 64, false},
                        {4, 64, true}};
    // Numbers the seeds from 0 to 4 and also varies them: 1 and 3 get a second parent and
    // new_merge, and 3 is marked as a conflict as well.
    int n = 0;
    for (const Enc &e : encs) {
        DrovCommit *c = drov_commit_new(NULL, "0b6e5f4c-8a1d-4c2e-9f3a-7d5b1e2c4a60",
                                        kA.c_str(), "Alice@Example.com", kB.c_str(),
                                        "Added \"a.txt\" and 2 more files.", 1700000000);
        c->parent_id = g_strdup(kC.c_str());
        if (n % 2)
            c->second_parent_id = g_strdup(kA.c_str());
        c->repo_name = g_strdup("Documents");
        c->repo_desc = g_strdup("");
        c->device_name = g_strdup("laptop");
        c->client_version = g_strdup("0.1.0");
        c->version = 1;
        c->new_merge = n % 2;
        c->conflict = n == 3;
        // The fields build up with the version: 1 has only the magic, 2 adds random_key, 3 adds
        // the salt. The row for 4 keeps those two but carries the three pwd_hash fields in place
        // of the magic.
        if (e.version > 0) {
            c->encrypted = TRUE;
            c->enc_version = e.version;
            if (e.pwd_hash) {
                c->pwd_hash = g_strdup(std::string(64, 'd').c_str());
                c->pwd_hash_algo = g_strdup("argon2id");
                c->pwd_hash_params = g_strdup("2,102400,8");
            } else {
                c->magic = g_strdup(std::string(e.magic_len, 'e').c_str());
            }
            if (e.version >= 2)
                c->random_key = g_strdup(std::string(96, 'f').c_str());
            if (e.version >= 3)
                c->salt = g_strdup(std::string(64, '1').c_str());
        }
        gsize len = 0;
        g_autofree char *text = drov_commit_to_data(c, &len);
        // n moves on only here, after its last use in the pass, so the number in the file name is
        // the one that chose the fields above.
        put("commit-fuzz", "commit-" + std::to_string(n++), text, len);
        drov_commit_unref(c);
    }
}

// A mixed listing: a plain file, an executable and two directories, the directories without a
// modifier. Callers pass the same version here and to drov_fs_dir_new.
GList *sample_entries(int version)
{
    GList *l = NULL;
    l = g_list_append(l, drov_fs_dirent_new(version, kA.c_str(), S_IFREG | 0644, "a.txt",
                                            1700000000, "alice@example.com", 12));
    l = g_list_append(l, drov_fs_dirent_new(version, kB.c_str(), S_IFDIR, "docs", 1690000000,
                                            NULL, 0));
    l = g_list_append(l, drov_fs_dirent_new(version, std::string(40, '0').c_str(), S_IFDIR,
                                            "empty", 1, NULL, 0));
    l = g_list_append(l, drov_fs_dirent_new(version, kC.c_str(), S_IFREG | 0755, "run.sh",
                                            1, "bob@example.com", 4096));
    return l;
}

// Version-0 bytes are stored uncompressed and go out as they are, while version 1 is inflated
// first. Each directory is freed only after put, which reads straight from its buffer.
void dir_seeds()
{
    DrovFsDir *v0 = drov_fs_dir_new(NULL, sample_entries(0), 0);
    put("dir-v0-fuzz", "dir", v0->data, v0->ondisk_size);
    drov_fs_dir_free(v0);
    // The smallest non-empty listing: one entry with no permission bits in its mode and no
    // modifier.
    DrovFsDir *one = drov_fs_dir_new(NULL, g_list_append(NULL, drov_fs_dirent_new(
        0, kA.c_str(), S_IFREG, "x", 1, NULL, 0)), 0);
    put("dir-v0-fuzz", "one", one->data, one->ondisk_size);
    drov_fs_dir_free(one);
    DrovFsDir *v1 = drov_fs_dir_new(NULL, sample_entries(1), 1);
    std::string text = inflated(v1->data, v1->ondisk_size);
    put("dir-v1-fuzz", "dir", text.data(), text.size());
    drov_fs_dir_free(v1);
}

// Writes six seeds, three block counts in two versions. The names repeat across versions because
// each version has its own target directory.
void file_seeds()
{
    // Three 20-byte ids back to back. Values wrap at 256, so the ids start with 0, 140 and 24 and
    // differ from each other.
    uint8_t ids[3 * 20];
    for (int i = 0; i < 60; i++)
        ids[i] = (uint8_t)(i * 7);
    uint8_t digest[20] = {0};
    for (uint32_t count : {0u, 1u, 3u}) {
        // With count 0, 1 and 3 the third value is 0, 12345 and 37035, so the object without
        // blocks also has a zero there.
        DrovFileBlocks blocks{count, ids, 12345u * count, digest};
        for (int version : {0, 1}) {
            uint8_t *data = NULL;
            int len = 0;
            uint8_t raw[20];
            if (drov_fs_file_serialise(version, &blocks, &data, &len, raw) < 0)
                exit(1);
            std::string name = "blocks-" + std::to_string(count);
            if (version == 0) {
                put("file-v0-fuzz", name, data, len);
            } else {
                std::string text = inflated((const char *)data, len);
                put("file-v1-fuzz", name, text.data(), text.size());
            }
            g_free(data);
        }
    }
}

// Times and id are constants, so they do not change from one run to the next.
void add_entry(WorktreeIndex *index, const char *name, uint32_t mode, const char *modifier)
{
    IndexEntry *ce = index_entry_new(name, mode);
    ce->ce_mtime = 1700000000;
    ce->ce_ctime = 1690000000;
    ce->ce_size = mode == INDEX_MODE_DIR ? 0 : 42;
    memset(ce->ce_id, 0xab, 20);
    // g_strdup returns NULL for NULL, which leaves the directory entry without a modifier.
    ce->modifier = g_strdup(modifier);
    index_add_entry(index, ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE);
}

// Writes one index per repo version; only version 1 carries modifiers.
void index_seeds()
{
    for (int repo_version : {0, 1}) {
        WorktreeIndex *index = index_new();
        index_ensure_initialised(index, 0);
        index->carries_modifiers = repo_version > 0;
        add_entry(index, "a.txt", INDEX_MODE_FILE, "alice@example.com");
        add_entry(index, "docs/b.md", INDEX_MODE_FILE, "bob@example.com");
        add_entry(index, "docs/run.sh", INDEX_MODE_EXEC, "bob@example.com");
        add_entry(index, "empty", INDEX_MODE_DIR, NULL);
        // A 300-character name beside the short ones, so that a long path is covered too.
        add_entry(index, std::string(300, 'n').c_str(), INDEX_MODE_FILE, "carol");
        FILE *tmp = tmpfile();
        if (!tmp || index_write(index, fileno(tmp)) < 0)
            exit(1);
        // index-fuzz strips the first byte and takes the repo version from its low bit, so the
        // seed needs this byte in front of the index.
        std::string bytes(1, (char)repo_version);
        // The end offset is the size of the written index. pread then reads from offset 0 whatever
        // the file position is, and fills the string behind the version byte.
        off_t size = lseek(fileno(tmp), 0, SEEK_END);
        bytes.resize(1 + size);
        if (pread(fileno(tmp), &bytes[1], size, 0) != size)
            exit(1);
        fclose(tmp);
        put("index-fuzz", "index-v" + std::to_string(repo_version), bytes.data(), bytes.size());
        index_free(index);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-seeds <dir>\n");
        return 2;
    }
    g_root = argv[1];
    commit_seeds();
    dir_seeds();
    file_seeds();
    index_seeds();
    return 0;
}
