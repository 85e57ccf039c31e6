// The worktree monitor on a real folder, with tolerant waits.
#include "common/worktree/wt-monitor.h"
#include "wt-fixture.h"

#include <algorithm>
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
    // Runs "mv A B", "touch A", "mkdir A", "rm A" or "rmdir A" on paths
    // below the test folder.
    void run_op(const std::string &op)
    {
        g_auto(GStrv) w = g_strsplit(op.c_str(), " ", -1);
        std::string a = path(w[1]);
        int rc = 0;
        if (g_str_equal(w[0], "mv"))
            rc = g_rename(a.c_str(), path(w[2]).c_str());
        else if (g_str_equal(w[0], "touch"))
            write_plain(w[1], "t");
        else if (g_str_equal(w[0], "mkdir"))
            rc = g_mkdir(a.c_str(), 0755);
        else if (g_str_equal(w[0], "rm"))
            rc = g_unlink(a.c_str());
        else
            rc = g_rmdir(a.c_str());
        ASSERT_EQ(rc, 0) << op;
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

struct MoveCase {
    const char *name;
    std::vector<std::string> files;  // made before the watch sees anything
    std::vector<std::string> ops;
    std::vector<Ev> want;            // consecutive duplicates collapsed
    // May be missed: a folder that arrives is watched only once its own
    // event is handled, and that event makes the consumer scan it anyway.
    std::vector<Ev> maybe = {};
};

// Folders moved out of, into and inside the worktree, each followed at
// once by changes at the new place: records from a folder that left the
// worktree must not reach its old watches.
TEST_F(MonitorTest, FolderMovesFollowedByChangesInside)
{
    const std::vector<MoveCase> cases = {
        {"out, then a file created inside", {"wt/d1/x"},
         {"mv wt/d1 out/d1", "touch out/d1/new"}, {{WT_KIND_REMOVED, "d1", ""}}},
        {"out, then a folder and a file inside", {"wt/d2/x"},
         {"mv wt/d2 out/d2", "mkdir out/d2/sub", "touch out/d2/sub/f"},
         {{WT_KIND_REMOVED, "d2", ""}}},
        {"out, then renamed inside", {"wt/d3/x"},
         {"mv wt/d3 out/d3", "mv out/d3/x out/d3/y"}, {{WT_KIND_REMOVED, "d3", ""}}},
        {"out, then a file moved into it", {"wt/d4/x", "out/f4"},
         {"mv wt/d4 out/d4", "mv out/f4 out/d4/f4"}, {{WT_KIND_REMOVED, "d4", ""}}},
        {"out, then deleted", {"wt/d5/x"},
         {"mv wt/d5 out/d5", "rm out/d5/x", "rmdir out/d5"}, {{WT_KIND_REMOVED, "d5", ""}}},
        {"nested folder out, then its parent", {"wt/d6/sub/x"},
         {"mv wt/d6/sub out/sub6", "touch out/sub6/n", "mv wt/d6 out/d6", "touch out/d6/n"},
         {{WT_KIND_REMOVED, "d6/sub", ""}, {WT_KIND_REMOVED, "d6", ""}}},
        {"renamed inside, then created", {"wt/d7/x"},
         {"mv wt/d7 wt/e7", "touch wt/e7/new"},
         {{WT_KIND_MOVED, "d7", "e7"}, {WT_KIND_UPDATED, "e7/new", ""}}},
        {"moved in, then created", {"out/d8/x"},
         {"mv out/d8 wt/d8", "touch wt/d8/new"},
         {{WT_KIND_UPDATED, "d8", ""}}, {{WT_KIND_UPDATED, "d8/new", ""}}},
        {"out and back in under another name", {"wt/d9/x"},
         {"mv wt/d9 out/d9", "mv out/d9 wt/d9b", "touch wt/d9b/new"},
         {{WT_KIND_REMOVED, "d9", ""}, {WT_KIND_UPDATED, "d9b", ""}},
         {{WT_KIND_UPDATED, "d9b/new", ""}}},
        {"into a subfolder, then created", {"wt/d10/x", "wt/p10/keep"},
         {"mv wt/d10 wt/p10/d10", "touch wt/p10/d10/new"},
         {{WT_KIND_MOVED, "d10", "p10/d10"}, {WT_KIND_UPDATED, "p10/d10/new", ""}}},
    };
    g_mkdir(path("out").c_str(), 0755);
    int round = 0;
    // Events seen up to a marker file written after the step; inotify keeps
    // the order within one instance, so nothing of the step comes later.
    auto settle = [&]() {
        std::string marker = "marker-" + std::to_string(round++);
        write_plain("wt/" + marker, "m");
        EXPECT_TRUE(wait_for({WT_KIND_UPDATED, marker, ""})) << marker;
        std::vector<Ev> got;
        for (const Ev &e : seen)
            if (e.path.rfind("marker-", 0) != 0 && (got.empty() || !(got.back() == e)))
                got.push_back(e);
        seen.clear();
        return got;
    };
    for (const MoveCase &c : cases) {
        for (const std::string &f : c.files)
            write_file(f, "data");
        settle();
        for (const std::string &op : c.ops)
            run_op(op);
        std::vector<Ev> got;
        for (const Ev &e : settle())
            if (std::find(c.maybe.begin(), c.maybe.end(), e) == c.maybe.end())
                got.push_back(e);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], c.want[i]) << c.name << " #" << i << ": " << got[i].type
                                         << " " << got[i].path << " " << got[i].new_path;
    }
    // Still watching after all of it.
    write_plain("wt/d7b", "1");
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "d7b", ""}));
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
    wt_status_queue_event(s, wt_event_new(WT_KIND_REMOVED, "f", NULL));
    wt_status_queue_event(s, wt_event_new(WT_KIND_UPDATED, "f", NULL));
    // Two updates in a row are one; a deletion between keeps both sides.
    EXPECT_EQ(g_queue_get_length(s->event_q), 3u);
    EXPECT_EQ(g_queue_get_length(s->recent_paths), 1u);
    wt_status_unref(s);

    EXPECT_EQ(drov_wt_monitor_unwatch_repo(mon, "repo-1"), 0);
    EXPECT_EQ(drov_wt_monitor_get_worktree_status(mon, "repo-1"), nullptr);
}

// Unwatching forgets the watches of every folder, not only the top one: a
// change in a subfolder afterwards once reached the freed library.
TEST_F(MonitorTest, UnwatchForgetsSubfoldersAndWatchingAgainWorks)
{
    auto rewatch = [&] {
        ASSERT_EQ(drov_wt_monitor_watch_repo(mon, "repo-1", path("wt").c_str()), 0);
        wt_status_unref(status);
        status = drov_wt_monitor_get_worktree_status(mon, "repo-1");
        ASSERT_NE(status, nullptr);
        seen.clear();
    };
    ASSERT_EQ(drov_wt_monitor_unwatch_repo(mon, "repo-1"), 0);
    g_mkdir_with_parents(path("wt/a/b").c_str(), 0755);
    write_plain("wt/a/b/f", "1");
    rewatch();  // arming watches a and a/b too
    write_plain("wt/a/b/f", "2");
    ASSERT_TRUE(wait_for({WT_KIND_UPDATED, "a/b/f", ""}));
    ASSERT_EQ(drov_wt_monitor_unwatch_repo(mon, "repo-1"), 0);
    write_plain("wt/a/b/f", "3");
    write_plain("wt/a/g", "3");
    rewatch();
    write_plain("wt/a/b/f", "4");
    EXPECT_TRUE(wait_for({WT_KIND_UPDATED, "a/b/f", ""}));
}

}  // namespace
