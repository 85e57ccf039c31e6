/*
 * Checks the daemon's log by writing lines through GLib and the drovik calls, then reading the
 * files back as text. The fixture gives a test its own folder with paths for the main log and the
 * events log. Log state belongs to the process, not to an object, so a test opens what it needs
 * with the init calls and TearDown closes it before the next test. The redaction test works on
 * plain strings and needs no open log.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include "log.h"
#include "tmp-dir.h"

namespace {

struct LogFixture : ::testing::Test {
    TmpDir dir;
    // Both paths are built from dir, which must stay declared above them because members are
    // initialised in that order.
    std::string log = dir.sub("zelvora.log");
    std::string events = dir.sub("events.log");
    // Also runs after a test whose init failed, so closing must cope with no open log.
    void TearDown() override { drovik_log_close(); }
};

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + 1))
        n++;
    return n;
}

TEST_F(LogFixture, ThresholdsDecideWhatIsWritten)
{
    // A flag is compared with a line count as 0 or 1, so true also demands that the line was not
    // written twice. Critical has no flag because it is expected at every level here.
    struct Case { const char *level; bool debug, info, message, warning; };
    const Case cases[] = {
        {"debug", true, true, true, true},
        {"info", false, true, true, true},
        {"warning", false, false, false, true},
        {"bogus", true, true, true, true},  // keeps the default, debug
    };
    for (const Case &c : cases) {
        // Removes the previous case's file so that counts start at zero. The log is still open
        // from that case, so init has to open the path anew; lines sent to the old, unlinked file
        // would not be found.
        unlink(log.c_str());
        ASSERT_EQ(drovik_log_init(log.c_str(), NULL, c.level), 0);
        // With the flag on, F-line depends on the level alone.
        drovik_debug_set_flag_bits(DROVIK_DEBUG_SYNC);
        g_debug("D-line\n");
        drovik_debug(DROVIK_DEBUG_SYNC, "F-line\n");
        g_info("I-line\n");
        g_message("M-line\n");
        g_warning("W-line\n");
        g_critical("C-line\n");
        std::string text = read_file(log);
        EXPECT_EQ(count(text, "D-line"), c.debug) << c.level;
        EXPECT_EQ(count(text, "F-line"), c.debug) << c.level;
        EXPECT_EQ(count(text, "I-line"), c.info) << c.level;
        EXPECT_EQ(count(text, "M-line"), c.message) << c.level;
        EXPECT_EQ(count(text, "W-line"), c.warning) << c.level;
        EXPECT_EQ(count(text, "C-line"), 1u) << c.level;
    }
}

TEST_F(LogFixture, LinesCarryTimeAndSourcePosition)
{
    ASSERT_EQ(drovik_log_init(log.c_str(), "info", "debug"), 0);
    // The two names are split at the comma, and the space after it is skipped.
    drovik_debug_set_flags("sync, watch");
    EXPECT_TRUE(drovik_debug_flag_is_set(DROVIK_DEBUG_SYNC | DROVIK_DEBUG_WATCH));
    EXPECT_FALSE(drovik_debug_flag_is_set(DROVIK_DEBUG_CURL));
    // The level is debug, so it is the missing CURL flag that holds this line back.
    drovik_debug(DROVIK_DEBUG_CURL, "not shown\n");
    drovik_debug(DROVIK_DEBUG_WATCH, "watch event\n");
    std::string text = read_file(log);
    EXPECT_EQ(text.find("not shown"), std::string::npos);
    // The source path appears cut to its first ten characters: tests/daemon/test-log.cpp becomes
    // "tests/daem".
    EXPECT_NE(text.find("] tests/daem("), std::string::npos) << text;
    EXPECT_EQ(text[0], '[');
}

TEST_F(LogFixture, PlexorDomainHasItsOwnThreshold)
{
    // The second argument is the limit for the Plexor domain. The third is looser and would have
    // let the message through.
    ASSERT_EQ(drovik_log_init(log.c_str(), "warning", "debug"), 0);
    g_log("Plexor", G_LOG_LEVEL_MESSAGE, "plexor message\n");
    g_log("Plexor", G_LOG_LEVEL_WARNING, "plexor warning\n");
    std::string text = read_file(log);
    EXPECT_EQ(text.find("plexor message"), std::string::npos);
    EXPECT_NE(text.find("plexor warning"), std::string::npos);
}

TEST_F(LogFixture, RotationAtSizeLimitReplacesOldCopy)
{
    ASSERT_EQ(drovik_log_init(log.c_str(), NULL, NULL), 0);
    ASSERT_EQ(drovik_events_log_init(events.c_str()), 0);
    g_message("first\n");
    drovik_event_message("event one\n");
    gint64 size = (gint64)read_file(log).size();
    drovik_log_rotate_check(size + 1);  // one byte short: stays
    EXPECT_FALSE(g_file_test(dir.sub("drovik-old.log").c_str(), G_FILE_TEST_EXISTS));

    // Both files are larger than one byte, so both are moved, each to its own -old name in the
    // same folder.
    drovik_log_rotate_check(1);
    EXPECT_NE(read_file(dir.sub("drovik-old.log")).find("first"), std::string::npos);
    EXPECT_NE(read_file(dir.sub("events-old.log")).find("event one"), std::string::npos);
    g_message("second\n");
    EXPECT_EQ(read_file(log).find("first"), std::string::npos);

    // An old copy already exists from the first rotation and must not block this one.
    drovik_log_rotate_check(1);
    EXPECT_NE(read_file(dir.sub("drovik-old.log")).find("second"), std::string::npos);
}

TEST_F(LogFixture, StandardOutputLogIsNeverRotated)
{
    // "-" has no file behind it to move. The events log is opened as well so that its rotation
    // proves the check really ran.
    ASSERT_EQ(drovik_log_init("-", NULL, NULL), 0);
    ASSERT_EQ(drovik_events_log_init(events.c_str()), 0);
    drovik_event_message("event\n");
    drovik_log_rotate_check(1);
    EXPECT_TRUE(g_file_test(dir.sub("events-old.log").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(dir.sub("drovik-old.log").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(LogFixture, MissingLogFolderFails)
{
    EXPECT_EQ(drovik_log_init(dir.sub("no-such/zelvora.log").c_str(), NULL, NULL), -1);
    EXPECT_EQ(drovik_events_log_init(dir.sub("no-such/events.log").c_str()), -1);
}

TEST(LogRedact, CredentialHeadersAreHidden)
{
    struct Case { const char *line, *expected; };
    // The header name keeps its spelling and the whole value goes, scheme word included. Lines
    // that are not in the hidden set come back unchanged.
    const Case cases[] = {
        {"Authorization: Token abc123", "Authorization: <hidden>"},
        {"Proxy-Authorization: Basic dXNlcjpwYXNz", "Proxy-Authorization: <hidden>"},
        {"Drovik-Repo-Token: 0123456789", "Drovik-Repo-Token: <hidden>"},
        {"cookie: sessionid=42", "cookie: <hidden>"},
        {"Content-Type: application/json", "Content-Type: application/json"},
        {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
    };
    for (const Case &c : cases) {
        char *out = drovik_log_redact_header_line(c.line);
        EXPECT_STREQ(out, c.expected);
        g_free(out);
    }
}

TEST_F(LogFixture, HttpTraceNeverWritesTheToken)
{
    ASSERT_EQ(drovik_log_init(log.c_str(), NULL, NULL), 0);
    const char trace[] = "GET /drovhttp/protocol-version HTTP/1.1\r\n"
                         "Host: 127.0.0.1\r\nDrovik-Repo-Token: s3cr3t\r\n\r\n";
    // The length leaves out the terminating zero. The buffer holds several header lines, and
    // hiding the token must not take the Host line with it.
    drovik_log_http_trace(trace, sizeof(trace) - 1);
    std::string text = read_file(log);
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_NE(text.find("Host: 127.0.0.1"), std::string::npos);
}

}  // namespace
