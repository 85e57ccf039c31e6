// Server queries against the stand-in server, with its fault injection.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http-queries.h"
#include "sync-error.h"
#include "sync-fixture.h"

namespace {

struct QueryFixture : SyncFixture {
    std::string repo, token, head;
    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_TRUE(server.add_library("lib", &repo, &token, &head));
    }

    // Takes the host as a parameter, unlike protocol_version(), so that a test can aim the query
    // at an address where nothing listens. The query only starts here; run_until() then drives the
    // loop until the callback has reported.
    HttpHeadCommit head_commit(const std::string &host)
    {
        HttpHeadCommit out = {};
        bool done = false;
        // The lambda captures nothing and reaches the locals through the data pointer, which
        // carries both addresses as a pair. It sets the flag after copying the result, so once the
        // wait sees done, out is already filled.
        auto cb = [](void *result, void *data) {
            auto *p = (std::pair<HttpHeadCommit *, bool *> *)data;
            *p->first = *(HttpHeadCommit *)result;
            *p->second = true;
        };
        std::pair<HttpHeadCommit *, bool *> ctx{&out, &done};
        EXPECT_EQ(http_tx_manager_check_head_commit(mgr(), repo.c_str(), 1, host.c_str(),
                                                    token.c_str(), FALSE, cb, &ctx),
                  0);
        EXPECT_TRUE(run_until([&] { return done; }));
        return out;
    }

    HttpProtocolVersion protocol_version()
    {
        HttpProtocolVersion out = {};
        bool done = false;
        auto cb = [](void *result, void *data) {
            auto *p = (std::pair<HttpProtocolVersion *, bool *> *)data;
            *p->first = *(HttpProtocolVersion *)result;
            *p->second = true;
        };
        std::pair<HttpProtocolVersion *, bool *> ctx{&out, &done};
        EXPECT_EQ(http_tx_manager_check_protocol_version(mgr(), server.url.c_str(), FALSE, cb,
                                                         &ctx),
                  0);
        EXPECT_TRUE(run_until([&] { return done; }));
        return out;
    }

    // Makes the server answer requests for the path with this status and body instead of its own
    // reply. Tests that go on to another case call clear_faults() first, so that one case's fault
    // does not answer the next.
    void fault(const char *path, int status, const char *body)
    {
        server.add_fault(json_pack("{s:s, s:i, s:s}", "path", path, "status", status, "body", body));
    }

    // Changes the library's state on the server itself, so the reply is the server's own and not a
    // canned body. The admin call's JSON reply is not needed and is released at once.
    void set_state(const char *state)
    {
        json_decref(server.admin("POST", "/_admin/libraries/" + repo + "/state",
                                 json_pack("{s:s}", "state", state)));
    }
};

// Returns a loopback port that refuses connections. Binding with port 0, left by the zeroed
// address, lets the kernel pick a free port; the socket never listens and is closed before the
// number is returned.
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    bind(fd, (sockaddr *)&addr, sizeof(addr));
    // Overwrites addr with the address actually bound, which is the only way to learn the port the
    // kernel chose. It comes back in network byte order, hence the ntohs() below.
    getsockname(fd, (sockaddr *)&addr, &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Runs one query per row, provoking the reply through a fault, a library state or neither. Success
// means that the server gave a usable answer, not that the library is healthy: corrupted and
// deleted libraries count as successes with their flag set, while a 200 reply with an unusable id
// is a network error.
TEST_F(QueryFixture, HeadCommitReplies)
{
    std::string upper = head;
    for (char &c : upper)
        c = g_ascii_toupper(c);
    struct Row {
        const char *name;
        int status;          // fault status, 0: none
        std::string body;    // fault body
        const char *state;   // library state, or NULL
        bool success, corrupted, deleted;
        // Compared only in failing rows. Successful rows hold a filler 0 here and are checked
        // against SYNC_ERR_NONE instead.
        int error;           // when not a success
    } rows[] = {
        {"good", 0, "", NULL, true, false, false, 0},
        {"corrupted", 0, "", "corrupt", true, true, false, 0},
        {"deleted", 0, "", "deleted", true, false, true, 0},
        {"forbidden", 403, "no", NULL, false, false, false, SYNC_ERR_SERVER_PERMISSION_DENIED},
        {"malformed json", 200, "{\"head_commit_id\": ", NULL, false, false, false,
         SYNC_ERR_NETWORK},
        {"short id", 200, "{\"head_commit_id\": \"" + head.substr(0, 39) + "\"}", NULL, false,
         false, false, SYNC_ERR_NETWORK},
        {"upper-case id", 200, "{\"head_commit_id\": \"" + upper + "\"}", NULL, false, false,
         false, SYNC_ERR_NETWORK},
        {"no id", 200, "{\"is_corrupted\": 0}", NULL, false, false, false, SYNC_ERR_NETWORK},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.status)
            fault("commit/HEAD$", r.status, r.body.c_str());
        if (r.state)
            set_state(r.state);
        HttpHeadCommit got = head_commit(server.url);
        EXPECT_EQ(got.check_success, r.success);
        EXPECT_EQ(got.is_corrupted, r.corrupted);
        EXPECT_EQ(got.is_deleted, r.deleted);
        // The commit id is compared only for a healthy library; the corrupted and deleted rows
        // check just the flags.
        if (r.success && !r.corrupted && !r.deleted) {
            EXPECT_EQ(got.head_commit, head);
        }
        if (!r.success)
            EXPECT_EQ(got.error, r.error);
        else
            EXPECT_EQ(got.error, SYNC_ERR_NONE);
        // Undoes both kinds of set-up, whichever the row used, so the next row starts from a
        // healthy library and a server without faults.
        server.clear_faults();
        set_state("ok");
    }
}

// An answer that shows no usable version still counts as a successful check, but with
// not_supported set. So a 404 here gives check_success true, whereas the same status on the head
// commit query is a plain failure; both carry SYNC_ERR_SERVER.
TEST_F(QueryFixture, ProtocolVersionReplies)
{
    HttpProtocolVersion good = protocol_version();
    EXPECT_TRUE(good.check_success);
    EXPECT_FALSE(good.not_supported);
    EXPECT_EQ(good.version, 2);

    // Valid JSON with the number under a key the client does not accept, so the 2 must not be
    // taken as the version.
    fault("protocol-version", 200, "{\"ver\": 2}");
    HttpProtocolVersion missing = protocol_version();
    EXPECT_TRUE(missing.check_success);
    EXPECT_TRUE(missing.not_supported);
    EXPECT_NE(missing.error, SYNC_ERR_FILE_IN_USE);  // a failure id, never 0
    server.clear_faults();

    fault("protocol-version", 404, "");
    HttpProtocolVersion old = protocol_version();
    EXPECT_TRUE(old.check_success);
    EXPECT_TRUE(old.not_supported);
    EXPECT_EQ(old.error, SYNC_ERR_SERVER);
}

// Every HTTP status and transport failure reaches the caller as the sync
// error the client shows for it.
TEST_F(QueryFixture, FailuresMapToSyncErrors)
{
    // A row either sends a status or, with close set, drops the connection without an HTTP reply;
    // its status is then unused. Several statuses share one error, for example 408 and 447 both
    // become SYNC_ERR_TOO_MANY_FILES_TO_SYNC.
    struct Row {
        const char *name;
        int status;
        bool close;
        int error;
    } rows[] = {
        {"400", 400, false, SYNC_ERR_UNKNOWN},
        {"403", 403, false, SYNC_ERR_SERVER_PERMISSION_DENIED},
        {"404", 404, false, SYNC_ERR_SERVER},
        {"408", 408, false, SYNC_ERR_TOO_MANY_FILES_TO_SYNC},
        {"418", 418, false, SYNC_ERR_UNKNOWN},
        {"443", 443, false, SYNC_ERR_QUOTA_FULL},
        {"445", 445, false, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER},
        {"447", 447, false, SYNC_ERR_TOO_MANY_FILES_TO_SYNC},
        {"500", 500, false, SYNC_ERR_SERVER},
        {"503", 503, false, SYNC_ERR_SERVER},
        {"connection reset", 0, true, SYNC_ERR_TRANSFER_INTERRUPTED},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.close)
            server.add_fault(json_pack("{s:s, s:b}", "path", "commit/HEAD$", "close", 1));
        else
            fault("commit/HEAD$", r.status, "");
        HttpHeadCommit got = head_commit(server.url);
        EXPECT_FALSE(got.check_success);
        EXPECT_EQ(got.error, r.error);
        server.clear_faults();
    }
    SCOPED_TRACE("connection refused");
    // Differs from the reset row above: there a connection existed and was cut, giving
    // SYNC_ERR_TRANSFER_INTERRUPTED, while here none is ever made.
    HttpHeadCommit refused = head_commit("http://127.0.0.1:" + std::to_string(closed_port()));
    EXPECT_FALSE(refused.check_success);
    EXPECT_EQ(refused.error, SYNC_ERR_CONNECT_FAILED);
}

// This query hands its map back directly, so there is no callback and no run_until().
TEST_F(QueryFixture, HeadCommitsOfManyLibraries)
{
    std::string other, other_token, other_head;
    ASSERT_TRUE(server.add_library("other", &other, &other_token, &other_head));
    // The list borrows the character data of the two strings, so neither may change while ids is
    // in use. That is also why g_list_free() at the end releases only the list nodes.
    GList *ids = g_list_append(g_list_append(NULL, (gpointer)repo.c_str()),
                               (gpointer)other.c_str());
    int status = 0;
    GHashTable *map = http_tx_manager_get_head_commits_multi(mgr(), server.url.c_str(), FALSE,
                                                             ids, &status);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(status, 200);
    EXPECT_STREQ((const char *)g_hash_table_lookup(map, repo.c_str()), head.c_str());
    EXPECT_STREQ((const char *)g_hash_table_lookup(map, other.c_str()), other_head.c_str());
    g_hash_table_destroy(map);

    // One value that is not a commit id spoils the whole map.
    std::string body = "{\"" + repo + "\": \"" + head + "\", \"" + other + "\": 7}";
    // The first entry is valid and the second is the number 7, so a parser that kept the good
    // entries would return a map here instead of NULL.
    fault("head-commits-multi", 200, body.c_str());
    EXPECT_EQ(http_tx_manager_get_head_commits_multi(mgr(), server.url.c_str(), FALSE, ids,
                                                     &status),
              nullptr);
    g_list_free(ids);
}

// Stores a permission and a lock on the server, then polls for both at the same time. The folder
// is stored as "docs/" and must arrive as "/docs", and the lock is held by the test user, so it
// must be reported as the client's own.
TEST_F(QueryFixture, FolderPermissionsAndLocksRoundTrip)
{
    json_decref(server.admin("POST", "/_admin/libraries/" + repo + "/folder-perm",
                             json_pack("{s:s, s:s}", "path", "docs/", "permission", "r")));
    json_decref(server.admin("POST", "/_admin/libraries/" + repo + "/lock",
                             json_pack("{s:s, s:s}", "path", "a.txt", "email", kTestUser)));
    struct Got {
        bool done = false;
        bool success = false;
        std::string path, perm;
        // Stays -1 if no results arrive. A missing "a.txt" would give 0, since the lookup's NULL
        // converts to 0, so only a lock found and marked as ours gives 1.
        int by_me = -1;
    } perms, locks;
    // Builds a new list and request on each call, so the two polls share no memory. Fields not set
    // here are zero.
    auto request = [&]() {
        HttpPollRequest *req = g_new0(HttpPollRequest, 1);
        req->repo_id = g_strdup(repo.c_str());
        req->token = g_strdup(token.c_str());
        return g_list_append(NULL, req);
    };
    ASSERT_EQ(http_tx_manager_get_folder_perms(
                  mgr(), server.url.c_str(), FALSE, request(),
                  [](void *result, void *data) {
                      auto *r = (HttpPollResult *)result;
                      auto *g = (Got *)data;
                      g->done = true;
                      g->success = r->success;
                      // Without results the fields keep their initial values, and the expectations
                      // after the wait report the failure.
                      if (r->results) {
                          auto *res = (HttpFolderPermRes *)r->results->data;
                          auto *p = (HttpFolderPerm *)res->user_perms->data;
                          g->path = p->path;
                          g->perm = p->permission;
                      }
                  },
                  &perms),
              0);
    ASSERT_EQ(http_tx_manager_get_locked_files(
                  mgr(), server.url.c_str(), FALSE, request(),
                  [](void *result, void *data) {
                      auto *r = (HttpPollResult *)result;
                      auto *g = (Got *)data;
                      g->done = true;
                      g->success = r->success;
                      if (r->results) {
                          auto *res = (HttpLockedFilesRes *)r->results->data;
                          g->by_me = GPOINTER_TO_INT(g_hash_table_lookup(res->locked_files, "a.txt"));
                      }
                  },
                  &locks),
              0);
    // Neither poll is assumed to finish first, so the wait needs both flags.
    ASSERT_TRUE(run_until([&] { return perms.done && locks.done; }));
    EXPECT_TRUE(perms.success);
    EXPECT_EQ(perms.path, "/docs");
    EXPECT_EQ(perms.perm, "r");
    EXPECT_TRUE(locks.success);
    EXPECT_EQ(locks.by_me, 1);
}

// Replies of the permission and lock polls are taken whole or not at all.
TEST(PollReplies, ParsedWholeOrNotAtAll)
{
    // Only the length matters to these rows: 36 characters are accepted, and substr(1) leaves 35,
    // which must be refused.
    const std::string id(36, 'a');
    // The expected return value is 0 or -1. In "one bad element of two" the second element lacks
    // "ts", and that alone must reject the valid first one. An empty path and "///" both have to
    // become "/", the library root.
    struct Row {
        const char *name;
        std::string body;
        bool perms;  // else locked files
        int ok;
        const char *first_path;
    } rows[] = {
        {"paths normalised", "[{\"repo_id\":\"" + id + "\",\"ts\":1,\"user_perms\":[{\"path\":"
         "\"docs/\",\"permission\":\"r\"}],\"group_perms\":[{\"path\":\"\",\"permission\":\"rw\"}]}]",
         true, 0, "/docs"},
        {"stray slashes", "[{\"repo_id\":\"" + id + "\",\"ts\":1,\"user_perms\":[{\"path\":"
         "\"//docs//\",\"permission\":\"r\"}],\"group_perms\":[{\"path\":\"///\",\"permission\":\"rw\"}]}]",
         true, 0, "/docs"},
        {"35-character id", "[{\"repo_id\":\"" + id.substr(1) + "\",\"ts\":1,\"user_perms\":[],"
         "\"group_perms\":[]}]", true, -1, NULL},
        {"one bad element of two", "[{\"repo_id\":\"" + id + "\",\"ts\":1,\"user_perms\":[],"
         "\"group_perms\":[]},{\"repo_id\":\"" + id + "\",\"user_perms\":[],\"group_perms\":[]}]",
         true, -1, NULL},
        {"permission not a string", "[{\"repo_id\":\"" + id + "\",\"ts\":1,\"user_perms\":[{"
         "\"path\":\"/a\",\"permission\":1}],\"group_perms\":[]}]", true, -1, NULL},
        {"not an array", "{}", true, -1, NULL},
        {"locks", "[{\"repo_id\":\"" + id + "\",\"ts\":5,\"locked_files\":[{\"path\":\"a\","
         "\"by_me\":0}]}]", false, 0, NULL},
        {"lock without by_me", "[{\"repo_id\":\"" + id + "\",\"ts\":5,\"locked_files\":[{"
         "\"path\":\"a\"}]}]", false, -1, NULL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        GList *results = NULL;
        int ret = r.perms ? http_parse_folder_perms(r.body.data(), r.body.size(), &results)
                          : http_parse_locked_files(r.body.data(), r.body.size(), &results);
        EXPECT_EQ(ret, r.ok);
        // Ties the list to the return value: a list on 0, and NULL on failure, so no partial
        // result leaks out.
        EXPECT_EQ(results != NULL, r.ok == 0);
        // Set only in permission rows that must parse, so the casts below match the element type.
        // Those rows also carry a group permission, whose path must be "/".
        if (r.first_path) {
            auto *res = (HttpFolderPermRes *)results->data;
            EXPECT_STREQ(((HttpFolderPerm *)res->user_perms->data)->path, r.first_path);
            EXPECT_STREQ(((HttpFolderPerm *)res->group_perms->data)->path, "/");
        }
        // The elements differ by poll type, so the free function has to follow the parser chosen
        // above. For rejected rows the list is NULL, which GLib treats as empty.
        g_list_free_full(results, r.perms ? (GDestroyNotify)http_folder_perm_res_free
                                          : (GDestroyNotify)http_locked_files_res_free);
    }
}

}  // namespace
