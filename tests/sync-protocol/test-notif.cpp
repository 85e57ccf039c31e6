// The notification websocket against the stand-in server's hub.
#include <sys/resource.h>

#include <atomic>
#include <mutex>

#include "http-queries.h"
#include "notif-mgr.h"
#include "sync-fixture.h"

namespace {

// What the notification client told the other managers (worker thread).
struct NotifLog {
    std::mutex lock;
    std::vector<std::string> heads;     // "repo commit"
    std::vector<std::string> expired;   // repo ids
    std::vector<std::string> locks;     // "repo path by_me"
    std::atomic<int> polls{0};
};

struct NotifFixture : SyncFixture {
    std::string repo, token, head;
    NotifLog notes;
    DrovNotifManager *nm() { return s->notif_mgr; }

    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_TRUE(server.add_library("lib", &repo, &token, &head));
        NotifHooks hooks = {};
        hooks.data = &notes;
        hooks.note_server_head = [](void *d, const char *repo_id, const char *commit) {
            NotifLog *n = (NotifLog *)d;
            std::lock_guard<std::mutex> g(n->lock);
            n->heads.push_back(std::string(repo_id) + " " + commit);
        };
        hooks.reset_jwt_token_time = [](void *d, const char *repo_id) {
            NotifLog *n = (NotifLog *)d;
            std::lock_guard<std::mutex> g(n->lock);
            n->expired.push_back(repo_id);
        };
        hooks.poll_server_now = [](void *d, const char *) { ((NotifLog *)d)->polls++; };
        hooks.server_is_pro = [](void *, const char *) -> gboolean { return TRUE; };
        hooks.repo_email = [](void *, const char *) { return g_strdup(kTestUser); };
        hooks.set_lock = [](void *d, const char *repo_id, const char *path, gboolean by_me) {
            NotifLog *n = (NotifLog *)d;
            std::lock_guard<std::mutex> g(n->lock);
            n->locks.push_back(std::string(repo_id) + " " + path + " " + (by_me ? "1" : "0"));
        };
        notif_manager_set_hooks(nm(), &hooks);
        nm()->reconnect_delay_ms = 1000;
    }

    std::string jwt()
    {
        bool done = false;
        std::string out;
        auto cb = [](void *result, void *data) {
            auto *r = (HttpApiGetResult *)result;
            auto *p = (std::pair<std::string *, bool *> *)data;
            json_t *obj = r->success ? json_loadb(r->rsp_content, r->rsp_size, 0, NULL) : NULL;
            *p->first = obj ? json_string_value(json_object_get(obj, "jwt_token")) : "";
            json_decref(obj);
            *p->second = true;
        };
        std::pair<std::string *, bool *> ctx{&out, &done};
        std::string url = server.url + "/drovhttp/repo/" + repo + "/jwt-token";
        http_tx_manager_api_get(mgr(), server.url.c_str(), url.c_str(), token.c_str(), cb, &ctx);
        run_until([&] { return done; });
        return out;
    }

    bool connected() { return notif_manager_is_connected(nm(), server.url.c_str()); }
    bool subscribed() { return notif_manager_is_subscribed(nm(), repo.c_str(), server.url.c_str()); }

    // Pushes an event until the hub has a subscriber for it (the subscribe
    // message travels on the worker's own time).
    void push(const char *type, json_t *content)
    {
        gint64 end = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
        for (int sent = 0; sent == 0 && g_get_monotonic_time() < end;) {
            json_t *r = server.admin("POST", "/_admin/notify",
                                     json_pack("{s:s, s:O}", "type", type, "content", content));
            sent = r ? (int)json_integer_value(json_object_get(r, "sent")) : 0;
            json_decref(r);
            if (sent == 0)
                loop_once();
        }
        json_decref(content);
    }

    size_t count(std::vector<std::string> &v)
    {
        std::lock_guard<std::mutex> g(notes.lock);
        return v.size();
    }
};

double cpu_seconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(NotifFixture, SubscribedLibraryHearsItsUpdatesQuickly)
{
    notif_manager_connect_server(nm(), server.url.c_str(), FALSE);
    notif_manager_connect_server(nm(), server.url.c_str(), FALSE);  // one worker only
    ASSERT_TRUE(run_until([&] { return connected(); }, 5000));
    // The worker says it is connected a moment before it asks for the poll.
    EXPECT_TRUE(run_until([&] { return notes.polls.load() >= 1; }, 5000));
    notif_manager_subscribe(nm(), repo.c_str(), server.url.c_str(), jwt().c_str());
    EXPECT_TRUE(subscribed());

    gint64 start = g_get_monotonic_time();
    push("repo-update", json_pack("{s:s, s:s}", "repo_id", repo.c_str(), "commit_id", "c1"));
    ASSERT_TRUE(run_until([&] { return count(notes.heads) == 1; }, 1000));
    EXPECT_LT(g_get_monotonic_time() - start, G_USEC_PER_SEC);
    EXPECT_EQ(notes.heads[0], repo + " c1");

    push("file-lock-changed", json_pack("{s:s, s:s, s:s, s:s}", "repo_id", repo.c_str(), "path",
                                        "a.doc", "change_event", "locked", "lock_user", kTestUser));
    ASSERT_TRUE(run_until([&] { return count(notes.locks) == 1; }, 1000));
    EXPECT_EQ(notes.locks[0], repo + " a.doc 1");
    EXPECT_EQ(notes.polls.load(), 1);  // one worker, one connection

    // An idle connection costs next to nothing.
    double cpu = cpu_seconds();
    run_until([] { return false; }, 2000);
    EXPECT_LT(cpu_seconds() - cpu, 0.2);
}

TEST_F(NotifFixture, ExpiredTokenDropsTheSubscriptionUntilRenewed)
{
    notif_manager_connect_server(nm(), server.url.c_str(), FALSE);
    ASSERT_TRUE(run_until([&] { return connected(); }, 5000));
    notif_manager_subscribe(nm(), repo.c_str(), server.url.c_str(), "stale.token.value");
    // Generous waits: a 2-core machine running the whole suite took more
    // than 10 s for the stand-in server's answer (twice in four runs); a
    // lost answer still fails.
    ASSERT_TRUE(run_until([&] { return count(notes.expired) == 1; }, 30000));
    EXPECT_FALSE(subscribed());

    notif_manager_subscribe(nm(), repo.c_str(), server.url.c_str(), jwt().c_str());
    push("repo-update", json_pack("{s:s, s:s}", "repo_id", repo.c_str(), "commit_id", "c2"));
    EXPECT_TRUE(run_until([&] { return count(notes.heads) == 1; }, 30000));
}

TEST_F(NotifFixture, ClosedConnectionIsRetriedAfterTheBackOff)
{
    notif_manager_connect_server(nm(), server.url.c_str(), FALSE);
    ASSERT_TRUE(run_until([&] { return connected(); }, 5000));
    notif_manager_subscribe(nm(), repo.c_str(), server.url.c_str(), jwt().c_str());
    ASSERT_TRUE(subscribed());

    // Timed from before the close: the connection cannot end earlier, so
    // however late this thread sees the events, the back-off is a lower
    // bound of what it measures.
    gint64 closing = g_get_monotonic_time();
    json_decref(server.admin("POST", "/_admin/notify/close"));
    ASSERT_TRUE(run_until([&] { return !connected(); }, 5000));
    EXPECT_FALSE(subscribed());
    ASSERT_TRUE(run_until([&] { return connected(); }, 5000));
    EXPECT_GE(g_get_monotonic_time() - closing, 1000 * 1000);  // not at once
    EXPECT_FALSE(subscribed());  // the sync manager subscribes again
    EXPECT_TRUE(run_until([&] { return notes.polls.load() >= 2; }, 5000));
    run_until([] { return false; }, 200);
    EXPECT_EQ(notes.polls.load(), 2);
}

}  // namespace
