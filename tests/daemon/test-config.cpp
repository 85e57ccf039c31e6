// The configuration store: values of any content and length, typed reads,
// and the session copies that follow writes.
#include <sys/stat.h>

#include "session-config.h"
#include "session-fixture.h"

namespace {

// Gives each test a prepared session on new folders. Tests write through the setters and read back
// either the store or the copies kept in the session's fields.
struct ConfigFixture : SessionFixture {
    DrovikSession *s = NULL;
    void SetUp() override
    {
        ASSERT_NE(s = open_session(), nullptr);
        drovik_session_prepare(s);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp has failed, and then there may be no session to close.
        if (s)
            close_session(s);
    }
    // Starts a second session on the same folders, so what it knows must come from disk. The old
    // session is released here, and pointers into it must not be kept across the call.
    void reopen()
    {
        close_session(s);
        ASSERT_NE(s = open_session(), nullptr);
        drovik_session_prepare(s);
    }
    // A missing key becomes "<absent>", which keeps it apart from a stored empty string.
    std::string get(const char *key)
    {
        char *v = drovik_session_config_get_string(s, key);
        std::string r = v ? v : "<absent>";
        g_free(v);
        return r;
    }
};

TEST_F(ConfigFixture, StringsOfAnyContentAndLengthRoundTrip)
{
    const std::string long_value(10 * 1024, 'x');
    // A quote in a key or value would end an SQL string if the text were pasted into the
    // statement. These rows expect it to be stored as plain data.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "value"},
        {"quote", "it's \"quoted\"'); DROP TABLE Config; --"},
        {"it's a key", "key with a quote"},
        {"long", long_value},
        {"empty", ""},
        {"utf8", "Zürich 東京"},
    };
    for (const auto &c : cases)
        ASSERT_EQ(drovik_session_config_set_string(s, c.first.c_str(), c.second.c_str()), 0);
    // The values are read back by a new session, so they must have reached the database.
    reopen();
    for (const auto &c : cases)
        EXPECT_EQ(get(c.first.c_str()), c.second) << c.first;
    EXPECT_EQ(get("missing"), "<absent>");
}

TEST_F(ConfigFixture, IntegersAndBooleans)
{
    // The two boolean getters differ on unclear text: the first is true for "true" alone, the
    // second false for "false" alone. "42" therefore reads as false in one and true in the other.
    // For integers, leading blanks are skipped and reading stops at the first character that is no
    // digit, so "  -7xyz" gives -7 and "abc" gives 0.
    struct Case { const char *stored; int value; bool b_true, b_default_true; };
    const Case cases[] = {
        {"42", 42, false, true},
        {"  -7xyz", -7, false, true},
        {"abc", 0, false, true},
        {"true", 0, true, true},
        {"false", 0, false, false},
    };
    for (const Case &c : cases) {
        drovik_session_config_set_string(s, "k", c.stored);
        // Starts as the opposite of the expected answer, so the getter has to set it.
        gboolean exists = FALSE;
        EXPECT_EQ(drovik_session_config_get_int(s, "k", &exists), c.value) << c.stored;
        EXPECT_TRUE(exists);
        EXPECT_EQ(drovik_session_config_get_bool(s, "k"), c.b_true) << c.stored;
        EXPECT_EQ(drovik_session_config_get_bool_default_true(s, "k"), c.b_default_true);
    }
    gboolean exists = TRUE;
    // -1 could also be a stored value; exists is what tells the two apart.
    EXPECT_EQ(drovik_session_config_get_int(s, "absent", &exists), -1);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(drovik_session_config_get_bool(s, "absent"));
    EXPECT_TRUE(drovik_session_config_get_bool_default_true(s, "absent"));
    ASSERT_EQ(drovik_session_config_set_int(s, "n", -12345), 0);
    // Integers are kept as decimal text, so the string getter can read them too.
    EXPECT_EQ(get("n"), "-12345");
    EXPECT_TRUE(drovik_session_config_exists(s, "n"));
}

TEST_F(ConfigFixture, DefaultsOfCopies)
{
    EXPECT_FALSE(s->sync_extra_temp_file);
    EXPECT_TRUE(s->auto_lock_file);
    EXPECT_TRUE(s->metadata_check_enabled);
    EXPECT_FALSE(s->use_proxy);
    EXPECT_EQ(s->delete_confirm_threshold, 500);
    EXPECT_EQ(s->block_size, 0);
    EXPECT_EQ(s->proxy.port, -1);
}

// A setter writes the store and, for some keys, the session's copy as well. Other copies, such as
// block_size and client_id, change when the next session loads them.
TEST_F(ConfigFixture, WritesUpdateCopiesAtOnceOrAtNextStart)
{
    drovik_session_config_set_string(s, "use_proxy", "true");
    drovik_session_config_set_string(s, "auto_lock_file", "false");
    drovik_session_config_set_string(s, "proxy_type", "http");
    drovik_session_config_set_string(s, "proxy_password", "pw");
    drovik_session_config_set_string(s, "client_name", "laptop");
    drovik_session_config_set_int(s, "proxy_port", 3128);
    drovik_session_config_set_int(s, "delete_confirm_threshold", 0);
    drovik_session_config_set_int(s, "block_size", 1023);
    drovik_session_config_set_string(s, "client_id", "ffffffffffffffffffffffffffffffffffffffff");
    EXPECT_TRUE(s->use_proxy);
    EXPECT_FALSE(s->auto_lock_file);
    EXPECT_EQ(s->proxy.port, 3128);
    EXPECT_EQ(s->delete_confirm_threshold, 0);  // at once, unchanged
    EXPECT_EQ(s->block_size, 0);                // only at start
    // The running session keeps the id it started with.
    EXPECT_STRNE(s->client_id, "ffffffffffffffffffffffffffffffffffffffff");
    DrovikProxyConfig proxy;
    // Fills a struct the caller owns and must clear, separate from the session's own copy.
    drovik_session_get_proxy(s, &proxy);
    EXPECT_STREQ(proxy.type, "http");
    EXPECT_STREQ(proxy.password, "pw");
    drovik_proxy_config_clear(&proxy);
    char *name = drovik_session_dup_client_name(s);
    EXPECT_STREQ(name, "laptop");
    g_free(name);

    drovik_session_config_set_string(s, "proxy_type", "none");
    // "none" is turned into a null type, so code reading the copy has to test for null and not for
    // the word.
    EXPECT_EQ(s->proxy.type, nullptr);

    reopen();
    // The range is applied on loading, not on setting: the 0 kept above is still in the store but
    // now reads as 500.
    EXPECT_EQ(s->delete_confirm_threshold, 500);  // below 1 reads as the default
    EXPECT_EQ(s->block_size, 0);                  // 1023 selects the default
    EXPECT_STREQ(s->client_id, "ffffffffffffffffffffffffffffffffffffffff");
    drovik_session_config_set_int(s, "block_size", 4096);
    reopen();
    EXPECT_EQ(s->block_size, 4096);
}

TEST_F(ConfigFixture, KeysReadWithTheirOwnDefaults)
{
    struct Case { const char *key; const char *stored; int value; };
    // The rows share one store, so for each key the row without a stored value must come before
    // those that set it.
    const Case flags[] = {
        {"allow_invalid_worktree", NULL, FALSE},
        {"allow_invalid_worktree", "yes", FALSE},  // only "true" is true
        {"auto_lock_file", NULL, TRUE},
        {"auto_lock_file", "no", TRUE},            // only "false" is false
        {"auto_lock_file", "false", FALSE},
    };
    for (const Case &c : flags) {
        if (c.stored)
            drovik_session_config_set_string(s, c.key, c.stored);
        EXPECT_EQ(drovik_session_config_flag(s, c.key), c.value) << c.key << " " << c.stored;
    }
    // Here too the unset row for a key comes first: delete_confirm_threshold reads 500, then 12
    // once it is stored.
    const Case ints[] = {
        {"upload_limit", NULL, 0},
        {"proxy_port", NULL, -1},
        {"delete_confirm_threshold", NULL, 500},
        {"delete_confirm_threshold", "12", 12},
    };
    for (const Case &c : ints) {
        if (c.stored)
            drovik_session_config_set_string(s, c.key, c.stored);
        EXPECT_EQ(drovik_session_config_int(s, c.key), c.value) << c.key;
    }
    // An unknown key and a key of another kind both read as false.
    EXPECT_FALSE(drovik_session_config_flag(s, "not_a_key"));
    EXPECT_FALSE(drovik_session_config_flag(s, "upload_limit"));  // an int, not a flag
}

TEST_F(ConfigFixture, OnlyTheSetterOfTheKeysKindChangesItsCopyAtOnce)
{
    // The text is stored, but the copy of an integer key follows the integer setter alone. The
    // port stays -1 here and becomes 99 after the reopen.
    drovik_session_config_set_string(s, "proxy_port", "99");
    drovik_session_config_set_string(s, "delete_confirm_threshold", "7");
    drovik_session_config_set_int(s, "use_proxy", 1);
    // This key is read at start, so even the string setter leaves the running copy alone.
    drovik_session_config_set_string(s, "disable_block_hash", "true");
    EXPECT_EQ(s->proxy.port, -1);
    EXPECT_EQ(s->delete_confirm_threshold, 500);
    EXPECT_FALSE(s->use_proxy);
    EXPECT_FALSE(s->disable_block_hash);
    reopen();
    EXPECT_EQ(s->proxy.port, 99);
    EXPECT_EQ(s->delete_confirm_threshold, 7);
    EXPECT_TRUE(s->disable_block_hash);
}

TEST_F(ConfigFixture, SystemProxyFileReplacesProxyKeys)
{
    // type, addr and port are what the copies must hold after loading. A type of "none", a missing
    // or unknown type, a broken file and no file at all give the same empty proxy.
    struct Case { const char *json; const char *type; const char *addr; int port; };
    const Case cases[] = {
        {R"({"type":"http","addr":"10.0.0.1","port":8080,"username":"u","password":"p"})",
         "http", "10.0.0.1", 8080},
        {R"({"type":"socks","addr":"h","port":1080})", "socks", "h", 1080},
        {R"({"type":"none","addr":"ignored","port":1})", NULL, NULL, -1},
        {R"({"addr":"no type"})", NULL, NULL, -1},
        {R"({"type":"ftp"})", NULL, NULL, -1},
        {"not json", NULL, NULL, -1},
        {NULL, NULL, NULL, -1},  // no file
    };
    drovik_session_config_set_string(s, "use_system_proxy", "true");
    drovik_session_config_set_string(s, "proxy_type", "http");
    // These keys must have no effect while the system proxy is in use, not even when the file is
    // missing or unusable.
    drovik_session_config_set_string(s, "proxy_addr", "from-keys");
    std::string path = data + "/system-proxy.txt";
    for (const Case &c : cases) {
        // Removes the previous row's file, so that the row with no JSON really runs without one.
        unlink(path.c_str());
        if (c.json)
            write_file(path, c.json);
        // Loads again into the same session, so values from the row before must be cleared: the
        // port goes from 1080 back to -1.
        drovik_session_config_load_copies(s);
        EXPECT_STREQ(s->proxy.type, c.type) << (c.json ? c.json : "no file");
        EXPECT_STREQ(s->proxy.addr, c.addr);
        EXPECT_EQ(s->proxy.port, c.port);
    }
}

TEST_F(ConfigFixture, DatabaseIsTheUsersAlone)
{
    struct stat st;
    ASSERT_EQ(stat(data.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access to the folder for
    // the owner, none for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((data + "/config.db").c_str(), &st), 0);
    // Reading and writing for the owner alone; a database file has no need of the execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigFixture, ClosedStoreReadsAbsentAndRefusesWrites)
{
    // Closes the store while the session lives on. TearDown still closes that session, so closing
    // must also work with the store already gone.
    drovik_session_config_close(s);
    EXPECT_EQ(get("client_id"), "<absent>");
    // A write that cannot be stored is reported with -1, so the caller can tell it was lost.
    EXPECT_EQ(drovik_session_config_set_string(s, "k", "v"), -1);
    EXPECT_EQ(drovik_session_config_set_int(s, "k", 1), -1);
}

}  // namespace
