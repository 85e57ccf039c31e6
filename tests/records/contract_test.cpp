// The typed contract of the daemon's functions: calls and handlers that do
// not fit a declaration do not compile, and a declared call reaches the
// handler served for the same declaration with every argument in place.
#include "drovrpc/drovrpc.h"
#include "lib/rpc-contract.h"
#include "tests/drovrpc/server-process.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace rpc = drovik_rpc;

namespace {

// True when call accepts arguments of exactly these types. A misfit makes the concept false
// instead of breaking the build, which is what lets the checks below assert that something must
// not compile.
template <const auto &F, typename... T>
concept Callable = requires(DrovrpcClient *c, GError **e, T... args) { F.call(c, e, args...); };

// The same test for the serving side: whether a handler of type H may be served for the
// declaration F.
template <const auto &F, typename H>
concept Servable = requires(H handler) { drovrpc_serve(F, handler); };

// Calls: the declared types, in order, and nothing else.
static_assert(Callable<rpc::get_config, const char *>);
// Adding const to a pointer is harmless, so a plain char * is accepted.
static_assert(Callable<rpc::get_config, char *>);
// A literal nullptr is allowed, as string arguments may be null.
static_assert(Callable<rpc::get_config, std::nullptr_t>);
static_assert(!Callable<rpc::get_config, int>);
static_assert(!Callable<rpc::get_config>);
static_assert(!Callable<rpc::get_config, const char *, const char *>);
static_assert(Callable<rpc::set_config_int, const char *, int>);
static_assert(!Callable<rpc::set_config_int, int, const char *>);
// In plain C++ bool, gint64 and double would all convert to int silently. The contract refuses
// them, so a value can be neither cut short nor passed in the wrong place unnoticed.
static_assert(!Callable<rpc::set_config_int, const char *, bool>);
static_assert(!Callable<rpc::set_config_int, const char *, gint64>);
static_assert(!Callable<rpc::set_config_int, const char *, double>);
static_assert(Callable<rpc::get_upload_rate>);
static_assert(!Callable<rpc::get_upload_rate, int>);

// Results: the declared record class, a list, JSON.
template <const auto &F> using CallResult = decltype(F.call(nullptr, nullptr));
// decltype does not evaluate its operand, so the null client is never used; only the result type
// counts.
static_assert(std::is_same_v<decltype(rpc::get_repo.call(nullptr, nullptr, "")), DrovikRepo *>);
static_assert(std::is_same_v<CallResult<rpc::get_clone_tasks>, GList *>);
static_assert(std::is_same_v<CallResult<rpc::get_sync_notification>, json_t *>);

// Handlers: exactly the declared signature with the error out-parameter.
static_assert(Servable<rpc::get_config, char *(*)(const char *, GError **)>);
static_assert(!Servable<rpc::get_config, int (*)(const char *, GError **)>);
static_assert(!Servable<rpc::get_config, char *(*)(int, GError **)>);
static_assert(!Servable<rpc::get_config, char *(*)(const char *)>);
static_assert(Servable<rpc::get_repo, DrovikRepo *(*)(const char *, GError **)>);
static_assert(!Servable<rpc::get_repo, DrovikTask *(*)(const char *, GError **)>);
// Even the base class is refused: the handler must return the declared record type itself.
static_assert(!Servable<rpc::get_repo, GObject *(*)(const char *, GError **)>);

// Filled by the handler and read by the test. This works because the server runs in the same
// process, and the test reads it only after the call has returned.
std::string joined;

char *serve_clone(const char *repo_id, int repo_version, const char *repo_name,
                  const char *worktree, const char *token, const char *passwd, const char *magic,
                  const char *email, const char *random_key, int enc_version,
                  const char *more_info, GError **)
{
    // Only passwd may be null here; building a std::string from any other null argument would be
    // undefined. The separators keep neighbouring values apart in the comparison.
    joined = std::string(repo_id) + "|" + std::to_string(repo_version) + "|" + repo_name + "|" +
             worktree + "|" + token + "|" + (passwd ? passwd : "<null>") + "|" + magic + "|" +
             email + "|" + random_key + "|" + std::to_string(enc_version) + "|" + more_info;
    return g_strdup(repo_id);
}

// Puts its arguments into the one entry it returns, so the caller can see where each one arrived:
// fold picks the status, old_id becomes the name and new_id the new name.
GList *serve_diff(const char *, const char *old_id, const char *new_id, int fold, GError **)
{
    DrovikDiffEntry *entry = drovik_diff_entry_new();
    drovik_diff_entry_set_status(entry, fold ? "deldir" : "del");
    drovik_diff_entry_set_name(entry, old_id);
    drovik_diff_entry_set_new_name(entry, new_id);
    return g_list_append(NULL, entry);
}

// When the connect fails the pipe is freed here and NULL returned. Otherwise the pipe belongs to
// the client and is freed along with it.
DrovrpcClient *connect_to(const std::string &path, const char *service)
{
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path.c_str());
    if (drovrpc_named_pipe_client_connect(pipe) < 0) {
        drovrpc_free_named_pipe_client(pipe);
        return NULL;
    }
    return drovrpc_client_with_named_pipe_transport(pipe, service);
}

TEST(Contract, DeclaredCallsReachTheHandlersServedForThem)
{
    drovrpc_server_init(NULL);
    drovrpc_create_service(DROVIK_RPC_SERVICE);
    drovrpc_create_service(DROVIK_THREADED_RPC_SERVICE);
    // No service is named: it comes from the declaration, so both services have to exist by now.
    ASSERT_EQ(drovrpc_serve(rpc::clone, serve_clone), 0);
    ASSERT_EQ(drovrpc_serve(rpc::diff, serve_diff), 0);
    std::string dir = make_temp_dir("contract-XXXXXX");
    std::string path = dir + "/s.sock";
    DrovrpcNamedPipeServer *server = drovrpc_create_named_pipe_server(path.c_str());
    ASSERT_EQ(drovrpc_named_pipe_server_start(server), 0);
    // Both clients use the same socket; the service name given to each decides which functions it
    // can reach.
    DrovrpcClient *plain = connect_to(path, DROVIK_RPC_SERVICE);
    DrovrpcClient *threaded = connect_to(path, DROVIK_THREADED_RPC_SERVICE);
    ASSERT_TRUE(plain && threaded);

    GError *error = NULL;
    // The strings all differ, and so do the numbers 1 and 4, so two swapped arguments would change
    // the joined text.
    char *id = rpc::clone.call(plain, &error, "r1", 1, "Docs", "/w", "tok", nullptr, "mg",
                               "a@b", "rk", 4, "{}");
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_STREQ(id, "r1");
    EXPECT_EQ(joined, "r1|1|Docs|/w|tok|<null>|mg|a@b|rk|4|{}");
    g_free(id);

    // drovik_diff lives on the threaded service alone.
    GList *entries = rpc::diff.call(threaded, &error, "r1", "old", "new", 1);
    ASSERT_EQ(g_list_length(entries), 1u);
    auto *entry = (DrovikDiffEntry *)entries->data;
    EXPECT_STREQ(drovik_diff_entry_get_status(entry), "deldir");
    EXPECT_STREQ(drovik_diff_entry_get_new_name(entry), "new");
    // The caller owns both the list and its entries.
    g_list_free_full(entries, g_object_unref);
    // NULL is also a valid empty list, so only the error shows that the plain service does not
    // know the function.
    EXPECT_EQ(rpc::diff.call(plain, &error, "r1", "old", "new", 1), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERR_NOT_FOUND);
    g_clear_error(&error);

    drovrpc_free_client_with_pipe_transport(plain);
    drovrpc_free_client_with_pipe_transport(threaded);
    drovrpc_free_named_pipe_server(server);
    remove_tree(dir);
}

} // namespace
