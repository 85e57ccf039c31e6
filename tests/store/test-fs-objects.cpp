/*
 * Checks how directory and file objects are built, named, stored, loaded and refused, in the
 * binary version 0 and the compressed JSON version 1. Entries or block lists are serialised and
 * hashed into an id, written to the store under it, and then loaded or verified again. The FsTest
 * fixture can also put arbitrary bytes under an id, which is how damaged objects reach the
 * loaders. A small tree built on top of it serves the path lookups and the traversal. The last
 * test covers a bounded in-memory cache of objects and needs no store.
 */
#include "store-fixture.h"

#include "common/store/fresh-objects.h"
#include "common/store/fs-mgr.h"
#include "common/utils/compress.h"
#include "common/utils/ids.h"

#include <sys/stat.h>

namespace {

const std::string kA(40, 'a');
// The id of a directory without entries. It stands for the empty listing itself, and nothing is
// stored under it.
const std::string kEmpty(40, '0');

// Texts and SHA-1 values written by hand from the format description.
const char *kDirV1Text =
    "{\"dirents\": [{\"id\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\", \"mode\": 33188, "
    "\"modifier\": \"alice@example.com\", \"mtime\": 1700000000, \"name\": \"b\", \"size\": 5}, "
    "{\"id\": \"0000000000000000000000000000000000000000\", \"mode\": 16384, "
    "\"mtime\": 1690000000, \"name\": \"a\"}], \"type\": 3, \"version\": 1}";
// The version-1 id is the SHA-1 of the JSON text before compression, so it does not depend on how
// zlib packs the data. The same two entries have another id in version 0, where the serialised
// bytes differ.
const char *kDirV1Id = "90f8e74e59678732616c9eb851d0c9cb3b616c77";
const char *kDirV0Id = "94da54d4993d3af4a9442cbc7e8c4cd49c75e2bb";
const char *kFileV1Id = "35866a80d86a3933f265730e202917a7e0d5dd05";
const char *kFileV0Id = "4cfc65741dd03823594fd59346125c93caf9c5c6";

// Entries given in ascending order; builders sort them.
GList *sample_entries(int version)
{
    GList *l = NULL;
    l = g_list_append(l, drov_fs_dirent_new(version, kEmpty.c_str(), S_IFDIR, "a",
                                            1690000000, NULL, 0));
    // The bare S_IFREG is 0100000, yet the expected text has 33188, which is 0100644: regular
    // files are stored with fixed permission bits. A directory keeps the plain 16384 (040000).
    l = g_list_append(l, drov_fs_dirent_new(version, kA.c_str(), S_IFREG, "b",
                                            1700000000, "alice@example.com", 5));
    return l;
}

// Turns a decompression failure into the text "<bad>", so that a caller's comparison fails with a
// readable message.
std::string inflate(const char *data, int len)
{
    guint8 *out = NULL;
    int out_len = 0;
    if (zlib_decompress_buffer((const guint8 *)data, len, &out, &out_len) < 0)
        return "<bad>";
    std::string s((char *)out, out_len);
    g_free(out);
    return s;
}

class FsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        mgr = drov_fs_manager_new(data_dir.c_str(), NULL);
        ASSERT_EQ(drov_fs_manager_init(mgr), 0);
    }
    void TearDown() override
    {
        drov_fs_manager_free(mgr);
        StoreTest::TearDown();
    }
    // Writes bytes under any id without hashing them, so content and name may disagree. The ASSERT
    // leaves this helper alone when it fails; the calling test runs on.
    void put_raw(int version, const char *id, const std::string &bytes)
    {
        ASSERT_EQ(drov_obj_store_write_obj(mgr->obj_store, kRepo, version, id,
                                           bytes.data(), (int)bytes.size(), FALSE), 0);
    }
    // Stores a text as version 1 expects it, zlib-compressed, without checking that it is valid or
    // matches the id.
    void put_json(const char *id, const std::string &text)
    {
        guint8 *z = NULL;
        int zlen = 0;
        ASSERT_EQ(zlib_compress_buffer((const guint8 *)text.data(), (int)text.size(),
                                       &z, &zlen), 0);
        put_raw(1, id, std::string((char *)z, zlen));
        g_free(z);
    }
    // The one-pass check of a received version-1 object, named by its
    // text's SHA-1 so that only the loaders' rules can refuse it.
    static gboolean check_text(const std::string &text)
    {
        guint8 *z = NULL;
        int zlen = 0;
        if (zlib_compress_buffer((const guint8 *)text.data(), (int)text.size(), &z, &zlen) < 0)
            return FALSE;
        unsigned char sha1[20];
        char hex[41];
        // Hashes the text and not the compressed bytes, as that is how a version-1 id is defined;
        // hashing z would make the id check refuse every text.
        drov_calculate_sha1(sha1, text.data(), (int)text.size());
        drov_bytes_to_hex(sha1, 20, hex);
        gboolean ok = drov_fs_object_check_data(hex, z, zlen, 1);
        g_free(z);
        return ok;
    }
    DrovFSManager *mgr = nullptr;
};

TEST_F(FsTest, DirV1KnownAnswer)
{
    // With NULL for the id, the constructor sorts the entries, serialises them and computes the id
    // itself. It takes over the list, which the test does not free.
    DrovFsDir *dir = drov_fs_dir_new(NULL, sample_entries(1), 1);
    EXPECT_STREQ(dir->dir_id, kDirV1Id);
    // Compares the text after inflating, because the compressed bytes may differ between zlib
    // builds.
    EXPECT_EQ(inflate(dir->data, dir->ondisk_size), kDirV1Text);
    ASSERT_EQ(drov_fs_dir_save(mgr, kRepo, 1, dir), 0);
    drov_fs_dir_free(dir);

    DrovFsDir *back = drov_fs_manager_load_dir(mgr, kRepo, 1, kDirV1Id);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(g_list_length(back->entries), 2u);
    // Entries come in descending order of name, so "b" is first although it was added second.
    auto *b = static_cast<DrovFsDirent *>(back->entries->data);
    auto *a = static_cast<DrovFsDirent *>(back->entries->next->data);
    EXPECT_STREQ(b->name, "b");
    EXPECT_STREQ(b->modifier, "alice@example.com");
    EXPECT_EQ(b->size, 5);
    EXPECT_EQ(b->mode, 0100644u);
    EXPECT_STREQ(a->name, "a");
    // A directory entry carries no modifier in the JSON, and loading it gives NULL.
    EXPECT_EQ(a->modifier, nullptr);
    drov_fs_dir_free(back);
    gboolean io_error = TRUE;
    EXPECT_TRUE(drov_fs_manager_verify_object(mgr, kRepo, 1, kDirV1Id, TRUE, &io_error));
}

TEST_F(FsTest, DirV0KnownAnswerAndBytes)
{
    DrovFsDir *dir = drov_fs_dir_new(NULL, sample_entries(0), 0);
    EXPECT_STREQ(dir->dir_id, kDirV0Id);
    // Version 0 starts with the type, 3, as four big-endian bytes. For each entry follow the mode,
    // the id as 40 hex characters, the name length and the name without a terminator: 4 + 2 * (4 +
    // 40 + 4 + 1) = 102 bytes here. Time, size and modifier have no place in this format. The
    // explicit lengths keep the zero bytes in the strings.
    std::string expected("\0\0\0\x03", 4);
    expected += std::string("\0\0\x81\xa4", 4) + kA + std::string("\0\0\0\x01", 4) + "b";
    expected += std::string("\0\0\x40\x00", 4) + kEmpty + std::string("\0\0\0\x01", 4) + "a";
    EXPECT_EQ(std::string(dir->data, dir->ondisk_size), expected);
    ASSERT_EQ(drov_fs_dir_save(mgr, kRepo, 0, dir), 0);
    drov_fs_dir_free(dir);
    gboolean io_error = TRUE;
    EXPECT_TRUE(drov_fs_manager_verify_object(mgr, kRepo, 0, kDirV0Id, TRUE, &io_error));
    EXPECT_FALSE(io_error);
    // Saved through kRepo and found through kRepo2 as well.
    EXPECT_TRUE(drov_fs_manager_has_object(mgr, kRepo2, 0, kDirV0Id));
}

TEST_F(FsTest, EmptyDirectoryIsNeverStored)
{
    for (int version : {0, 1}) {
        // The id passed in is overridden: without entries the directory gets the empty id,
        // whatever the caller asked for.
        DrovFsDir *dir = drov_fs_dir_new(kA.c_str(), NULL, version);
        EXPECT_EQ(dir->dir_id, kEmpty);
        auto before = listing();
        EXPECT_EQ(drov_fs_dir_save(mgr, kRepo, version, dir), 0);
        EXPECT_EQ(before, listing());
        drov_fs_dir_free(dir);
        // Loading the empty id succeeds with no object on disk, so callers need no special case
        // for an empty folder.
        DrovFsDir *loaded = drov_fs_manager_load_dir(mgr, kRepo, version, kEmpty.c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->entries, nullptr);
        drov_fs_dir_free(loaded);
    }
}

TEST_F(FsTest, FileObjectsKnownAnswers)
{
    uint8_t raw[40];
    // Two block ids of 20 raw bytes, back to back. The digest below is the SHA-1 of these 40
    // bytes.
    ASSERT_EQ(drov_hex_to_bytes("abababababababababababababababababababab"
                                "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd", raw, 40), 0);
    uint8_t digest[20];
    drov_calculate_sha1(digest, (const char *)raw, 40);
    DrovFileBlocks blocks{2, raw, 10, digest};
    uint8_t id[20];
    char hex[41];

    // The id comes back as 20 raw bytes and needs 41 characters once written as hex.
    ASSERT_EQ(drov_fs_manager_write_file_object(mgr, kRepo, 1, &blocks, id), 0);
    drov_bytes_to_hex(id, 20, hex);
    EXPECT_STREQ(hex, kFileV1Id);
    DrovFsFile *f = drov_fs_manager_get_file(mgr, kRepo, 1, kFileV1Id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->file_size, 10);
    ASSERT_EQ(f->n_blocks, 2u);
    EXPECT_STREQ(f->blk_sha1s[1], "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd");
    int len = 0;
    uint8_t *data = drov_fs_file_to_data(f, &len);
    EXPECT_EQ(inflate((char *)data, len),
              "{\"block_ids\": [\"abababababababababababababababababababab\", "
              "\"cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd\"], \"size\": 10, \"type\": 1, "
              "\"version\": 1}");
    g_free(data);
    drov_fs_file_unref(f);

    ASSERT_EQ(drov_fs_manager_write_file_object(mgr, kRepo, 0, &blocks, id), 0);
    drov_bytes_to_hex(id, 20, hex);
    EXPECT_STREQ(hex, kFileV0Id);
    f = drov_fs_manager_get_file(mgr, kRepo, 0, kFileV0Id);
    ASSERT_NE(f, nullptr);
    data = drov_fs_file_to_data(f, &len);
    // Type 1 ends at byte 3 and the size, 10, at byte 15, both big-endian. The block ids follow as
    // raw bytes, not hex, so two blocks make 16 + 40 = 56 bytes.
    std::string expected = std::string("\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x0a", 16) +
                           std::string((char *)raw, 40);
    EXPECT_EQ(std::string((char *)data, len), expected);
    g_free(data);
    drov_fs_file_unref(f);
    gboolean io_error;
    EXPECT_TRUE(drov_fs_manager_verify_object(mgr, kRepo, 0, kFileV0Id, TRUE, &io_error));
}

TEST_F(FsTest, CorruptObjectsAreRefused)
{
    // Matches none of the contents stored below. The loaders do not compare content with id, so a
    // refusal here comes from the format rules.
    const char *id = "1234567890123456789012345678901234567890";
    auto dir_text = [](const std::string &entries) {
        return "{\"dirents\": [" + entries + "], \"type\": 3, \"version\": 1}";
    };
    auto entry = [](const char *name, const char *entry_id = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") {
        return std::string("{\"id\": \"") + entry_id + "\", \"mode\": 16384, \"mtime\": 1, \"name\": \"" + name + "\"}";
    };
    // Each text breaks the rules in one place. Names must be strictly descending, so both "a, b"
    // and "b, b" fail. The four backslashes reach the JSON as two and decode to one in the name.
    // The regular file (33188) is refused because it lacks the modifier and size that a file entry
    // needs, while directories do without them.
    const std::string bad_dirs[] = {
        dir_text(entry("a") + ", " + entry("b")),        // ascending
        dir_text(entry("b") + ", " + entry("b")),        // duplicate
        dir_text(entry("..")),
        dir_text(entry("x/y")),
        dir_text(entry("x\\\\y")),
        dir_text(entry("")),
        dir_text(entry("a", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")),
        dir_text("{\"id\": \"" + kA + "\", \"mode\": 33188, \"mtime\": 1, \"name\": \"f\"}"),
        "{\"dirents\": [], \"type\": 1, \"version\": 1}",
        "{\"dirents\": [], \"type\": 3, \"version\": 0}",
        "{\"type\": 3, \"version\": 1}",
        "not json",
    };
    for (const std::string &text : bad_dirs) {
        SCOPED_TRACE(text);
        put_json(id, text);
        DrovFsDir *dir = drov_fs_manager_load_dir(mgr, kRepo, 1, id);
        EXPECT_EQ(dir, nullptr);
        drov_fs_dir_free(dir);
        // The check of received data must refuse whatever the loader refuses, or an object could
        // be accepted and then fail to load.
        EXPECT_FALSE(check_text(text));
    }
    put_raw(1, id, "garbage that is not zlib");
    EXPECT_EQ(drov_fs_manager_load_dir(mgr, kRepo, 1, id), nullptr);
    EXPECT_EQ(drov_fs_manager_get_file(mgr, kRepo, 1, id), nullptr);
    gboolean io_error = TRUE;
    // Bad content is not a read error: the flag starts as TRUE and must come back FALSE, so that a
    // caller can tell damage from a failing disk.
    EXPECT_FALSE(drov_fs_manager_verify_object(mgr, kRepo, 1, id, FALSE, &io_error));
    EXPECT_FALSE(io_error);

    // Version-0 directories: names are not NUL-terminated in the data, so a
    // name at the very end must be read by its length only.
    auto v0_entry = [](const std::string &name, uint32_t len) {
        // The length is passed apart from the name so that it can be wrong. It is written
        // big-endian: 3 becomes 0, 0, 0, 3.
        std::string e("\0\0\x40\0", 4);
        e += kA;
        for (int shift = 24; shift >= 0; shift -= 8)
            e += (char)((len >> shift) & 0xff);
        return e + name;
    };
    const std::string v0_head("\0\0\0\x03", 4);
    // The entry with length 3 and the name "ab" would be read one byte past the end. In the last
    // case the two "a" are not adjacent, so comparing neighbours in the given order would miss the
    // duplicate; order itself is not a fault in version 0.
    const std::string bad_v0[] = {
        v0_head + v0_entry(".", 1),
        v0_head + v0_entry("..", 2),
        v0_head + v0_entry("b", 1) + v0_entry(".", 1),
        v0_head + v0_entry("a/b", 3),
        v0_head + v0_entry("a\\b", 3),
        v0_head + v0_entry(std::string("a\0b", 3), 3),
        v0_head + v0_entry("ab", 3),                     // length past the end
        v0_head + v0_entry("a", 1) + v0_entry("b", 1) + v0_entry("a", 1),  // twice
    };
    for (const std::string &bytes : bad_v0) {
        // Skips the four type bytes that all cases share and prints the rest with its unprintable
        // bytes escaped.
        SCOPED_TRACE(testing::PrintToString(bytes.substr(4)));
        put_raw(0, id, bytes);
        EXPECT_EQ(drov_fs_manager_load_dir(mgr, kRepo, 0, id), nullptr);
        EXPECT_EQ(drov_fs_manager_load_dir_sorted(mgr, kRepo, 0, id), nullptr);
    }

    // Version-0 file objects must be 16 + 20n bytes (here: one block of
    // one byte).
    std::string v0(36, '\0');
    // The low bytes of the type and of the size: type 1, size 1. With 16 + 20 bytes this is one
    // block.
    v0[3] = 1;
    v0[15] = 1;
    put_raw(0, id, v0);
    DrovFsFile *f = drov_fs_manager_get_file(mgr, kRepo, 0, id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->n_blocks, 1u);
    drov_fs_file_unref(f);
    // One byte short, the data no longer holds a whole block id and the object is refused.
    put_raw(0, id, v0.substr(0, 35));
    EXPECT_EQ(drov_fs_manager_get_file(mgr, kRepo, 0, id), nullptr);
}

// What a server sends is checked in one pass: it must be the object its id
// names and load as the directory or file it says it is.
TEST_F(FsTest, ReceivedObjectCheck)
{
    // Version 1 is at index 0 and version 0 at index 1, hence the 1 - version below.
    DrovFsDir *dirs[] = {drov_fs_dir_new(NULL, sample_entries(1), 1),
                         drov_fs_dir_new(NULL, sample_entries(0), 0)};
    for (int version : {1, 0}) {
        DrovFsDir *dir = dirs[1 - version];
        const uint8_t *data = (const uint8_t *)dir->data;
        EXPECT_TRUE(drov_fs_object_check_data(dir->dir_id, data, dir->ondisk_size, version));
        // The data is intact and loadable, so the mismatch with the id alone must refuse it.
        EXPECT_FALSE(drov_fs_object_check_data(kA.c_str(), data, dir->ondisk_size, version));
        drov_fs_dir_free(dir);
    }
    uint8_t raw[20], digest[20];
    memset(raw, 0xab, sizeof(raw));
    drov_calculate_sha1(digest, (const char *)raw, 20);
    DrovFileBlocks blocks{1, raw, 10, digest};
    for (int version : {1, 0}) {
        uint8_t *data = NULL, id[20];
        int len = 0;
        char hex[41];
        // Serialises without touching the store, which gives the bytes a server would send
        // together with their id.
        ASSERT_EQ(drov_fs_file_serialise(version, &blocks, &data, &len, id), 0);
        drov_bytes_to_hex(id, 20, hex);
        EXPECT_TRUE(drov_fs_object_check_data(hex, data, len, version));
        // One missing byte breaks both formats: a cut zlib stream in version 1, a cut block id in
        // version 0.
        EXPECT_FALSE(drov_fs_object_check_data(hex, data, len - 1, version));
        g_free(data);
    }
    const std::string block = "\"" + kA + "\"";
    EXPECT_TRUE(check_text("{\"block_ids\": [" + block + "], \"size\": 1, \"type\": 1, \"version\": 1}"));
    // A block is never empty: the size bounds the block list, in any key order.
    EXPECT_TRUE(check_text("{\"size\": 2, \"block_ids\": [" + block + ", " + block +
                           "], \"type\": 1, \"version\": 1}"));
    // The first two texts list more blocks than their size allows: two blocks in 1 byte, one block
    // in 0 bytes. In the second the size comes before the list, so the rule must not depend on key
    // order. The others have an upper-case id, a wrong type, a wrong version, no block list, and
    // an array where an object is expected.
    const std::string bad_files[] = {
        "{\"block_ids\": [" + block + ", " + block + "], \"size\": 1, \"type\": 1, \"version\": 1}",
        "{\"size\": 0, \"type\": 1, \"block_ids\": [ " + block + " ], \"version\": 1}",
        "{\"block_ids\": [\"" + std::string(40, 'A') + "\"], \"size\": 1, \"type\": 1, \"version\": 1}",
        "{\"block_ids\": [" + block + "], \"size\": 1, \"type\": 2, \"version\": 1}",
        "{\"block_ids\": [" + block + "], \"size\": 1, \"type\": 1, \"version\": 0}",
        "{\"size\": 1, \"type\": 1, \"version\": 1}",
        "[1]",
    };
    for (const std::string &text : bad_files) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(check_text(text));
    }
}

TEST_F(FsTest, VerifyDetectsContentNotMatchingId)
{
    // The trailing space leaves the JSON valid and the entries equal but changes the SHA-1, so a
    // check that merely loaded the object would accept it.
    put_json(kDirV1Id, std::string(kDirV1Text) + " ");
    gboolean io_error = TRUE;
    EXPECT_FALSE(drov_fs_manager_verify_object(mgr, kRepo, 1, kDirV1Id, FALSE, &io_error));
    EXPECT_FALSE(io_error);
    // Nothing is stored under this id. A missing object counts as an I/O error, unlike one whose
    // content is wrong.
    EXPECT_FALSE(drov_fs_manager_verify_object(mgr, kRepo, 1, kA.c_str(), TRUE, &io_error));
    EXPECT_TRUE(io_error);
}

TEST_F(FsTest, V0DirectorySortedOnLoad)
{
    const char *id = "1234567890123456789012345678901234567890";
    std::string bytes("\0\0\0\x03", 4);
    // Written in ascending order, which version 0 permits; the sorted loader has to turn it round.
    for (const char *name : {"a", "b"})
        bytes += std::string("\0\0\x81\xa4", 4) + kA + std::string("\0\0\0\x01", 4) + name;
    put_raw(0, id, bytes);
    DrovFsDir *dir = drov_fs_manager_load_dir_sorted(mgr, kRepo, 0, id);
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(static_cast<DrovFsDirent *>(dir->entries->data)->name, "b");
    drov_fs_dir_free(dir);
}

// root: "docs"/ { "x.txt" }, "top.txt"
class FsPathTest : public FsTest {
protected:
    void SetUp() override
    {
        FsTest::SetUp();
        GList *docs = g_list_append(NULL, drov_fs_dirent_new(1, kA.c_str(), S_IFREG,
                                                             "x.txt", 1, "m", 7));
        // Built from the leaves up: the root entry for "docs" needs the id of the finished
        // directory, so d must live until that entry has been created.
        DrovFsDir *d = drov_fs_dir_new(NULL, docs, 1);
        drov_fs_dir_save(mgr, kRepo, 1, d);
        GList *top = NULL;
        top = g_list_append(top, drov_fs_dirent_new(1, d->dir_id, S_IFDIR, "docs", 1, NULL, 0));
        top = g_list_append(top, drov_fs_dirent_new(1, kA.c_str(), S_IFREG, "top.txt", 1, "m", 3));
        drov_fs_dir_free(d);
        DrovFsDir *r = drov_fs_dir_new(NULL, top, 1);
        drov_fs_dir_save(mgr, kRepo, 1, r);
        // Copied into the string before r is freed.
        root = r->dir_id;
        drov_fs_dir_free(r);
    }
    std::string lookup(const char *p, uint32_t *mode = nullptr, int *code = nullptr)
    {
        GError *error = NULL;
        uint32_t m = 0;
        char *id = drov_fs_manager_lookup_path_id(mgr, kRepo, 1, root.c_str(), p, &m, &error);
        if (mode)
            *mode = m;
        if (code)
            *code = error ? error->code : 0;
        g_clear_error(&error);
        std::string s = id ? id : "<none>";
        g_free(id);
        return s;
    }
    std::string root;
};

TEST_F(FsPathTest, Lookups)
{
    uint32_t mode = 0;
    int code = 0;
    // An empty path and "/" both mean the root, which is reported as a directory although no entry
    // describes it.
    EXPECT_EQ(lookup("", &mode), root);
    EXPECT_EQ(mode, (uint32_t)S_IFDIR);
    EXPECT_EQ(lookup("/"), root);
    EXPECT_EQ(lookup("docs/x.txt", &mode), kA);
    EXPECT_TRUE(S_ISREG(mode));
    EXPECT_EQ(lookup("/docs/x.txt/"), kA);
    // A missing name gives no id and no error. Going on through a file, as in top.txt/b, does set
    // one.
    EXPECT_EQ(lookup("docs/nope", nullptr, &code), "<none>");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lookup("top.txt/b", nullptr, &code), "<none>");
    EXPECT_EQ(code, 516);

    // A directory is no answer to a request for a file id, so the result is NULL although the path
    // exists.
    char *id = drov_fs_manager_path_to_file_id(mgr, kRepo, 1, root.c_str(), "docs", NULL);
    EXPECT_EQ(id, nullptr);
    id = drov_fs_manager_path_to_file_id(mgr, kRepo, 1, root.c_str(), "top.txt", NULL);
    EXPECT_EQ(std::string(id), kA);
    g_free(id);
    DrovFsDirent *d = drov_fs_manager_get_dirent_by_path(mgr, kRepo, 1, root.c_str(),
                                                         "docs/x.txt", NULL);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, 7);
    drov_fs_dirent_free(d);
    // Counts x.txt and top.txt, with 7 + 3 = 10 bytes. No object is stored under kA, so both
    // totals come from the directory entries and not from the file objects.
    EXPECT_EQ(drov_fs_manager_count_fs_files(mgr, kRepo, 1, root.c_str()), 2);
    EXPECT_EQ(drov_fs_manager_get_fs_size(mgr, kRepo, 1, root.c_str()), 10);
}

// Collects visited paths in the vector behind data; returning TRUE lets the walk continue.
gboolean collect_path(DrovFSManager *, const char *path, DrovFsDirent *, void *data,
                      gboolean *)
{
    static_cast<std::vector<std::string> *>(data)->push_back(path);
    return TRUE;
}

TEST_F(FsPathTest, TraversePath)
{
    std::vector<std::string> seen;
    EXPECT_EQ(drov_fs_manager_traverse_path(mgr, kRepo, 1, root.c_str(), "/docs",
                                            collect_path, &seen), 0);
    // The starting directory is reported first, then its children with their full path from the
    // root.
    EXPECT_EQ(seen, (std::vector<std::string>{"/docs", "/docs/x.txt"}));
    EXPECT_EQ(drov_fs_manager_traverse_path(mgr, kRepo, 1, root.c_str(), "/missing",
                                            collect_path, &seen), -1);
}

// The file objects kept for an upload: each given back once, to the same
// store and version only, the oldest dropped first once the bound is
// reached, and one larger than the bound never kept.
TEST(FreshObjects, GivesEachBackOnceAndKeepsTheNewestWithinTheBound)
{
    // Hides the kA of the namespace: the calls below need plain C strings, and three distinct ids.
    const char *kA = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    const char *kB = "bbf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    const char *kC = "ccf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    // Copies the bytes out and drops the reference that a successful take hands over. Both returns
    // are std::string, as the lambda's deduced type must be the same on each path.
    auto take = [](DrovFreshObjects *f, const char *store, int version, const char *id) {
        GBytes *b = drov_fresh_objects_take(f, store, version, id);
        if (!b)
            return std::string("<none>");
        gsize n = 0;
        const char *data = (const char *)g_bytes_get_data(b, &n);
        std::string out(data, n);
        g_bytes_unref(b);
        return out;
    };
    std::string big(1000, 'x');
    // Room for two objects of 1000 bytes with their bookkeeping, not three.
    DrovFreshObjects *f = drov_fresh_objects_new(2 * 1000 + 600);
    drov_fresh_objects_add(f, kRepo, 1, kA, "a-bytes", 7);
    // Another store, version or id misses and must leave the entry in place, as the matching take
    // after these three still finds it.
    EXPECT_EQ(take(f, kRepo2, 1, kA), "<none>");
    EXPECT_EQ(take(f, kRepo, 0, kA), "<none>");
    EXPECT_EQ(take(f, kRepo, 1, kB), "<none>");
    EXPECT_EQ(take(f, kRepo, 1, kA), "a-bytes");
    EXPECT_EQ(take(f, kRepo, 1, kA), "<none>");  // given back once

    // The second add must not be charged again, or the 2600 bytes would seem nearly used up by one
    // object. When the third id arrives, its 1000 bytes do not fit beside two others, and the
    // oldest entry makes room.
    drov_fresh_objects_add(f, kRepo, 1, kA, big.data(), 1000);
    drov_fresh_objects_add(f, kRepo, 1, kA, big.data(), 1000);  // kept once, counted once
    drov_fresh_objects_add(f, kRepo, 1, kB, big.data(), 1000);
    drov_fresh_objects_add(f, kRepo, 1, kC, big.data(), 1000);  // the oldest, kA, goes
    EXPECT_EQ(take(f, kRepo, 1, kA), "<none>");
    EXPECT_EQ(take(f, kRepo, 1, kB), big);
    EXPECT_EQ(take(f, kRepo, 1, kC), big);
    // Taken entries free their room: two fit again.
    drov_fresh_objects_add(f, kRepo, 1, kA, big.data(), 1000);
    // Fits beside the first object only if the takes above gave their bytes back to the budget.
    drov_fresh_objects_add(f, kRepo, 1, kB, big.data(), 1000);
    EXPECT_EQ(take(f, kRepo, 1, kA), big);
    EXPECT_EQ(take(f, kRepo, 1, kB), big);
    // 3000 bytes exceed the whole bound of 2600, so no amount of dropping older entries could make
    // room.
    std::string huge(3000, 'y');
    drov_fresh_objects_add(f, kRepo, 1, kC, huge.data(), 3000);
    EXPECT_EQ(take(f, kRepo, 1, kC), "<none>");
    drov_fresh_objects_free(f);
}

}  // namespace
