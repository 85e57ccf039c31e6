// The real zelvora-daemon serving the repository manager's RPC functions
// for a library seeded in its data folder.
#include "repo-fixture.h"

#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "repo-db.h"
#include "drovrpc/drovrpc.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "platform/rpc-path.h"
#include "tests/support/build-paths.h"

namespace {

const char *kId = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
// 36 characters that are no UUID and would climb out of a folder.
const char *kHostile = "../../../../../../../../../../tmp/xy";
// Ten "../" make 30 characters and "tmp/xy" 6 more, so 36 and the ending NUL give 37. The string
// therefore has a UUID's length, and a check of the length alone would let it through.
static_assert(sizeof("../../../../../../../../../../tmp/xy") == 37);

// Each test gets its own daemon process on a freshly seeded library. SetUp writes the data in this
// process, lets go of it, then starts the daemon; the tests see the library through the two RPC
// clients alone.
struct RpcTest : RepoFixture {
    // Stays -1 until the fork. TearDown signals only a pid above 0, since kill() with -1 would
    // reach every process the user may signal.
    pid_t pid = -1;
    DrovrpcClient *client = nullptr;
    DrovrpcClient *threaded = nullptr;
    std::string head;

    void SetUp() override
    {
        // Set before the fork, so the daemon inherits the same runtime folder as this process.
        g_setenv("ZELVORA_RUNTIME_DIR", dir.sub("runtime").c_str(), TRUE);
        g_mkdir_with_parents((config + "/logs").c_str(), 0700);
        RepoFixture::SetUp();
        write_tree_file(dir.sub("src/a.txt"), "alpha");
        write_tree_file(dir.sub("src/d/b.txt"), "bravo");
        // The first commit has an all-zero root and no parent; the second holds the tree of src
        // and has the first as parent. That is why the diff test expects both files as added.
        std::string first = make_commit(kId, std::string(40, '0'), "", "Docs");
        head = make_commit(kId, index_tree(kId, "src"), first, "Docs");
        DrovRepo *repo = add_repo(kId, head, wt_parent + "/Docs");
        set_head(repo, head);
        // The seeding session is closed and released before the fork, so that the daemon alone
        // works on the data folder. The cleared pointers keep later code from using the released
        // session.
        drovik_session_close(s);
        g_object_unref(s);
        s = nullptr;
        drovik = nullptr;

        const char *daemon = zelvora_test_daemon_binary();
        pid = fork();
        if (pid == 0) {
            execl(daemon, daemon, "-c", config.c_str(), "-d",
                  data.c_str(), "-w", wt_parent.c_str(), (char *)NULL);
            // Reached only when execl fails. _exit ends the child at once; returning would leave a
            // second copy of the test program running the same tests.
            _exit(127);
        }
        // Both connections are tried before either is asserted. gtest runs TearDown even after a
        // fatal failure here, so a client that did connect is freed and the daemon is still
        // stopped.
        client = connect("drovik-rpcserver");
        threaded = connect("drovik-threaded-rpcserver");
        ASSERT_NE(client, nullptr);
        ASSERT_NE(threaded, nullptr);
    }

    void TearDown() override
    {
        if (client) {
            GError *error = NULL;
            drovik_rpc::shutdown.call(client, &error);
            g_clear_error(&error);
        }
        for (DrovrpcClient *c : {client, threaded})
            if (c)
                drovrpc_free_client_with_pipe_transport(c);
        if (pid > 0) {
            int status;
            // waitpid gives 0 while the daemon runs, so this polls for up to 500 times 10 ms, 5
            // seconds, for an orderly exit after the shutdown call.
            for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++)
                g_usleep(10000);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        RepoFixture::TearDown();
    }

    static DrovrpcClient *connect(const char *service)
    {
        char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
        DrovrpcClient *c = NULL;
        // The daemon needs time before it listens, so failed attempts are repeated, each with a
        // new pipe client: 1500 times 20 ms, about 30 seconds, then NULL.
        for (int i = 0; i < 1500 && !c; i++) {
            DrovrpcNamedPipeClient *pc = drovrpc_create_named_pipe_client(path);
            if (drovrpc_named_pipe_client_connect(pc) == 0) {
                c = drovrpc_client_with_named_pipe_transport(pc, service);
            } else {
                drovrpc_free_named_pipe_client(pc);
                g_usleep(20000);
            }
        }
        g_free(path);
        return c;
    }

    int count_repos()
    {
        GError *error = NULL;
        GList *list = drovik_rpc::get_repo_list.call(client, &error, -1, -1);
        // EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
        // function that returns int.
        EXPECT_EQ(error, nullptr);
        int n = g_list_length(list);
        g_list_free_full(list, g_object_unref);
        return n;
    }

    std::string property(const char *key)
    {
        GError *error = NULL;
        g_autofree char *v = drovik_rpc::get_repo_property.call(client, &error, kId, key);
        g_clear_error(&error);
        return v ? v : "<none>";
    }
};

// Takes the address of the caller's error so that clearing it also resets the caller's pointer to
// NULL. The next call then starts clean, and a failure that sets no error cannot pass on the
// previous one.
void expect_error(GError **error, int code, const char *message)
{
    ASSERT_NE(*error, nullptr) << message;
    EXPECT_EQ((*error)->code, code);
    EXPECT_STREQ((*error)->message, message);
    g_clear_error(error);
}

TEST_F(RpcTest, ServesLibrariesPropertiesAndDiffs)
{
    GError *error = NULL;
    GList *list = drovik_rpc::get_repo_list.call(client, &error, -1, -1);
    ASSERT_EQ(g_list_length(list), 1u);
    DrovikRepo *rec = (DrovikRepo *)list->data;
    g_autofree char *head_id = NULL, *worktree = NULL;
    g_object_get(rec, "head-cmmt-id", &head_id, "worktree", &worktree, NULL);
    EXPECT_STREQ(rec->name, "Docs");
    EXPECT_EQ(std::string(head_id), head);
    EXPECT_EQ(std::string(worktree), wt_parent + "/Docs");
    g_list_free_full(list, g_object_unref);

    DrovikRepo *one = drovik_rpc::get_repo.call(client, &error, kId);
    ASSERT_NE(one, nullptr);
    g_object_unref(one);
    // A well-formed id that no library has is no error for get_repo, just NULL; the property
    // getter below answers the same id with error 501.
    EXPECT_EQ(drovik_rpc::get_repo.call(client, &error, "00000000-0000-4000-8000-000000000000"),
              nullptr);
    EXPECT_EQ(error, nullptr);

    EXPECT_EQ(drovik_rpc::set_repo_property.call(client, &error, kId, "color", "blue"), 0);
    EXPECT_EQ(property("color"), "blue");
    // The token is kept as the property "token", so the general getter reads it back.
    EXPECT_EQ(drovik_rpc::set_repo_token.call(client, &error, kId, "tok"), 0);
    EXPECT_EQ(property("token"), "tok");
    drovik_rpc::get_repo_property.call(client, &error, "00000000-0000-4000-8000-000000000000",
                                       "color");
    expect_error(&error, 501, "Can't find Repo 00000000-0000-4000-8000-000000000000");
    drovik_rpc::set_repo_property.call(client, &error, kId, "", "x");
    expect_error(&error, 503, "Arguments should not be empty");

    // Written with a trailing slash and read without one: both spellings must name the same
    // server.
    EXPECT_EQ(drovik_rpc::set_server_property.call(client, &error, "https://s.example/", "is_pro",
                                                   "true"), 0);
    g_autofree char *pro =
        drovik_rpc::get_server_property.call(client, &error, "https://s.example", "is_pro");
    EXPECT_STREQ(pro, "true");
    drovik_rpc::get_server_property.call(client, &error, (const char *)NULL, "is_pro");
    expect_error(&error, 503, "Argument should not be null");

    GList *errors = drovik_rpc::get_file_sync_errors.call(client, &error, 0, 10);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(error, nullptr);

    GList *diff = drovik_rpc::diff.call(threaded, &error, kId, "", head.c_str(), 0);
    ASSERT_EQ(error, nullptr);
    // A set, so the order of the diff entries does not matter. The folder d gets no entry of its
    // own.
    std::set<std::string> seen;
    for (GList *l = diff; l; l = l->next) {
        g_autofree char *status = NULL, *name = NULL;
        g_object_get(l->data, "status", &status, "name", &name, NULL);
        seen.insert(std::string(status) + " " + name);
    }
    g_list_free_full(diff, g_object_unref);
    EXPECT_EQ(seen, (std::set<std::string>{"add a.txt", "add d/b.txt"}));
    drovik_rpc::diff.call(threaded, &error, kId, "xyz", head.c_str(), 0);
    expect_error(&error, 503, "Invalid commit id");

    // Removal waits for the start job; then the library is gone.
    int ret = -1;
    // A refused removal returns non-zero without an error and is tried again for up to 500 times
    // 20 ms, 10 seconds; a real error ends the test at once.
    for (int i = 0; i < 500 && ret != 0; i++) {
        ret = drovik_rpc::destroy_repo.call(client, &error, kId);
        ASSERT_EQ(error, nullptr);
        if (ret != 0)
            g_usleep(20000);
    }
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(count_repos(), 0);
}

TEST_F(RpcTest, EveryFunctionRefusesAnIdThatIsNoUuid)
{
    ASSERT_EQ(strlen(kHostile), 36u);
    GError *error = NULL;
    EXPECT_EQ(drovik_rpc::set_repo_token.call(client, &error, kHostile, "t"), -1);
    expect_error(&error, 503, "Invalid repo id");
    EXPECT_EQ(drovik_rpc::set_repo_property.call(client, &error, kHostile, "k", "v"), -1);
    expect_error(&error, 503, "Invalid repo id");
    EXPECT_EQ(drovik_rpc::get_repo_property.call(client, &error, kHostile, "k"), nullptr);
    expect_error(&error, 503, "Invalid repo id");
    EXPECT_EQ(drovik_rpc::get_repo.call(client, &error, kHostile), nullptr);
    expect_error(&error, 503, "Invalid repo id");
    EXPECT_EQ(drovik_rpc::destroy_repo.call(client, &error, kHostile), -1);
    expect_error(&error, 503, "Invalid repo id");
    EXPECT_EQ(drovik_rpc::diff.call(threaded, &error, kHostile, "", head.c_str(), 0), nullptr);
    expect_error(&error, 503, "Invalid repo id");

    // Nothing changed.
    EXPECT_EQ(count_repos(), 1);
    EXPECT_EQ(property("k"), "<none>");
    // ".." at the root stays at the root, so with enough of them the hostile id ends at /tmp/xy
    // from any folder up to ten levels deep.
    EXPECT_FALSE(g_file_test("/tmp/xy", G_FILE_TEST_EXISTS));
}

}  // namespace
