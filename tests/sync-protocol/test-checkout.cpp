// A clone from the stand-in server through the transfer manager's
// requests, checked out into a worktree by the repository manager.
#include <glib/gstdio.h>

#include <map>
#include <string>

#include "daemon/http-download.h"
#include "daemon/repo-tx-link.h"
#include "daemon/sync-error.h"
#include "sync-fixture.h"

namespace {

std::map<std::string, std::string> files_below(const std::string &root, const std::string &rel = "")
{
    std::map<std::string, std::string> out;
    std::string full = rel.empty() ? root : root + "/" + rel;
    GDir *d = g_dir_open(full.c_str(), 0, NULL);
    while (const char *name = d ? g_dir_read_name(d) : NULL) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        std::string path = root + "/" + child;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            auto sub = files_below(root, child);
            out.insert(sub.begin(), sub.end());
        } else {
            gchar *text = NULL;
            gsize len = 0;
            g_file_get_contents(path.c_str(), &text, &len, NULL);
            out[child] = std::string(text ? text : "", len);
            g_free(text);
        }
    }
    if (d)
        g_dir_close(d);
    return out;
}

TEST_F(SyncFixture, CloneChecksTheServerTreeOut)
{
    // The manager's own hooks, not the fixture's recording ones.
    HttpTxHooks none = {};
    http_tx_manager_set_hooks(s->http_tx_mgr, &none);
    repo_link_transfers(s);
    std::string repo, token;
    ASSERT_TRUE(server.add_library("lib", &repo, &token));
    std::string folder = dir.sub("seed");
    make_tree(folder, 30, 3, 70000, 11);
    json_t *r = server.admin("POST", "/_admin/libraries/" + repo + "/seed",
                             json_pack("{s:s}", "folder", folder.c_str()));
    ASSERT_NE(r, nullptr);
    std::string head = json_string_value(json_object_get(r, "head"));
    json_decref(r);

    std::string wt = dir.sub("worktree/lib");
    g_mkdir_with_parents(wt.c_str(), 0755);
    HttpTxDownloadArgs a = {};
    a.repo_id = repo.c_str();
    a.repo_version = 1;
    a.host = server.url.c_str();
    a.token = token.c_str();
    a.server_head_id = head.c_str();
    a.is_clone = TRUE;
    a.worktree = wt.c_str();
    a.email = kTestUser;
    a.repo_name = "lib";
    ASSERT_EQ(http_tx_manager_start_download(mgr(), &a, NULL), 0);
    ASSERT_TRUE(wait_ends(1));
    EXPECT_EQ(ends[0].state, TX_STATE_FINISHED);
    EXPECT_EQ(ends[0].error, SYNC_ERR_NONE);
    auto want = files_below(folder);
    ASSERT_EQ(want.size(), 30u);
    EXPECT_TRUE(files_below(wt) == want) << "worktree equals the seeded folder";
    EXPECT_TRUE(g_file_test((dir.sub("data") + "/index/" + repo).c_str(),
                            G_FILE_TEST_IS_REGULAR));
}

}  // namespace
