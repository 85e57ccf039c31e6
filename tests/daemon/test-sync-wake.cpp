// The sync loop's wake: notes from the notification thread reach the main
// loop as one event per batch, and none is lost between a take and a note.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "sync-mgr-wake.h"

namespace {

struct Posts {
    std::atomic<int> count{0};
    static void post(void *data) { ((Posts *)data)->count++; }
};

void collect(GHashTable *taken, std::set<std::string> *into)
{
    GHashTableIter it;
    gpointer id;
    g_hash_table_iter_init(&it, taken);
    while (g_hash_table_iter_next(&it, &id, NULL))
        into->insert((const char *)id);
    g_hash_table_destroy(taken);
}

TEST(SyncWake, BurstOfNotesPostsOnceUntilTakenThenAgain)
{
    Posts posts;
    SyncWake *w = sync_wake_new(Posts::post, &posts);
    std::thread noters[4];
    for (auto &t : noters)
        t = std::thread([w] {
            for (int i = 0; i < 500; i++)
                sync_wake_note(w, i % 2 ? "lib-a" : "lib-b");
        });
    for (auto &t : noters)
        t.join();
    EXPECT_EQ(posts.count, 1);
    std::set<std::string> seen;
    collect(sync_wake_take(w), &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"lib-a", "lib-b"}));
    sync_wake_note(w, "lib-a");
    EXPECT_EQ(posts.count, 2) << "a note after the take posts again";
    seen.clear();
    collect(sync_wake_take(w), &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"lib-a"}));
    sync_wake_free(w);
}

// The main loop takes whenever an event came while notes keep arriving:
// every note is in some take, and every post is answered by one take
// (a note that slipped between a take and the flag would wait for ever).
TEST(SyncWake, NoNoteIsLostWhileTheMainLoopTakes)
{
    Posts posts;
    SyncWake *w = sync_wake_new(Posts::post, &posts);
    const int n = 20000;
    std::atomic<bool> done{false};
    std::thread noter([&] {
        for (int i = 0; i < n; i++)
            sync_wake_note(w, std::to_string(i).c_str());
        done = true;
    });
    std::set<std::string> seen;
    int takes = 0;
    while (!done || takes < posts.count) {
        if (takes < posts.count) {
            takes++;
            collect(sync_wake_take(w), &seen);
        }
    }
    noter.join();
    EXPECT_EQ(seen.size(), (size_t)n);
    EXPECT_EQ(takes, posts.count.load());
    EXPECT_LE(posts.count, n);
    sync_wake_free(w);
}

TEST(SyncWake, OneLibraryIsWokenAtMostOncePerSpacing)
{
    const gint64 now = 1000 * G_USEC_PER_SEC;
    struct Case {
        gint64 last;
        gboolean spaced;
    } cases[] = {
        {0, TRUE},  // never woken
        {now - 1, FALSE},
        {now - SYNC_WAKE_SPACING_US + 1, FALSE},
        {now - SYNC_WAKE_SPACING_US, TRUE},
        {now - 60 * G_USEC_PER_SEC, TRUE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sync_wake_spaced(c.last, now), c.spaced) << now - c.last;
}

}  // namespace
