/*
 * Provides the functions that test servers offer over RPC and registers them under two services.
 * The first group covers the kinds of arguments and results, nearly all without state. The second
 * imitates the daemon with a fixed table of repos and two maps, which live as long as the process
 * and are shared by all connections. Each function of that second group raises daemon_calls, so a
 * test can find out through test_call_count whether a client call got as far as the server.
 */
#include "tests/drovrpc/test-functions.h"

#include "drovrpc/typed-marshal.h"
#include "lib/repo.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

GQuark test_quark()
{
    return g_quark_from_static_string("test");
}

int test_add(int a, int b, GError **)
{
    return a + b;
}

char *test_echo(const char *text, GError **)
{
    // g_strdup returns NULL for NULL, so a null string comes back as null and not as empty text.
    return g_strdup(text);
}

// Tells a null argument, which gives 1, from an empty string, which gives 0.
int test_is_null(const char *text, GError **)
{
    return text == NULL;
}

int test_fail(int code, const char *message, GError **error)
{
    // A GError message must not be NULL, so a missing one becomes empty text.
    g_set_error_literal(error, test_quark(), code, message ? message : "");
    return -1;
}

// Returns the number as text, so that a loss of precision in the argument can be told from one in
// a numeric result.
char *test_int64_text(gint64 value, GError **)
{
    return g_strdup_printf("%" G_GINT64_FORMAT, value);
}

int test_sleep(int ms, GError **)
{
    // g_usleep takes microseconds. The cast comes before the multiplication, which would overflow
    // an int from 2,147,484 ms on.
    g_usleep((gulong)ms * 1000);
    return ms;
}

// A record with fields of every kind; none for a NULL name.
GObject *test_get_record(const char *name, GError **)
{
    if (!name)
        return NULL;
    DrovikRepo *repo = drovik_repo_new();
    // The first of the two closing NULLs is the value of head-cmmt-id, the second ends the list.
    // The size, 1 << 40, does not fit in 32 bits and has to be passed as a 64-bit constant,
    // because a variadic call converts nothing.
    g_object_set(repo, "id", TEST_REPO_ID, "name", name, "worktree", "/home/u/Lib", "version", 7,
                 "size", G_GINT64_CONSTANT(1) << 40, "encrypted", TRUE, "head-cmmt-id", NULL, NULL);
    return G_OBJECT(repo);
}

GList *test_list(int n, GError **)
{
    GList *list = NULL;
    // Counts down because each record is put in front: n = 3 adds 2, 1, 0 and yields repo-0,
    // repo-1, repo-2. For n of 0 or less the result is NULL, the empty list.
    for (int i = n - 1; i >= 0; i--) {
        DrovikRepo *repo = drovik_repo_new();
        char *name = g_strdup_printf("repo-%d", i);
        drovik_repo_set_name(repo, name);
        drovik_repo_set_last_sync_time(repo, i);
        g_free(name);
        list = g_list_prepend(list, repo);
    }
    return list;
}

json_t *test_json(const char *type, GError **)
{
    if (!type)
        return NULL;
    // For the type "a" this builds {"type":"a","content":[1,2]}. The format s does not take a null
    // string, hence the check before it.
    return json_pack("{s:s, s:[i, i]}", "type", type, "content", 1, 2);
}

// ---- a stand-in of the daemon, for the wrappers ----

std::atomic<int> daemon_calls{0};
// Guards both maps below. The call counter is atomic and needs no lock.
std::mutex daemon_lock;
std::map<std::string, std::string> daemon_config;
std::map<std::string, std::string> repo_props;

const char *const daemon_repos[][2] = {
    {"11111111-1111-4111-8111-111111111111", "Work"},
    {"22222222-2222-4222-8222-222222222222", "Photos"},
};

// Does not count itself, so asking for the number leaves it unchanged.
int test_call_count(GError **)
{
    return daemon_calls;
}

DrovikRepo *make_repo(size_t i)
{
    DrovikRepo *repo = drovik_repo_new();
    // The same id is stored under two property names, id and repo_id.
    g_object_set(repo, "id", daemon_repos[i][0], "repo_id", daemon_repos[i][0], "name",
                 daemon_repos[i][1], "auto-sync", TRUE, NULL);
    return repo;
}

char *drovik_get_config(const char *key, GError **)
{
    daemon_calls++;
    std::lock_guard<std::mutex> guard(daemon_lock);
    auto it = daemon_config.find(key ? key : "");
    // The copy is made while the lock is still held, so a later change of the entry cannot affect
    // the string returned.
    return it == daemon_config.end() ? NULL : g_strdup(it->second.c_str());
}

int drovik_set_config(const char *key, const char *value, GError **)
{
    // Counted before the arguments are checked, so a rejected call shows up in the count as well.
    daemon_calls++;
    if (!key || !value)
        return -1;
    std::lock_guard<std::mutex> guard(daemon_lock);
    daemon_config[key] = value;
    return 0;
}

// Only checks that the id is in the table and removes nothing: the repo stays listed, and
// destroying it again succeeds again. An unknown or null id gives error 503.
int drovik_destroy_repo(const char *repo_id, GError **error)
{
    daemon_calls++;
    for (auto &repo : daemon_repos)
        if (g_strcmp0(repo[0], repo_id) == 0)
            return 0;
    g_set_error(error, test_quark(), 503, "No such repository");
    return -1;
}

int drovik_set_repo_token(const char *, const char *, GError **)
{
    daemon_calls++;
    return 0;
}

GList *drovik_get_repo_list(int, int, GError **)
{
    daemon_calls++;
    GList *list = NULL;
    // Appending keeps the order of the table, so Work comes before Photos.
    for (size_t i = 0; i < G_N_ELEMENTS(daemon_repos); i++)
        list = g_list_append(list, make_repo(i));
    return list;
}

GObject *drovik_get_repo(const char *repo_id, GError **)
{
    daemon_calls++;
    for (size_t i = 0; i < G_N_ELEMENTS(daemon_repos); i++)
        if (g_strcmp0(daemon_repos[i][0], repo_id) == 0)
            return G_OBJECT(make_repo(i));
    return NULL;
}

int drovik_set_repo_property(const char *repo_id, const char *key, const char *value, GError **)
{
    daemon_calls++;
    std::lock_guard<std::mutex> guard(daemon_lock);
    // Id and key are joined by a slash into one map key. A null value is stored as empty text, so
    // reading it back gives an empty string, while a property never set gives NULL.
    repo_props[std::string(repo_id) + "/" + (key ? key : "")] = value ? value : "";
    return 0;
}

char *drovik_get_repo_property(const char *repo_id, const char *key, GError **)
{
    daemon_calls++;
    std::lock_guard<std::mutex> guard(daemon_lock);
    auto it = repo_props.find(std::string(repo_id ? repo_id : "") + "/" + (key ? key : ""));
    return it == repo_props.end() ? NULL : g_strdup(it->second.c_str());
}

} // namespace

// Has to run before requests are served. Each service is created before functions are added to it,
// and each function is registered under its own name, by which clients call it.
void test_functions_register(void)
{
    drovrpc_server_init(NULL);
    drovrpc_create_service(TEST_SERVICE);
    drovrpc_register_typed_function(TEST_SERVICE, test_add, "test_add");
    drovrpc_register_typed_function(TEST_SERVICE, test_echo, "test_echo");
    drovrpc_register_typed_function(TEST_SERVICE, test_is_null, "test_is_null");
    drovrpc_register_typed_function(TEST_SERVICE, test_fail, "test_fail");
    drovrpc_register_typed_function(TEST_SERVICE, test_int64_text, "test_int64_text");
    drovrpc_register_typed_function(TEST_SERVICE, test_sleep, "test_sleep");
    drovrpc_register_typed_function(TEST_SERVICE, test_get_record, "test_get_record");
    drovrpc_register_typed_function(TEST_SERVICE, test_list, "test_list");
    drovrpc_register_typed_function(TEST_SERVICE, test_json, "test_json");
    drovrpc_register_typed_function(TEST_SERVICE, test_call_count, "test_call_count");

    drovrpc_create_service(TEST_DAEMON_SERVICE);
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_get_config, "drovik_get_config");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_set_config, "drovik_set_config");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_destroy_repo, "drovik_destroy_repo");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_set_repo_token,
                                    "drovik_set_repo_token");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_get_repo_list,
                                    "drovik_get_repo_list");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_get_repo, "drovik_get_repo");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_set_repo_property,
                                    "drovik_set_repo_property");
    drovrpc_register_typed_function(TEST_DAEMON_SERVICE, drovik_get_repo_property,
                                    "drovik_get_repo_property");
}
