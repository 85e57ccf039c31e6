/*
 * Checks commits at two levels: as plain objects that are hashed, written to JSON and read back,
 * and as records that a manager stores and walks through as history. The object tests need no
 * manager, and they pin exact ids and bytes, so a change in hashing, key order or spacing shows up
 * at once. The manager tests run on a fixture that builds a manager over the fixture's data
 * directory for each test. History is built parents first there, because a child needs its
 * parent's id.
 */
#include "store-fixture.h"

#include "common/store/commit-mgr.h"

#include <string>
#include <vector>

namespace {

// Ids are 40 characters long. Each constant repeats a different digit, so swapping two id fields
// changes the expected text or hash.
const std::string kRoot(40, '1');
const std::string kCreator(40, '2');
const std::string kParent(40, '3');

// SHA-1 of root\0 creator\0 [name\0] description\0 ctime(8 bytes BE),
// computed outside this code base.
TEST(CommitId, KnownAnswers)
{
    // The name column separates absent from empty: NULL leaves the name out of the hash
    // altogether, while "" still adds its terminating zero byte, so the two ids differ.
    struct {
        const char *name;
        const char *id;
    } cases[] = {
        {"alice@example.com", "d45d0a732f98a688adeae36d525be640bb54c9d3"},
        {NULL, "8d3e80e499ddf7e47dc1c2dabbe5094bbefd2627"},
        {"", "abb5dc8fe1eb8900b52ebfe5875c18334c318a8e"},
    };
    for (auto &c : cases) {
        // The NULL first argument makes the constructor derive the id from the other arguments.
        // The repo id is not among the hashed fields.
        DrovCommit *commit = drov_commit_new(NULL, kRepo, kRoot.c_str(), c.name,
                                             kCreator.c_str(), "first", 1700000000);
        EXPECT_STREQ(commit->commit_id, c.id);
        drov_commit_unref(commit);
    }
}

// Uses the same hashed inputs as the first known answer, so its id is the one starting d45d0a73.
// The fields set after construction do not alter that id. The caller must unref the result.
DrovCommit *sample_commit()
{
    DrovCommit *c = drov_commit_new(NULL, kRepo, kRoot.c_str(), "alice@example.com",
                                    kCreator.c_str(), "first", 1700000000);
    c->parent_id = g_strdup(kParent.c_str());
    c->repo_name = g_strdup("lib");
    c->repo_desc = g_strdup("");
    c->version = 1;
    return c;
}

// Copies by the reported length, then frees the buffer, so callers can compare text without owning
// C memory.
std::string to_text(DrovCommit *c)
{
    gsize len = 0;
    char *data = drov_commit_to_data(c, &len);
    std::string s(data, len);
    g_free(data);
    return s;
}

// Compares the whole text. An unset second parent or category is written as null, an empty
// description stays "", and the encryption keys and new_merge do not appear at all.
TEST(CommitJson, PlainLibraryBytes)
{
    DrovCommit *c = sample_commit();
    std::string expected =
        "{\"commit_id\": \"d45d0a732f98a688adeae36d525be640bb54c9d3\", "
        "\"root_id\": \"" + kRoot + "\", \"repo_id\": \"" + kRepo + "\", "
        "\"creator_name\": \"alice@example.com\", \"creator\": \"" + kCreator + "\", "
        "\"description\": \"first\", \"ctime\": 1700000000, "
        "\"parent_id\": \"" + kParent + "\", \"second_parent_id\": null, "
        "\"repo_name\": \"lib\", \"repo_desc\": \"\", \"repo_category\": null, "
        "\"version\": 1}";
    EXPECT_EQ(to_text(c), expected);
    drov_commit_unref(c);
}

TEST(CommitJson, EncryptedLibraryBytes)
{
    DrovCommit *c = sample_commit();
    // The flag is a boolean in memory but is written as the string "true", and random_key is
    // written under the name "key".
    c->encrypted = TRUE;
    c->enc_version = 3;
    c->magic = g_strdup(std::string(64, 'a').c_str());
    c->random_key = g_strdup(std::string(96, 'b').c_str());
    c->salt = g_strdup(std::string(64, 'c').c_str());
    c->new_merge = 1;
    std::string text = to_text(c);
    std::string tail = "\"repo_category\": null, \"encrypted\": \"true\", "
                       "\"enc_version\": 3, \"magic\": \"" + std::string(64, 'a') +
                       "\", \"key\": \"" + std::string(96, 'b') + "\", \"salt\": \"" +
                       std::string(64, 'c') + "\", \"version\": 1, \"new_merge\": 1}";
    // The subtraction below is unsigned: a text shorter than the tail would wrap to a huge offset
    // and make substr throw, so the test stops here first.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // With a password hash the magic is left out.
    c->pwd_hash = g_strdup(std::string(64, 'd').c_str());
    c->pwd_hash_algo = g_strdup("pbkdf2_sha256");
    c->pwd_hash_params = g_strdup("1000");
    text = to_text(c);
    EXPECT_EQ(text.find("\"magic\""), std::string::npos);
    EXPECT_NE(text.find("\"pwd_hash_algo\": \"pbkdf2_sha256\", \"pwd_hash_params\": \"1000\""),
              std::string::npos);
    // The commit still holds its magic in memory, so a null magic after reading back shows that
    // the writer dropped it, while hash and salt survive.
    DrovCommit *back = drov_commit_from_data(c->commit_id, text.data(), text.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->magic, nullptr);
    EXPECT_STREQ(back->pwd_hash, c->pwd_hash);
    EXPECT_STREQ(back->salt, c->salt);
    drov_commit_unref(back);
    drov_commit_unref(c);
}

// Builds a small commit that loads when nothing is added. The extra text is pasted straight after
// the ctime value, so it must start with a comma.
std::string commit_json(const std::string &extra, const std::string &creator = kCreator)
{
    return "{\"root_id\": \"" + kRoot + "\", \"repo_id\": \"" + kRepo +
           "\", \"creator\": \"" + creator + "\", \"description\": \"d\", "
           "\"ctime\": 5" + extra + "}";
}

TEST(CommitJson, ReadingRules)
{
    // The names give the lengths. Version 1 loads with a 32-character magic and no key; version 2
    // loads with 64 and 96, but a 95-character key is refused. The same magic and key under
    // version 3, without a salt, are refused too.
    const std::string m32(32, 'a'), m64(64, 'a'), k96(96, 'b'), k95(95, 'b'), s64(64, 'c');
    struct {
        std::string text;
        bool loads;
        // Checked only when the commit loads. A JSON true does not count as encrypted; the string
        // "true" does.
        bool encrypted;
    } cases[] = {
        {commit_json(""), true, false},
        {commit_json(", \"encrypted\": true, \"enc_version\": 1, \"magic\": \"" + m32 + "\""), true, false},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 1, \"magic\": \"" + m32 + "\""), true, true},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 2, \"magic\": \"" + m64 + "\", \"key\": \"" + k96 + "\""), true, true},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 2, \"magic\": \"" + m64 + "\", \"key\": \"" + k95 + "\""), false, false},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 3, \"magic\": \"" + m64 + "\", \"key\": \"" + k96 + "\""), false, false},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 4, \"pwd_hash\": \"" + m64 + "\", \"key\": \"" + k96 + "\", \"salt\": \"" + s64 + "\""), true, true},
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 5"), false, false},
        // Found by fuzzing: the magic fits version 1, but it is dropped for
        // the password hash, which does not; written back it would not load.
        {commit_json(", \"encrypted\": \"true\", \"enc_version\": 1, \"magic\": \"" + m32 + "\", \"pwd_hash\": \"" + m64 + "\""), false, false},
        {commit_json("", std::string(39, '2')), false, false},
        {commit_json(", \"parent_id\": \"XYZ\""), false, false},
        {commit_json(", \"parent_id\": null"), true, false},
        {"[1, 2]", false, false},
        {"{\"root_id\": ", false, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The id comes from the caller and is kept as given: forty e's are accepted although they
        // are not the hash of these fields.
        DrovCommit *commit = drov_commit_from_data(std::string(40, 'e').c_str(),
                                                   c.text.data(), c.text.size());
        EXPECT_EQ(commit != nullptr, c.loads);
        if (commit) {
            EXPECT_EQ(!!commit->encrypted, c.encrypted);
            // What was loaded must load again once written.
            gsize len = 0;
            g_autofree char *text = drov_commit_to_data(commit, &len);
            DrovCommit *again = drov_commit_from_data(commit->commit_id, text, len);
            EXPECT_NE(again, nullptr);
            drov_commit_unref(again);
            drov_commit_unref(commit);
        }
    }
}

TEST(CommitJson, CreatorNameLowercasedAndInvalidUtf8Replaced)
{
    // Lowercasing touches ASCII only, so the two-byte capital É stays as it is. The literal is
    // split after \xff because the following b is a hex digit and would otherwise join the escape.
    std::string text = commit_json(", \"creator_name\": \"Alice@Ex\xc3\x89.com\", "
                                   "\"repo_name\": \"a\xff" "b\"");
    DrovCommit *c = drov_commit_from_data(std::string(40, 'e').c_str(), text.data(),
                                          text.size());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->creator_name, "alice@ex\xc3\x89.com");
    EXPECT_STREQ(c->repo_name, "a?b");
    EXPECT_STREQ(c->commit_id, std::string(40, 'e').c_str());
    drov_commit_unref(c);

    // Leaves out ctime and description: the first falls back to the current time, the second to an
    // empty string.
    std::string no_time = "{\"root_id\": \"" + kRoot + "\", \"repo_id\": \"" + kRepo +
                          "\", \"creator\": \"" + kCreator + "\"}";
    // The clock the commit reads: time() follows the coarse clock, which may
    // still show the last second when the precise one has passed it.
    gint64 now = (gint64)time(NULL);
    c = drov_commit_from_data(std::string(40, 'e').c_str(), no_time.data(), no_time.size());
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->ctime, now);
    EXPECT_STREQ(c->description, "");
    drov_commit_unref(c);
}

class CommitMgrTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the manager exists only while
        // the base state does.
        StoreTest::SetUp();
        mgr = drov_commit_manager_new(data_dir.c_str());
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(drov_commit_manager_init(mgr), 0);
    }
    void TearDown() override
    {
        drov_commit_manager_free(mgr);
        StoreTest::TearDown();
    }
    // Adds a commit with the given parents; returns its id.
    std::string add(const char *desc, gint64 ctime, const char *p1 = NULL,
                    const char *p2 = NULL)
    {
        DrovCommit *c = drov_commit_new(NULL, kRepo, kRoot.c_str(), NULL,
                                        kCreator.c_str(), desc, ctime);
        // Parents are set after the id is derived, so they do not influence it: commits in one
        // test need different descriptions or times to get different ids. g_strdup returns NULL
        // for NULL, which leaves an absent parent unset.
        c->parent_id = g_strdup(p1);
        c->second_parent_id = g_strdup(p2);
        c->version = 1;
        EXPECT_EQ(drov_commit_manager_add_commit(mgr, c), 0);
        // The id is copied before the unref, which may free the commit and its string.
        std::string id = c->commit_id;
        drov_commit_unref(c);
        return id;
    }
    // Returns the descriptions in visiting order and puts the walk's result in ok. Kind 0 is the
    // strict walk and 1 the truncated one; any other value is itself the limit, so limits of 0 and
    // 1 cannot be requested.
    std::vector<std::string> walk(const std::string &head, int kind,
                                  gboolean *ok, bool stop_head = false)
    {
        Visit v{{}, stop_head};
        if (kind == 0)
            *ok = drov_commit_manager_traverse_commit_tree(mgr, kRepo, 1, head.c_str(),
                                                           visit, &v, FALSE);
        else if (kind == 1)
            *ok = drov_commit_manager_traverse_commit_tree_truncated(
                mgr, kRepo, 1, head.c_str(), visit, &v, FALSE);
        else
            *ok = drov_commit_manager_traverse_commit_tree_with_limit(
                mgr, kRepo, 1, head.c_str(), visit, kind, &v, FALSE);
        return v.seen;
    }
    struct Visit {
        std::vector<std::string> seen;
        bool stop_head;
    };
    // Static, so it can be passed as a plain callback; its state travels through the data pointer.
    // Returning TRUE reports success, while setting stop keeps the walk from going on to the
    // commit's parents.
    static gboolean visit(DrovCommit *c, void *data, gboolean *stop)
    {
        auto *v = static_cast<Visit *>(data);
        v->seen.push_back(c->description);
        if (v->stop_head)
            *stop = TRUE;
        return TRUE;
    }
    DrovCommitManager *mgr = nullptr;
};

TEST_F(CommitMgrTest, StoreAndLoad)
{
    DrovCommit *c = sample_commit();
    ASSERT_EQ(drov_commit_manager_add_commit(mgr, c), 0);
    DrovCommit *back = drov_commit_manager_get_commit(mgr, kRepo, 1, c->commit_id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(to_text(back), to_text(c));
    EXPECT_EQ(back->manager, mgr);
    drov_commit_unref(back);
    // This lookup takes no version, yet must find the commit stored under version 1.
    back = drov_commit_manager_get_commit_compatible(mgr, kRepo, c->commit_id);
    ASSERT_NE(back, nullptr);
    drov_commit_unref(back);
    EXPECT_TRUE(drov_commit_manager_commit_exists(mgr, kRepo, 1, c->commit_id));
    drov_commit_manager_del_commit(mgr, kRepo, 1, c->commit_id);
    EXPECT_EQ(drov_commit_manager_get_commit(mgr, kRepo, 1, c->commit_id), nullptr);
    // A malformed id gives null, just like the deleted commit above.
    EXPECT_EQ(drov_commit_manager_get_commit(mgr, kRepo, 1, "abc"), nullptr);
    drov_commit_unref(c);
}

TEST_F(CommitMgrTest, HistoryWalks)
{
    // The history is a diamond: b and c both descend from a, and m merges them. On top, x joins m
    // with a parent that was never added.
    std::string a = add("a", 100);
    std::string b = add("b", 200, a.c_str());
    std::string c = add("c", 150, a.c_str());
    std::string missing(40, '9');
    std::string m = add("m", 300, b.c_str(), c.c_str());
    std::string broken = add("x", 400, m.c_str(), missing.c_str());

    gboolean ok = FALSE;
    // The expected order is also descending ctime: 300, 200, 150, 100. Commit a is reachable
    // through both b and c but is reported once.
    EXPECT_EQ(walk(m, 0, &ok), (std::vector<std::string>{"m", "b", "c", "a"}));
    EXPECT_TRUE(ok);
    walk(broken, 0, &ok);
    EXPECT_FALSE(ok);
    // The truncated walk passes over the missing parent and still succeeds, where the strict walk
    // above reports failure.
    EXPECT_EQ(walk(broken, 1, &ok), (std::vector<std::string>{"x", "m", "b", "c", "a"}));
    EXPECT_TRUE(ok);
    // Kind 2 means a limit of two commits, and reaching the limit counts as success.
    EXPECT_EQ(walk(m, 2, &ok), (std::vector<std::string>{"m", "b"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(walk(m, 0, &ok, true), (std::vector<std::string>{"m"}));
    walk(missing, 0, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
