// The monitor's record handling driven by hand: every step's records are
// queued in the kernel before any is read, which is the order a busy
// monitor thread meets them in.
#include "common/worktree/wt-monitor-priv.h"
#include "wt-fixture.h"

#include <algorithm>
#include <glib/gstdio.h>
#include <string>
#include <vector>

namespace {

class MonitorOrderTest : public WtTempTest {
protected:
    DrovWTMonitorPriv priv = {};
    WatchRepo repo = {};

    void SetUp() override
    {
        WtTempTest::SetUp();
        g_mkdir(path("wt").c_str(), 0755);
        priv.watch = dir_watch_new();
        ASSERT_NE(priv.watch, nullptr);
        priv.dirs = g_hash_table_new(g_direct_hash, g_direct_equal);
        repo = {g_strdup("repo-1"), g_strdup(path("wt").c_str()), wt_status_new("repo-1"), -1};
        ASSERT_EQ(wt_watch_tree(&priv, &repo, ""), 0);
    }
    void TearDown() override
    {
        GHashTableIter it;
        gpointer value;
        g_hash_table_iter_init(&it, priv.dirs);
        while (g_hash_table_iter_next(&it, NULL, &value)) {
            g_free(((WatchDir *)value)->rel);
            g_free(value);
        }
        g_hash_table_destroy(priv.dirs);
        g_free(priv.move.path);
        dir_watch_free(priv.watch);
        wt_status_unref(repo.status);
        g_free(repo.repo_id);
        g_free(repo.worktree);
        WtTempTest::TearDown();
    }
    // Handles every queued record, then the paths they updated.
    std::vector<std::string> updates()
    {
        dir_watch_read(priv.watch, [](const DirWatchRecord *rec, void *data) {
            wt_handle_record((DrovWTMonitorPriv *)data, rec);
        }, &priv);
        wt_flush_pending_move(&priv);
        std::vector<std::string> out;
        while (WTEvent *e = wt_status_pop_event(repo.status)) {
            if (e->type == WT_KIND_UPDATED)
                out.push_back(e->path);
            else if (e->type == WT_KIND_MOVED)  // a write through a temporary file
                out.push_back(e->new_path);
            wt_event_free(e);
        }
        return out;
    }
    static bool has(const std::vector<std::string> &v, const std::string &s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

// A folder made and moved (or its parent moved) before the monitor got to
// its creation cannot be watched under the name it was made with; edits in
// it under its new name must still be seen.
TEST_F(MonitorOrderTest, FolderMovedBeforeItsCreationWasHandledIsStillWatched)
{
    struct Case {
        const char *name;
        std::string before;            // a folder made and handled first
        std::vector<std::string> ops;  // "mkdir A" or "mv A B", all unread
        std::vector<std::string> edited;  // files then written
    };
    const std::vector<Case> cases = {
        {"renamed itself", "", {"mkdir a1", "mv a1 b1"}, {"b1/f"}},
        {"its new parent renamed", "", {"mkdir p2", "mkdir p2/a2", "mv p2 q2"}, {"q2/a2/f"}},
        {"its watched parent renamed", "w3", {"mkdir w3/n3", "mv w3 v3"}, {"v3/n3/f"}},
        {"moved into another folder", "t4", {"mkdir a4", "mkdir a4/b4", "mv a4 t4/a4"},
         {"t4/a4/b4/f"}},
        {"made again under its old name", "", {"mkdir a5", "mv a5 b5", "mkdir a5"},
         {"a5/f", "b5/f"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty()) {
            ASSERT_EQ(g_mkdir(path("wt/" + c.before).c_str(), 0755), 0);
            updates();
        }
        for (const std::string &op : c.ops) {
            g_auto(GStrv) w = g_strsplit(op.c_str(), " ", -1);
            std::string a = path(std::string("wt/") + w[1]);
            int rc = g_str_equal(w[0], "mkdir")
                         ? g_mkdir(a.c_str(), 0755)
                         : g_rename(a.c_str(), path(std::string("wt/") + w[2]).c_str());
            ASSERT_EQ(rc, 0) << op;
        }
        updates();
        for (const std::string &f : c.edited)
            write_file("wt/" + f, "edit");
        std::vector<std::string> seen = updates();
        for (const std::string &f : c.edited)
            EXPECT_TRUE(has(seen, f)) << f;
    }
}

// A file written in many small writes, each read by the monitor before the
// next (the kernel merges only records it still holds): the library's
// queue holds one update of it, stamped with the last write, however many
// writes came. Other events in between keep their order and their own
// entries.
TEST_F(MonitorOrderTest, ManyWritesOfOneFileQueueOneUpdate)
{
    const std::string big = path("wt/big.bin"), other = path("wt/other.txt");
    FILE *f = fopen(big.c_str(), "w");
    ASSERT_NE(f, nullptr);
    auto write_and_read = [&] {
        char chunk[4096] = {0};
        ASSERT_EQ(fwrite(chunk, 1, sizeof chunk, f), sizeof chunk);
        ASSERT_EQ(fflush(f), 0);
        dir_watch_read(priv.watch, [](const DirWatchRecord *rec, void *data) {
            wt_handle_record((DrovWTMonitorPriv *)data, rec);
        }, &priv);
    };
    for (int i = 0; i < 500; i++)
        write_and_read();
    gint64 last_write = g_get_monotonic_time();
    write_and_read();
    FILE *o = fopen(other.c_str(), "w");
    ASSERT_NE(o, nullptr);
    fclose(o);
    for (int i = 0; i < 100; i++)
        write_and_read();
    fclose(f);
    std::vector<std::pair<int, std::string>> queued;
    gint64 first_stamp = 0;
    while (WTEvent *e = wt_status_pop_event(repo.status)) {
        if (queued.empty())
            first_stamp = e->queued_at;
        queued.emplace_back(e->type, e->path ? e->path : "");
        wt_event_free(e);
    }
    const std::vector<std::pair<int, std::string>> want = {
        {WT_KIND_UPDATED, "big.bin"}, {WT_KIND_UPDATED, "other.txt"}, {WT_KIND_UPDATED, "big.bin"}};
    EXPECT_EQ(queued, want);
    EXPECT_GE(first_stamp, last_write);
}

}  // namespace
