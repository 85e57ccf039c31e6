// HTTPS against the stand-in server's self-signed certificate: trusted only
// when the user accepted it for that very server, or when checking is off.
#include <sqlite3.h>
#include <string.h>
#include <unistd.h>

#include "http-queries.h"
#include "http-tls.h"
#include "notif-mgr.h"
#include "session-config.h"
#include "sync-error.h"
#include "sync-fixture.h"

namespace {

struct TlsFixture : SyncFixture {
    std::string repo, token, head;
    const char *server_options() override { return "--tls"; }
    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_EQ(server.url.rfind("https://", 0), 0u);
        ASSERT_TRUE(server.add_library("lib", &repo, &token, &head));
    }

    // The client's row for key: the server's certificate, as it stores it.
    void accept_certificate(const std::string &key)
    {
        char *pem = NULL;
        gsize len = 0;
        ASSERT_TRUE(g_file_get_contents((server.data_dir + "/cert.pem").c_str(), &pem, &len, NULL));
        char *b64 = g_base64_encode((const guchar *)pem, len);
        sqlite3 *db = NULL;
        ASSERT_EQ(sqlite3_open((dir.sub("data") + "/certs.db").c_str(), &db), SQLITE_OK);
        // The daemon's TLS attempts read this file meanwhile.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS Certs (url VARCHAR(255) PRIMARY KEY, cert TEXT)",
                     NULL, NULL, NULL);
        sqlite3_stmt *st = NULL;
        sqlite3_prepare_v2(db, "REPLACE INTO Certs VALUES (?, ?)", -1, &st, NULL);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, b64, -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
        g_free(b64);
        g_free(pem);
    }

    HttpHeadCommit head_commit(const std::string &host)
    {
        bool done = false;
        HttpHeadCommit got = {};
        auto cb = [](void *result, void *data) {
            auto *p = (std::pair<HttpHeadCommit *, bool *> *)data;
            *p->first = *(HttpHeadCommit *)result;
            *p->second = true;
        };
        std::pair<HttpHeadCommit *, bool *> ctx{&got, &done};
        EXPECT_EQ(http_tx_manager_check_head_commit(mgr(), repo.c_str(), 1, host.c_str(),
                                                    token.c_str(), FALSE, cb, &ctx),
                  0);
        EXPECT_TRUE(run_until([&] { return done; }));
        return got;
    }

    std::string port() { return server.url.substr(server.url.rfind(':') + 1); }
};

TEST_F(TlsFixture, AcceptedCertificateHoldsOnlyForItsServer)
{
    // Not trusted by the system, not accepted: refused.
    HttpHeadCommit got = head_commit(server.url);
    EXPECT_FALSE(got.check_success);
    EXPECT_EQ(got.error, SYNC_ERR_TLS_FAILED);

    // The very certificate, accepted for another server name: still refused.
    accept_certificate("https://localhost:" + port());
    got = head_commit(server.url);
    EXPECT_FALSE(got.check_success);
    EXPECT_EQ(got.error, SYNC_ERR_TLS_FAILED);

    accept_certificate(server.url);
    got = head_commit(server.url);
    EXPECT_TRUE(got.check_success);
    EXPECT_EQ(got.head_commit, head);

    // The system's bundle is written again when it went missing.
    std::string bundle = dir.sub("data") + "/ca-bundle.pem";
    ASSERT_TRUE(g_file_test(bundle.c_str(), G_FILE_TEST_EXISTS));
    ASSERT_EQ(unlink(bundle.c_str()), 0);
    EXPECT_TRUE(head_commit(server.url).check_success);
    EXPECT_TRUE(g_file_test(bundle.c_str(), G_FILE_TEST_EXISTS));

    // Under another name the server is another server (and the name is
    // not the certificate's either).
    got = head_commit("https://localhost:" + port());
    EXPECT_FALSE(got.check_success);
    EXPECT_EQ(got.error, SYNC_ERR_TLS_FAILED);
}

TEST_F(TlsFixture, ServerKeysFollowTheClientsRule)
{
    struct Row {
        const char *url, *key;
    } rows[] = {
        {"https://Example.org:8443/x/?q=1", "https://example.org:8443"},
        {"https://example.org/", "https://example.org"},
        {"https://example.org:443/", "https://example.org:443"},
        {"https://user:pw@[::1]:9000/p", "https://[::1]:9000"},
        {"not a url", NULL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        char *key = http_tls_server_key(r.url);
        EXPECT_STREQ(key, r.key);
        g_free(key);
    }
}

TEST_F(TlsFixture, DisabledVerificationAcceptsAnyCertificateAndSaysSo)
{
    static int warnings = 0;
    guint handler = g_log_set_handler(
        NULL, G_LOG_LEVEL_WARNING,
        [](const char *, GLogLevelFlags, const char *message, gpointer) {
            warnings += strstr(message, "disable_verify_certificate") != NULL;
        },
        NULL);
    ASSERT_EQ(drovik_session_config_set_string(s, "disable_verify_certificate", "true"), 0);
    g_log_remove_handler(NULL, handler);
    EXPECT_EQ(warnings, 1);
    HttpHeadCommit got = head_commit("https://localhost:" + port());
    EXPECT_TRUE(got.check_success);
    EXPECT_EQ(got.head_commit, head);
}

TEST_F(TlsFixture, WebsocketVerifiesLikeTheHttpClient)
{
    s->notif_mgr->reconnect_delay_ms = 200;
    notif_manager_connect_server(s->notif_mgr, server.url.c_str(), FALSE);
    // Not accepted yet: the connection is refused and retried.
    run_until([] { return false; }, 1000);
    EXPECT_FALSE(notif_manager_is_connected(s->notif_mgr, server.url.c_str()));
    accept_certificate(server.url);
    // Generous: a loaded sanitizer run makes each attempt slow.
    EXPECT_TRUE(run_until([&] { return notif_manager_is_connected(s->notif_mgr, server.url.c_str()); },
                          30000));
}

}  // namespace
