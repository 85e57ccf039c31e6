// The worktree monitor on a real folder, with tolerant waits.
#include "common/worktree/wt-monitor.h"
#include "wt-fixture.h"

#include <glib/gstdio.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

struct Ev {
    int type;
    std::string path, new_path;
    bool operator==(const Ev &o) const
    {
        return type == o.type && path == o.path && new_path == o.new_path;
    }
};

class MonitorTest : public WtTempTest {
protected:
    DrovWTMonitor *mon = nullptr;
    WTStatus *status = nullptr;
    std::vector<Ev> seen;

    void SetUp() override
    {
        WtTempTest::SetUp();
        g_mkdir(path("wt").c_str(), 0755);
        mon = drov_wt_monitor_new(nullptr);
        ASSERT_EQ(drov_wt_monitor_start(mon), 0);
        ASSERT_EQ(drov_wt_monitor_watch_repo(mon, "repo-1", path("wt").c_str()), 0);
        status = drov_wt_monitor_get_worktree_status(mon, "repo-1");
        ASSERT_NE(status, nullptr);
    }
    void TearDown() override
    {
        wt_status_unref(status);
        drov_wt_monitor_free(mon);
        WtTempTest::TearDown();
    }
    // In place, not through a temporary file and a rename.
    void write_plain(const std::string &rel, const char *text)
    {
        FILE *f = fopen(path(rel).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    void drain()
    {
        while (WTEvent *e = wt_status_pop_event(status)) {
            seen.push_back({e->type, e->path ? e->path : "", e->new_path ? e->new_path : ""});
            wt_event_free(e);
        }
    }
    // Waits up to 5 s for the event.
    bool wait_for(const Ev &want)
    {
        for (int i = 0; i < 500; i++) {
            drain();
            for (const Ev &e : seen)
                if (e == want)
                    return true;
            g_usleep(10 * 1000);
        }
        return false;
    }
};

TEST_F(MonitorTest, ReportsCreatesWritesDeletesAndMoves)
{
    drain();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (Ev{WT_KIND_SCAN, "", ""}));

    write_plain("wt/a.txt", "1");
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "a.txt", ""}));
    g_mkdir(path("wt/sub").c_str(), 0755);
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "sub", ""}));
    // The new folder is watched too.
    write_plain("wt/sub/b.txt", "2");
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "sub/b.txt", ""}));
    ASSERT_EQ(g_rename(path("wt/a.txt").c_str(), path("wt/sub/a2.txt").c_str()), 0);
    EXPECT_TRUE(wait_for({WT_KIND_MOVED, "a.txt", "sub/a2.txt"}));
    // A moved folder keeps reporting under its new name.
    ASSERT_EQ(g_rename(path("wt/sub").c_str(), path("wt/moved").c_str()), 0);
    EXPECT_TRUE(wait_for({WT_KIND_MOVED, "sub", "moved"}));
    write_plain("wt/moved/c.txt", "3");
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "moved/c.txt", ""}));
    ASSERT_EQ(g_unlink(path("wt/moved/c.txt").c_str()), 0);
    EXPECT_TRUE(wait_for({WT_KIND_REMOVED, "moved/c.txt", ""}));
}

TEST_F(MonitorTest, MovesAcrossTheBoundaryAndOverflow)
{
    write_file("outside/in.txt", "x");
    write_file("wt/leave.txt", "y");
    ASSERT_EQ(g_rename(path("outside").c_str(), path("wt/came").c_str()), 0);
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "came", ""}));
    ASSERT_EQ(g_rename(path("wt/leave.txt").c_str(), path("left.txt").c_str()), 0);
    EXPECT_TRUE(wait_for({WT_KIND_REMOVED, "leave.txt", ""}));

    drov_wt_monitor_inject_overflow(mon);
    EXPECT_TRUE(wait_for({WT_KIND_OVERFLOWED, "", ""}));
}

TEST_F(MonitorTest, WatchTwiceUnwatchUnknownAndRecentPaths)
{
    EXPECT_EQ(drov_wt_monitor_watch_repo(mon, "repo-1", path("wt").c_str()), 0);
    WTStatus *again = drov_wt_monitor_get_worktree_status(mon, "repo-1");
    EXPECT_EQ(again, status);
    wt_status_unref(again);
    EXPECT_EQ(drov_wt_monitor_unwatch_repo(mon, "nobody"), 0);
    EXPECT_EQ(drov_wt_monitor_watch_repo(mon, "repo-2", path("missing").c_str()), -1);

    WTStatus *s = wt_status_new("r");
    wt_status_queue_event(s, wt_event_new(WT_KIND_UPDATED, "f", NULL));
    wt_status_queue_event(s, wt_event_new(WT_KIND_UPDATED, "f", NULL));
    EXPECT_EQ(g_queue_get_length(s->event_q), 2u);
    EXPECT_EQ(g_queue_get_length(s->recent_paths), 1u);
    wt_status_unref(s);

    EXPECT_EQ(drov_wt_monitor_unwatch_repo(mon, "repo-1"), 0);
    EXPECT_EQ(drov_wt_monitor_get_worktree_status(mon, "repo-1"), nullptr);
}

}  // namespace
