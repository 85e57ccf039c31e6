// The real zelvora-daemon started as the GUI client starts it, driven over
// its socket.
#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <string>
#include <vector>

#include "drovrpc/drovrpc.h"
#include "lib/repo.h"
#include "sync-error.h"
#include "platform/rpc-path.h"
#include "tests/support/build-paths.h"
#include "tests/support/sanitizer-build.h"
#include "tmp-dir.h"
#include "zelvora-version.h"

namespace {

// Runs the daemon binary as a child process with its folders below a temporary one, and talks to
// it through an RPC client. The usual order is start_daemon, connect, some calls, freeing the
// client, then a shutdown call or a signal, and last wait_exit, which also reaps the child. Log
// files are read after the exit, when nothing more can be added to them.
struct DaemonFixture : ::testing::Test {
    TmpDir dir;
    std::string config = dir.sub("config");
    std::string data = dir.sub("data");
    std::string worktree = dir.sub("worktree");

    void SetUp() override
    {
        // The socket lands in this test's own runtime folder.
        g_setenv("ZELVORA_RUNTIME_DIR", dir.sub("runtime").c_str(), TRUE);
        // Creates the config folder and its logs folder in one call, open to the owner only.
        g_mkdir_with_parents((config + "/logs").c_str(), 0700);
    }

    // Standard output into out_file, and standard error into err_file, or
    // into out_file too when err_file is empty.
    pid_t spawn(std::vector<std::string> args, const std::string &out_file = "",
                const std::string &err_file = "")
    {
        // The child branch does not return to the test: either execv replaces the process or _exit
        // ends it. The parent gets the pid, or -1 if the fork failed.
        pid_t pid = fork();
        if (pid == 0) {
            if (!out_file.empty()) {
                FILE *f = freopen(out_file.c_str(), "w", stdout);
                (void)f;
                // Both streams now share one open file and one offset, so their output does not
                // overwrite each other. This must come before the err_file step, which would
                // otherwise be undone.
                dup2(fileno(stdout), 2);
            }
            if (!err_file.empty()) {
                FILE *f = freopen(err_file.c_str(), "w", stderr);
                (void)f;
            }
            // The pointers lead into args, which is this call's own copy and stays alive until
            // execv has taken it. The list must end with a null pointer.
            std::vector<char *> argv{(char *)zelvora_test_daemon_binary()};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the test runner's exit handlers and
            // buffered output, which the child inherited and must not run or flush a second time.
            // The waiting test sees status 127.
            _exit(127);
        }
        return pid;
    }

    pid_t start_daemon()
    {
        // The folders are the same on each call, so a second start within a test finds the data
        // the first one left.
        return spawn({"-c", config, "-d", data, "-w", worktree});
    }

    // Exit status, or -1 when the process did not end within max_ms.
    static int wait_exit(pid_t pid, int max_ms)
    {
        // The product is computed as an int, so max_ms must stay at or below 2147483. A bound of
        // 20000 gives 20000000 microseconds.
        gint64 end = g_get_monotonic_time() + max_ms * 1000;
        int status = 0;
        while (g_get_monotonic_time() < end) {
            // With WNOHANG, waitpid gives 0 while the child still runs. A death by signal is
            // reported as 128 plus its number, so an abort (6) gives 134 and cannot pass for a
            // normal exit with 0 or 1.
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            g_usleep(10000);
        }
        // The child is killed and then reaped with a blocking wait, so it cannot linger and hold
        // the folders or the socket. The result is -1 whatever status that wait gave.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    // Polls as the GUI client does until the daemon answers.
    static DrovrpcClient *connect(int max_ms = 30000)
    {
        char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
        gint64 end = g_get_monotonic_time() + max_ms * 1000;
        DrovrpcClient *client = NULL;
        // An attempt fails while the socket is not there yet, so it is repeated every 20 ms with a
        // new pipe client, the failed one being freed first. On success the pipe client passes to
        // the RPC client, which the tests free together with its transport. The result is null
        // when time runs out.
        while (!client && g_get_monotonic_time() < end) {
            DrovrpcNamedPipeClient *pc = drovrpc_create_named_pipe_client(path);
            if (drovrpc_named_pipe_client_connect(pc) == 0) {
                client = drovrpc_client_with_named_pipe_transport(pc, "drovik-rpcserver");
            } else {
                drovrpc_free_named_pipe_client(pc);
                g_usleep(20000);
            }
        }
        g_free(path);
        return client;
    }

    static std::string get_config(DrovrpcClient *c, const char *key, GError **error)
    {
        char *v = drovrpc_client_call__string(c, "drovik_get_config", error, 1, "string", key);
        std::string r = v ? v : "<none>";
        g_free(v);
        return r;
    }
};

TEST_F(DaemonFixture, AnswersTheClientAndShutsDownCleanly)
{
    pid_t pid = start_daemon();
    DrovrpcClient *c = connect();
    ASSERT_NE(c, nullptr);
    GError *error = NULL;

    // The GUI client's readiness probe: an absent key is no result, no error.
    EXPECT_EQ(get_config(c, "use_proxy", &error), "<none>");
    EXPECT_EQ(error, nullptr);

    // Mixes both kinds of quote with the end of an SQL statement. It must come back unchanged,
    // which fails if the value is pasted into a query or cut at a quote.
    const std::string quoted = "say \"it's\" ok'); --";
    const std::string big(10 * 1024, 'z');
    for (const std::string *v : {&quoted, &big}) {
        EXPECT_EQ(drovrpc_client_call__int(c, "drovik_set_config", &error, 2, "string",
                                           "some_key", "string", v->c_str()), 0);
        EXPECT_EQ(get_config(c, "some_key", &error), *v);
    }
    EXPECT_EQ(drovrpc_client_call__int(c, "drovik_set_config_int", &error, 2, "string",
                                       "proxy_port", "int", 3128), 0);
    EXPECT_EQ(drovrpc_client_call__int(c, "drovik_get_config_int", &error, 1, "string",
                                       "proxy_port"), 3128);
    // A negative limit is accepted but stored as zero, so -5 reads back as "0".
    EXPECT_EQ(drovrpc_client_call__int(c, "drovik_set_upload_rate_limit", &error, 1,
                                       "int", -5), 0);
    EXPECT_EQ(get_config(c, "upload_limit", &error), "0");
    EXPECT_EQ(get_config(c, "wktree", &error), worktree);
    // The calls since the probe share one error variable, so this check covers them together. The
    // message is evaluated only when the check fails, so error is not null there.
    ASSERT_EQ(error, nullptr) << error->message;

    // The integer getter has no value to stand for an absent key, so unlike the string getter it
    // reports an error.
    drovrpc_client_call__int(c, "drovik_get_config_int", &error, 1, "string", "nope");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 500);
    EXPECT_STREQ(error->message, "Config not exists");
    g_clear_error(&error);

    // Arguments that do not fit a function are refused before it runs:
    // nothing is stored from a half or mistyped call.
    auto refused = [&error](int ret) {
        // The call in the argument runs before this body, so error already holds its outcome.
        // Clearing it here lets the next call start with a null error, as GLib requires.
        bool ok = ret == -1 && error && error->code == 400;
        g_clear_error(&error);
        return ok;
    };
    EXPECT_TRUE(refused(drovrpc_client_call__int(c, "drovik_set_config", &error, 1, "string",
                                                 "half")));
    EXPECT_TRUE(refused(drovrpc_client_call__int(c, "drovik_set_config_int", &error, 2, "string",
                                                 "typed", "string", "5")));
    EXPECT_EQ(get_config(c, "half", &error), "<none>");
    EXPECT_EQ(get_config(c, "typed", &error), "<none>");
    // An integer where a string belongs is refused as well. The message counts arguments from 1.
    EXPECT_EQ(drovrpc_client_call__string(c, "drovik_get_config", &error, 1, "int", 3), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "Argument 1 of drovik_get_config must be a string or null");
    g_clear_error(&error);

    // The first number past the errors the daemon knows.
    char *text = drovrpc_client_call__string(c, "drovik_sync_error_id_to_str", &error, 1,
                                             "int", N_SYNC_ERROR_ID);
    EXPECT_STREQ(text, "Unknown error");
    g_free(text);

    // An empty queue gives null without an error, which a polling client must not take for a
    // failure.
    json_t *msg = drovrpc_client_call__json(c, "drovik_get_sync_notification", &error, 0);
    EXPECT_EQ(msg, nullptr);
    EXPECT_EQ(error, nullptr);

    // Taken before the request, so the bound covers the call as well as the exit. The call's own
    // error is dropped, since the daemon may be gone before its answer arrives.
    gint64 asked = g_get_monotonic_time();
    drovrpc_client_call__int(c, "drovik_shutdown", &error, 0);
    g_clear_error(&error);
    drovrpc_free_client_with_pipe_transport(c);
    const int bound = time_bound_msec(2000);
    EXPECT_EQ(wait_exit(pid, bound), 0);
    EXPECT_LT(g_get_monotonic_time() - asked, bound * (gint64)1000);
    std::string log = read_file(config + "/logs/zelvora.log");
    EXPECT_NE(log.find("Got an exit command"), std::string::npos);
    EXPECT_EQ(log.find(big), std::string::npos);  // values are not logged
}

TEST_F(DaemonFixture, SignalsStopItAndValuesSurviveARestart)
{
    for (int sig : {SIGTERM, SIGINT}) {
        pid_t pid = start_daemon();
        DrovrpcClient *c = connect();
        ASSERT_NE(c, nullptr);
        GError *error = NULL;
        // The second round starts on the first round's data, so it must find the value that was
        // stored before SIGTERM.
        std::string expected = sig == SIGTERM ? "<none>" : "kept";
        EXPECT_EQ(get_config(c, "persist", &error), expected);
        drovrpc_client_call__int(c, "drovik_set_config", &error, 2, "string", "persist",
                                 "string", "kept");
        drovrpc_free_client_with_pipe_transport(c);
        // Remembers where the log ends before the signal. The checks below then see just what the
        // shutdown wrote, and a "stopped" line from the first round cannot satisfy the second.
        const size_t logged = read_file(config + "/logs/zelvora.log").size();
        kill(pid, sig);
        EXPECT_EQ(wait_exit(pid, 10000), 0) << sig;
        // Its own shutdown ran to the end, and says so in one line.
        const std::string log = read_file(config + "/logs/zelvora.log").substr(logged);
        EXPECT_NE(log.find("Got signal " + std::to_string(sig)), std::string::npos) << log;
        EXPECT_NE(log.find("zelvora daemon stopped.\n"), std::string::npos) << log;
    }
}

TEST_F(DaemonFixture, SecondDaemonOnSameDataRefusesToStart)
{
    pid_t first = start_daemon();
    // Waiting for an answer makes sure the first daemon is up and holds the data folder before the
    // second one starts. Without it, either of the two could win.
    DrovrpcClient *c = connect();
    ASSERT_NE(c, nullptr);
    std::string out = dir.sub("second.out");
    // No err_file is given, so the message is found whichever stream it went to.
    pid_t second = spawn({"-c", config, "-d", data, "-w", worktree}, out);
    EXPECT_EQ(wait_exit(second, 20000), 1);
    EXPECT_NE(read_file(out).find("already running"), std::string::npos) << read_file(out);
    // The first one is unharmed.
    GError *error = NULL;
    // Uses the connection opened before the second start, which shows that the refused daemon did
    // not take over the socket or disturb the running one.
    EXPECT_EQ(get_config(c, "use_proxy", &error), "<none>");
    EXPECT_EQ(error, nullptr);
    drovrpc_free_client_with_pipe_transport(c);
    kill(first, SIGTERM);
    EXPECT_EQ(wait_exit(first, 10000), 0);
}

TEST_F(DaemonFixture, BadStartsExitWithAMessage)
{
    // A folder cannot be made below a regular file, whatever the user's rights, so this also fails
    // for root. Each case puts the blocked path in one of the three folder options and leaves the
    // other two usable.
    write_file(dir.sub("plain-file"), "x");
    const std::string blocked = dir.sub("plain-file") + "/sub";
    struct Case { std::vector<std::string> args; const char *message; };
    const Case cases[] = {
        {{"-c", blocked, "-d", data, "-w", worktree}, "Failed to init log."},
        {{"-c", config, "-d", blocked, "-w", worktree}, "Failed to create zelvora session."},
        {{"-c", config, "-d", data, "-w", blocked}, "unable to create"},
    };
    for (const Case &c : cases) {
        // The same file serves each case, as spawn opens it with "w" and so empties it first.
        std::string out = dir.sub("bad.out");
        pid_t pid = spawn(c.args, out);
        EXPECT_EQ(wait_exit(pid, 20000), 1) << c.message;
        EXPECT_NE(read_file(out).find(c.message), std::string::npos) << read_file(out);
    }
}

// What a user sees for each command line: the stream, the exit status, and
// nothing started (no log, no socket) whatever the line was.
TEST_F(DaemonFixture, CommandLineAnswers)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *out;  // how standard output starts ("" for none at all)
        const char *err;  // in standard error ("" for none at all)
    };
    // The default folders a daemon that did start would make.
    const std::string home = dir.sub("home");
    g_setenv("HOME", home.c_str(), TRUE);
    // A bad short option is named by its letter alone, a long one with its dashes. "--version=1"
    // fails because that option takes no value.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ", ""},
        {{"-h", "-w", worktree}, 0, "Usage: ", ""},
        {{"--version"}, 0, "zelvora-daemon " ZELVORA_VERSION "\n", ""},
        {{"-v"}, 0, "zelvora-daemon " ZELVORA_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "'--bogus'"},
        {{"-x", "-w", worktree}, 2, "", "'x'"},
        {{"--config-file"}, 2, "", "'--config-file'"},
        {{"--version=1"}, 2, "", "'--version'"},
        // A bad option anywhere wins over help and version.
        {{"--help", "--bogus"}, 2, "", "'--bogus'"},
        {{"--bogus", "--version"}, 2, "", "'--bogus'"},
    };
    const std::string out = dir.sub("cmdline.out"), err = dir.sub("cmdline.err");
    for (const Case &c : cases) {
        const std::string line = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(wait_exit(spawn(c.args, out, err), 20000), c.status) << line;
        const std::string said = read_file(out), complained = read_file(err);
        // rfind with position 0 can only match at the very start, so this tests a prefix: "Usage:
        // " further down the text would not count.
        if (*c.out)
            EXPECT_EQ(said.rfind(c.out, 0), 0u) << line << said;
        else
            EXPECT_EQ(said, "") << line;
        if (*c.err) {
            EXPECT_NE(complained.find(c.err), std::string::npos) << line << complained;
            EXPECT_NE(complained.find(" --help' for more information"), std::string::npos) << complained;
        } else {
            EXPECT_EQ(complained, "") << line;
        }
        // Checked after the process has ended, so a folder made late would still be noticed.
        EXPECT_FALSE(g_file_test(home.c_str(), G_FILE_TEST_EXISTS)) << line;
        EXPECT_FALSE(g_file_test(worktree.c_str(), G_FILE_TEST_EXISTS)) << line;
    }
}

// Every option is in the help, with its short and its long form.
TEST_F(DaemonFixture, HelpListsEveryOption)
{
    const std::string out = dir.sub("help.out");
    // Standard error goes to a file of its own, so the text searched below comes from standard
    // output alone.
    ASSERT_EQ(wait_exit(spawn({"--help"}, out, dir.sub("help.err")), 20000), 0);
    const std::string help = read_file(out);
    // Entries are matched as exact text, value name included, so changing an option's help text
    // means changing it here. A new option is not noticed until it is added to this list.
    const char *const options[] = {"-c, --config-file=DIR", "-d, --drovdir=DIR", "-w, --worktree=DIR",
                                   "-l, --log=FILE", "-D, --debug=FLAGS", "-g, --plexor-debug-level=LEVEL",
                                   "-G, --drovik-debug-level=LEVEL", "-b, --daemon", "-h, --help",
                                   "-v, --version"};
    for (const char *option : options)
        EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
}

TEST_F(DaemonFixture, GeneratesKeyMaterialForNewEncryptedLibraries)
{
    pid_t pid = start_daemon();
    DrovrpcClient *c = connect();
    ASSERT_NE(c, nullptr);
    struct Case { int version; const char *algo; bool magic, pwd_hash, salt; };
    // Without an algorithm the password check value is in magic; with one it is in pwd-hash, and
    // magic stays empty. The flags hold that expected split.
    const Case cases[] = {
        {2, NULL, true, false, false},
        {4, "pbkdf2_sha256", false, true, true},
    };
    for (const Case &k : cases) {
        GError *error = NULL;
        GObject *info = drovrpc_client_call__object(
            c, "drovik_generate_magic_and_random_key", DROVIK_TYPE_ENCRYPTION_INFO, &error, 5,
            "int", k.version, "string", "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", "string",
            "secret", "string", k.algo, "string", k.algo ? "1000" : NULL);
        ASSERT_NE(info, nullptr) << (error ? error->message : "");
        char *magic, *pwd_hash, *random_key, *salt;
        // g_object_get hands out copies of string properties, which are freed below. g_free
        // accepts the null ones.
        g_object_get(info, "magic", &magic, "pwd-hash", &pwd_hash, "random-key", &random_key,
                     "salt", &salt, NULL);
        // Null is measured as an empty string, so an unset property and an empty one both count as
        // length 0.
        EXPECT_EQ(strlen(magic ? magic : ""), k.magic ? 64u : 0u);
        EXPECT_EQ(strlen(pwd_hash ? pwd_hash : ""), k.pwd_hash ? 64u : 0u);
        EXPECT_EQ(strlen(random_key ? random_key : ""), 96u);
        EXPECT_EQ(strlen(salt ? salt : ""), k.salt ? 64u : 0u);
        g_free(magic), g_free(pwd_hash), g_free(random_key), g_free(salt);
        g_object_unref(info);
    }
    // Refused before anything is computed: a bad id, an unknown version,
    // parameters the hash cannot be computed with.
    struct Bad { int version; const char *repo_id, *algo, *params, *message; };
    // The first id has the right length but ends in z, which is no hex digit. Version 4 was
    // accepted above with another algorithm, so the last row fails on its hash parameters and not
    // on its version.
    const Bad bad_cases[] = {
        {2, "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9z", NULL, NULL, "Invalid repo id"},
        {0, "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", NULL, NULL, "Unsupported encryption version"},
        {5, "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", NULL, NULL, "Unsupported encryption version"},
        {4, "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", "argon2id", "1,1,1",
         "Invalid password hash parameters"},
    };
    for (const Bad &b : bad_cases) {
        GError *error = NULL;
        GObject *bad = drovrpc_client_call__object(
            c, "drovik_generate_magic_and_random_key", DROVIK_TYPE_ENCRYPTION_INFO, &error, 5,
            "int", b.version, "string", b.repo_id, "string", "pw", "string", b.algo, "string",
            b.params);
        EXPECT_EQ(bad, nullptr);
        ASSERT_NE(error, nullptr) << b.message;
        // One code covers these refusals, so the message is what tells them apart.
        EXPECT_EQ(error->code, 503);
        EXPECT_STREQ(error->message, b.message);
        g_clear_error(&error);
    }
    drovrpc_free_client_with_pipe_transport(c);
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid, 10000), 0);
}

// Run by hand without arguments it uses the applet's default folders, the
// XDG ones, and makes the logs folder of a first start itself.
TEST_F(DaemonFixture, WithoutArgumentsUsesTheXdgFolders)
{
    const std::string home = dir.sub("home");
    const char *const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    std::string saved[4];
    // An unset variable is saved as an empty string and later put back as empty, which the XDG
    // rules treat like unset.
    for (int i = 0; i < 4; i++)
        saved[i] = g_getenv(names[i]) ? g_getenv(names[i]) : "";
    g_setenv("HOME", home.c_str(), TRUE);
    // The XDG rules call for absolute paths, so a relative one counts as not set.
    g_setenv("XDG_CONFIG_HOME", "relative/config", TRUE);  // ignored
    g_setenv("XDG_DATA_HOME", dir.sub("xdg-data").c_str(), TRUE);
    // Unset on purpose, so the logs must land in the default place below HOME, checked further
    // down.
    g_unsetenv("XDG_STATE_HOME");
    // The child gets its copy of the environment at the fork, so the runner's variables can be put
    // back right away without affecting the daemon. The runtime folder from SetUp stays set, which
    // lets connect find the socket.
    pid_t pid = spawn({});
    for (int i = 0; i < 4; i++)
        g_setenv(names[i], saved[i].c_str(), TRUE);

    DrovrpcClient *c = connect();
    ASSERT_NE(c, nullptr);
    GError *error = NULL;
    EXPECT_EQ(get_config(c, "wktree", &error), home + "/zelvora");
    drovrpc_client_call__int(c, "drovik_shutdown", &error, 0);
    g_clear_error(&error);
    drovrpc_free_client_with_pipe_transport(c);
    EXPECT_EQ(wait_exit(pid, 10000), 0);

    EXPECT_TRUE(g_file_test((dir.sub("xdg-data") + "/zelvora/repo.db").c_str(), G_FILE_TEST_IS_REGULAR));
    const std::string logs = home + "/.local/state/zelvora/logs";
    EXPECT_NE(read_file(logs + "/zelvora.log").find("Got an exit command"), std::string::npos);
    EXPECT_TRUE(g_file_test((logs + "/events.log").c_str(), G_FILE_TEST_IS_REGULAR));
    // A default path written with "~" must be expanded. Taken literally, it could leave a folder
    // of that name in the home folder.
    EXPECT_FALSE(g_file_test((home + "/~").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
