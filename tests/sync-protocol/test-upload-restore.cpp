// The upload's search of the worktree for blocks that neither the server
// nor the block store has: it asks the library's files one after the
// other, each read with a stop that says so once the upload is over.
#include <string>
#include <vector>

#include "common/store/block-mgr.h"
#include "common/store/cdc.h"
#include "http-tx-hooks.h"
#include "http-upload.h"
#include "sync-error.h"
#include "sync-fixture.h"

namespace {

// What the stand-in for the worktree's reading heard: each path asked, and
// whether its stop said stop after the upload was canceled.
struct Search {
    HttpTxManager *mgr;
    const char *repo_id;
    bool cancel_at_first;
    std::vector<std::string> paths;
    std::vector<bool> stopped;
};

Search *current;

int search_file(void *, const char *, const char *path, GHashTable *, const CdcStop *stop)
{
    Search *s = current;
    s->paths.push_back(path);
    if (s->cancel_at_first && s->paths.size() == 1)
        http_tx_manager_cancel_task(s->mgr, s->repo_id, TX_TASK_UPLOAD);
    s->stopped.push_back(stop && stop->stopped(stop->data));
    return 0;  // finds nothing
}

struct UploadRestoreFixture : SyncFixture {
    std::string repo, token, head;

    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_TRUE(clone_new_library(&repo, &token, &head));
        HttpTxHooks hooks = mgr()->hooks;
        hooks.restore_blocks = search_file;
        http_tx_manager_set_hooks(mgr(), &hooks);
    }

    void TearDown() override
    {
        current = NULL;
        SyncFixture::TearDown();
    }

    // Uploads the library's head with search answering the restore hook;
    // true once the upload has ended.
    bool upload(Search *search)
    {
        current = search;
        HttpTxUploadArgs a = {};
        a.repo_id = repo.c_str();
        a.repo_version = 1;
        a.host = server.url.c_str();
        a.token = token.c_str();
        a.repo_name = "lib";
        size_t before = ends.size();
        return http_tx_manager_start_upload(mgr(), &a, NULL) == 0 && wait_ends(before + 1);
    }
};

// A commit whose blocks the store lost before the upload: the server lacks
// them too, so each changed file is searched. Once the upload is canceled
// the search's stop says so and no further file is read; otherwise every
// file is asked, and blocks found nowhere end the upload with the
// library's damage on the server.
TEST_F(UploadRestoreFixture, SearchAsksEveryFileUntilTheUploadEnds)
{
    std::string folder = dir.sub("wt");
    make_tree(folder, 3, 1, 20000, 5);
    commit_folder(repo, folder, head.c_str());
    ASSERT_EQ(drov_block_manager_remove_store(s->block_mgr, repo.c_str()), 0);
    struct Case {
        const char *name;
        bool cancel;
        size_t asked;
        int state, error;
    } cases[] = {
        {"canceled", true, 1, TX_STATE_CANCELED, SYNC_ERR_NONE},
        {"to_the_end", false, 3, TX_STATE_ERROR, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Search search{mgr(), repo.c_str(), c.cancel, {}, {}};
        ASSERT_TRUE(upload(&search));
        EXPECT_EQ(ends.back().state, c.state);
        if (c.state == TX_STATE_ERROR) {
            EXPECT_EQ(ends.back().error, c.error);
        }
        EXPECT_EQ(search.paths.size(), c.asked);
        for (size_t i = 0; i < search.stopped.size(); i++)
            EXPECT_EQ(search.stopped[i], c.cancel) << search.paths[i];
        EXPECT_EQ(branch_head(repo, "master"), head);
    }
}

gboolean empty_block(const char *store_id, int, const char *block_id, void *data)
{
    const std::string &block_dir = *static_cast<std::string *>(data);
    std::string path = block_dir + "/" + store_id + "/" + std::string(block_id, 2) + "/" +
                       (block_id + 2);
    return g_file_set_contents(path.c_str(), "", 0, NULL);
}

// A stored block left empty (by a crash before its bytes reached the disk)
// is lost as a missing one is, and searched for: not sent empty, which
// the server refuses.
TEST_F(UploadRestoreFixture, EmptiedBlocksAreSearchedForAsLostOnes)
{
    std::string folder = dir.sub("wt");
    make_tree(folder, 3, 1, 20000, 6);
    commit_folder(repo, folder, head.c_str());
    std::string block_dir = s->block_mgr->block_dir;
    ASSERT_EQ(drov_block_manager_foreach_block(s->block_mgr, repo.c_str(), 1, empty_block,
                                               &block_dir),
              0);
    Search search{mgr(), repo.c_str(), false, {}, {}};
    ASSERT_TRUE(upload(&search));
    EXPECT_EQ(ends.back().state, TX_STATE_ERROR);
    EXPECT_EQ(ends.back().error, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER);
    EXPECT_EQ(search.paths.size(), 3u);
    EXPECT_EQ(branch_head(repo, "master"), head);
}

}  // namespace
