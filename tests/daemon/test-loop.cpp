// Job manager, event manager and timers on a real session's main loop.
#include <event2/event.h>

#include <atomic>
#include <thread>

#include "daemon/event-mgr.h"
#include "daemon/job-mgr.h"
#include "daemon/timer.h"
#include "session-fixture.h"

namespace {

struct LoopFixture : SessionFixture {
    DrovikSession *s = NULL;
    void SetUp() override { ASSERT_NE(s = open_session(), nullptr); }
    void TearDown() override { close_session(s); }

    // Runs the loop until done is set or the time runs out.
    void run_until(const bool &done, int max_ms = 5000)
    {
        gint64 end = g_get_monotonic_time() + max_ms * 1000;
        while (!done && g_get_monotonic_time() < end)
            event_base_loop(s->ev_base, EVLOOP_ONCE | EVLOOP_NONBLOCK), g_usleep(1000);
    }
};

struct JobRecord {
    std::thread::id work_thread, done_thread;
    int result = 0;
    bool done = false;
};

void *job_work(void *data)
{
    JobRecord *r = (JobRecord *)data;
    r->work_thread = std::this_thread::get_id();
    return GINT_TO_POINTER(42);
}

JobRecord *current_job;
void job_done(void *result)
{
    current_job->result = GPOINTER_TO_INT(result);
    current_job->done_thread = std::this_thread::get_id();
    current_job->done = true;
}

}  // namespace

TEST_F(LoopFixture, JobResultReachesCompletionOnMainLoop)
{
    JobRecord rec;
    current_job = &rec;
    ASSERT_EQ(drov_job_manager_schedule_job(s->job_mgr, job_work, job_done, &rec), 0);
    run_until(rec.done);
    ASSERT_TRUE(rec.done);
    EXPECT_EQ(rec.result, 42);
    EXPECT_EQ(rec.done_thread, std::this_thread::get_id());
    EXPECT_NE(rec.work_thread, std::this_thread::get_id());
}

TEST_F(LoopFixture, JobsBeyondThePoolWaitTheirTurn)
{
    static std::atomic<int> running{0}, peak{0}, finished{0};
    auto work = [](void *) -> void * {
        int now = ++running;
        for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
        g_usleep(20000);
        --running;
        return NULL;
    };
    auto done = [](void *) { ++finished; };
    for (int i = 0; i < DROVIK_JOB_THREADS + 10; i++)
        ASSERT_EQ(drov_job_manager_schedule_job(s->job_mgr, work, done, NULL), 0);
    bool all = false;
    gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!all && g_get_monotonic_time() < end) {
        event_base_loop(s->ev_base, EVLOOP_ONCE | EVLOOP_NONBLOCK);
        all = finished == DROVIK_JOB_THREADS + 10;
        g_usleep(1000);
    }
    EXPECT_TRUE(all);
    EXPECT_LE(peak.load(), DROVIK_JOB_THREADS);
}

TEST_F(LoopFixture, EventsFromAnotherThreadReachTheirHandler)
{
    ASSERT_EQ(drov_event_manager_start(s->ev_mgr), 0);
    static int sum;
    static bool got_both;
    sum = 0;
    got_both = false;
    auto handler = [](DrovEvent *ev, void *user) {
        sum += GPOINTER_TO_INT(ev->data) * GPOINTER_TO_INT(user);
        got_both = sum == 30;
    };
    guint32 type = drov_event_manager_register(s->ev_mgr, handler, GINT_TO_POINTER(10));
    guint32 other = drov_event_manager_register(s->ev_mgr, handler, NULL);
    EXPECT_NE(type, other);
    std::thread poster([&] {
        drov_event_manager_add_event(s->ev_mgr, type, GINT_TO_POINTER(1));
        drov_event_manager_add_event(s->ev_mgr, type, GINT_TO_POINTER(2));
    });
    poster.join();
    run_until(got_both);
    EXPECT_EQ(sum, 30);
}

namespace {

struct TimerRecord {
    int fired = 0;
    int stop_after = 0;
    DrovTimer *handle = NULL;
    bool free_inside = false;
    bool done = false;
};

int timer_cb(void *data)
{
    TimerRecord *r = (TimerRecord *)data;
    if (++r->fired < r->stop_after)
        return 1;
    if (r->free_inside)
        drov_timer_free(&r->handle);
    r->done = true;
    return 0;
}

}  // namespace

TEST_F(LoopFixture, TimerRepeatsUntilCallbackReturnsZero)
{
    for (bool free_inside : {false, true}) {
        TimerRecord rec;
        rec.stop_after = 3;
        rec.free_inside = free_inside;
        gint64 start = g_get_monotonic_time();
        rec.handle = drov_timer_new(timer_cb, &rec, 30);
        ASSERT_NE(rec.handle, nullptr);
        run_until(rec.done);
        EXPECT_EQ(rec.fired, 3);
        EXPECT_GE(g_get_monotonic_time() - start, 90000);
        bool never = false;
        run_until(never, 100);  // a stopped timer does not fire again
        EXPECT_EQ(rec.fired, 3);
        EXPECT_EQ(rec.handle == NULL, free_inside);
    }
}

TEST_F(LoopFixture, FreedTimerNeverFires)
{
    TimerRecord rec;
    rec.stop_after = 100;
    rec.handle = drov_timer_new(timer_cb, &rec, 0);
    drov_timer_free(&rec.handle);
    EXPECT_EQ(rec.handle, nullptr);
    bool never = false;
    run_until(never, 50);
    EXPECT_EQ(rec.fired, 0);
}
