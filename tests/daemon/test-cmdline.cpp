/*
 * Checks what the daemon makes of its command line: the options it reads, the defaults it fills in
 * and the code it returns. The tests call parse, which builds an argv as main would get it, and
 * then look at the DaemonOptions. Some defaults come from the environment, so tests that change it
 * put it back. Options are cleared after every parse, whatever the result.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <vector>

#include "cmdline.h"

namespace {

// The argument strings live no longer than the call, so the options need copies of their own for
// the checks that follow.
DaemonCmdline parse(std::vector<std::string> args, DaemonOptions *opts)
{
    args.insert(args.begin(), "zelvora-daemon");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The array ends in a null pointer as main's does, and the count leaves it out.
    argv.push_back(nullptr);
    return daemon_parse_cmdline((int)args.size(), argv.data(), opts);
}

}  // namespace

TEST(Cmdline, ShortAndLongOptions)
{
    DaemonOptions o;
    ASSERT_EQ(parse({"-c", "/c", "--drovdir", "/d", "-w", "/w", "--log", "-",
                     "-D", "Sync", "-g", "debug", "--drovik-debug-level", "info",
                     "--daemon", "extra"}, &o),
              DAEMON_CMDLINE_RUN);
    EXPECT_STREQ(o.config_dir, "/c");
    EXPECT_STREQ(o.drov_dir, "/d");
    EXPECT_STREQ(o.worktree_dir, "/w");
    EXPECT_STREQ(o.log_file, "-");
    EXPECT_STREQ(o.debug_str, "Sync");
    EXPECT_STREQ(o.plexor_debug_level, "debug");
    EXPECT_STREQ(o.drovik_debug_level, "info");
    // The stray word "extra" at the end does not make the command line an error.
    EXPECT_TRUE(o.daemonize);
    daemon_options_clear(&o);
}

TEST(Cmdline, DefaultsFollowConfigDir)
{
    DaemonOptions o;
    g_setenv("DROVIK_DEBUG", "Watch", TRUE);
    ASSERT_EQ(parse({"-c", "/cfg"}, &o), DAEMON_CMDLINE_RUN);
    // With -c given, the data and log folders lie below the config folder; the worktree still goes
    // to the home folder.
    EXPECT_STREQ(o.drov_dir, "/cfg/drovik-data");
    EXPECT_STREQ(o.log_file, "/cfg/logs/zelvora.log");
    EXPECT_EQ(std::string(o.worktree_dir), std::string(g_get_home_dir()) + "/zelvora");
    // Without -D the debug text comes from the environment.
    EXPECT_STREQ(o.debug_str, "Watch");
    daemon_options_clear(&o);
    g_unsetenv("DROVIK_DEBUG");
}

TEST(Cmdline, DefaultsWithoutArgumentsAreTheXdgFolders)
{
    const char *const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    std::string saved[4];
    for (int i = 0; i < 4; i++)
        saved[i] = g_getenv(names[i]) ? g_getenv(names[i]) : "";
    g_setenv("HOME", "/h", TRUE);
    g_setenv("XDG_CONFIG_HOME", "/x/conf", TRUE);
    g_setenv("XDG_DATA_HOME", "/x/data", TRUE);
    // Left unset so that the log path must fall back to HOME:
    // /h/.local/state/zelvora/logs/zelvora.log.
    g_unsetenv("XDG_STATE_HOME");
    DaemonOptions o;
    ASSERT_EQ(parse({}, &o), DAEMON_CMDLINE_RUN);
    EXPECT_STREQ(o.config_dir, "/x/conf/zelvora");
    EXPECT_STREQ(o.drov_dir, "/x/data/zelvora");
    EXPECT_STREQ(o.worktree_dir, "/h/zelvora");
    EXPECT_STREQ(o.log_file, "/h/.local/state/zelvora/logs/zelvora.log");
    daemon_options_clear(&o);
    // The process is shared with other tests, so the changed variables must not outlive this one.
    for (int i = 0; i < 4; i++)
        g_setenv(names[i], saved[i].c_str(), TRUE);
}

TEST(Cmdline, HelpVersionAndBadOptions)
{
    // The last row shows that a valid --version does not end the parsing: the bad option after it
    // still decides the result.
    struct Case { std::vector<std::string> args; DaemonCmdline result; };
    const Case cases[] = {
        {{"-v"}, DAEMON_CMDLINE_EXIT_OK},
        {{"--version"}, DAEMON_CMDLINE_EXIT_OK},
        {{"-h"}, DAEMON_CMDLINE_EXIT_OK},
        {{"--help"}, DAEMON_CMDLINE_EXIT_OK},
        {{"-x"}, DAEMON_CMDLINE_USAGE_ERROR},
        {{"--no-such"}, DAEMON_CMDLINE_USAGE_ERROR},
        {{"--version=2"}, DAEMON_CMDLINE_USAGE_ERROR},
        {{"-c"}, DAEMON_CMDLINE_USAGE_ERROR},  // missing argument
        {{"--version", "--bogus"}, DAEMON_CMDLINE_USAGE_ERROR},
    };
    for (const Case &c : cases) {
        DaemonOptions o;
        EXPECT_EQ(parse(c.args, &o), c.result) << c.args[0];
        // This runs after early exits and errors too, so the parser must leave the options fit to
        // clear in every case.
        daemon_options_clear(&o);
    }
}
