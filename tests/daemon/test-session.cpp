// Session creation, identity and start.
#include <event2/event.h>
#include <glib/gstdio.h>

#include "session-config.h"
#include "session-fixture.h"

namespace {

// Copies the value into a std::string so that callers have nothing to free. A missing key becomes
// "<absent>", which keeps it apart from a key stored with an empty value.
std::string config_value(DrovikSession *s, const char *key)
{
    char *v = drovik_session_config_get_string(s, key);
    std::string r = v ? v : "<absent>";
    g_free(v);
    return r;
}

bool is_hex40(const char *id)
{
    if (!id || strlen(id) != 40)
        return false;
    // Accepts lower-case hex only: "ab" passes this loop, "AB" does not.
    for (const char *p = id; *p; p++)
        if (!g_ascii_isdigit(*p) && !(*p >= 'a' && *p <= 'f'))
            return false;
    return true;
}

}  // namespace

TEST_F(SessionFixture, CreatesItsFoldersAndStoresAnIdentity)
{
    DrovikSession *s = open_session();
    ASSERT_NE(s, nullptr);
    for (const char *sub : {"tmpfiles", "deleted_store/commits", "deleted_store/fs",
                            "deleted_store/blocks"})
        EXPECT_TRUE(g_file_test((data + "/" + sub).c_str(), G_FILE_TEST_IS_DIR)) << sub;
    EXPECT_TRUE(g_file_test(worktree.c_str(), G_FILE_TEST_IS_DIR));
    drovik_session_prepare(s);
    EXPECT_TRUE(is_hex40(s->client_id)) << s->client_id;
    EXPECT_STREQ(s->client_name, "unknown");
    // The default name lives in the session alone. It is not written to the config, so a stored
    // name can still be told from the default.
    EXPECT_EQ(config_value(s, "client_name"), "<absent>");
    // Copied out of the session before it is closed, to be compared with the id the next session
    // loads from the same data folder.
    std::string id = s->client_id;
    close_session(s);

    s = open_session();
    drovik_session_prepare(s);
    EXPECT_EQ(id, s->client_id);
    close_session(s);
}

TEST_F(SessionFixture, LegacyIdentityFileIsCopied)
{
    // The folder has to exist before the session does, since write_file() creates no parent
    // folders and reports no failure.
    g_mkdir_with_parents(config.c_str(), 0700);
    write_file(config + "/plexor.conf",
               "[General]\nID=0123456789abcdef0123456789abcdef01234567\nNAME=desk\n");
    DrovikSession *s = open_session();
    ASSERT_NE(s, nullptr);
    drovik_session_prepare(s);
    EXPECT_STREQ(s->client_id, "0123456789abcdef0123456789abcdef01234567");
    // The id must reach both the running session and its config.
    EXPECT_EQ(config_value(s, "client_id"), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(config_value(s, "client_name"), "desk");
    close_session(s);
}

TEST_F(SessionFixture, SecondSessionOnSameDataDirIsRefused)
{
    DrovikSession *s = open_session();
    ASSERT_NE(s, nullptr);
    // Same three paths as the open session, so the call can fail only because that session is
    // still there.
    EXPECT_EQ(drovik_session_new(data.c_str(), worktree.c_str(), config.c_str()), nullptr);
    close_session(s);
    s = open_session();  // the lock went with the first session
    EXPECT_NE(s, nullptr);
    close_session(s);
}

TEST_F(SessionFixture, UncreatableFolderFailsCreation)
{
    write_file(dir.sub("file"), "x");
    // A path below a regular file can't be created by any user, root included, so this works
    // whatever account runs the tests.
    std::string blocked = dir.sub("file") + "/below";
    EXPECT_EQ(drovik_session_new(data.c_str(), blocked.c_str(), config.c_str()), nullptr);
    EXPECT_EQ(drovik_session_new(blocked.c_str(), worktree.c_str(), config.c_str()), nullptr);
}

TEST_F(SessionFixture, StartJobSetsStartedFlagOnTheLoop)
{
    DrovikSession *s = open_session();
    ASSERT_NE(s, nullptr);
    drovik_session_prepare(s);
    EXPECT_FALSE(drovik_session_is_started(s));
    ASSERT_EQ(drovik_session_start(s), 0);
    // Bounds the wait to five seconds, so a start job that never finishes fails the test instead
    // of hanging it.
    gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // The flag is set from the event loop, so the test has to run the loop itself. Each pass
    // handles what is ready without blocking, then sleeps 1 ms. The comma makes both calls the
    // loop body.
    while (!drovik_session_is_started(s) && g_get_monotonic_time() < end)
        event_base_loop(s->ev_base, EVLOOP_ONCE | EVLOOP_NONBLOCK), g_usleep(1000);
    EXPECT_TRUE(drovik_session_is_started(s));
    close_session(s);
}
