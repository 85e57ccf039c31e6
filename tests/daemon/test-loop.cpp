// Job manager, event manager and timers on a real session's main loop.
#include <event2/event.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "event-mgr.h"
#include "job-mgr.h"
#include "timer.h"
#include "session-fixture.h"

namespace {

struct LoopFixture : SessionFixture {
    DrovikSession *s = NULL;
    void SetUp() override { ASSERT_NE(s = open_session(), nullptr); }
    void TearDown() override { close_session(s); }

    // Polls cond for up to five seconds.
    static bool wait_for(const std::function<bool()> &cond)
    {
        gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (!cond() && g_get_monotonic_time() < end)
            g_usleep(1000);
        return cond();
    }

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

// A job that runs until the manager's stop asks it to end (or, when
// ignores_stop, until the test releases it), then ends a little later, as
// work does that stops at its next file.
struct StoppableJob {
    DrovJobManager *mgr = NULL;
    bool ignores_stop = false;
    std::atomic<bool> started{false}, released{false}, ended{false};
    int result = 0;  // what work returns: &result
};

void *stoppable_work(void *data)
{
    StoppableJob *j = (StoppableJob *)data;
    j->started = true;
    while (j->ignores_stop ? !j->released.load() : !drov_job_manager_stopping(j->mgr))
        g_usleep(1000);
    g_usleep(50000);
    j->ended = true;
    return &j->result;
}

std::vector<void *> discarded;
void record_discard(void *p)
{
    discarded.push_back(p);
}

void never_done(void *)
{
    ADD_FAILURE() << "a completion ran after the stop";
}

// One thread: the second job waits in the queue when the stop comes. The
// stop waits for the running job, the queued one never runs, and neither
// completion runs: each job's discard gets the running job's result and
// the queued job's data.
TEST_F(LoopFixture, StopEndsRunningJobsAtTheirSafePointAndDropsQueuedOnes)
{
    DrovJobManager *mgr = drov_job_manager_new(s, 1);
    ASSERT_NE(mgr, nullptr);
    StoppableJob running, queued;
    running.mgr = queued.mgr = mgr;
    discarded.clear();
    ASSERT_EQ(drov_job_manager_schedule_job_full(mgr, stoppable_work, never_done, record_discard,
                                                 &running), 0);
    ASSERT_EQ(drov_job_manager_schedule_job_full(mgr, stoppable_work, never_done, record_discard,
                                                 &queued), 0);
    ASSERT_TRUE(wait_for([&] { return running.started.load(); }));
    EXPECT_FALSE(drov_job_manager_stopping(mgr));
    EXPECT_EQ(drov_job_manager_stop(mgr, 5000), 0);
    EXPECT_TRUE(running.ended) << "the stop returned before the running job ended";
    EXPECT_FALSE(queued.started) << "a queued job ran after the stop";
    drov_job_manager_free(mgr);
    std::vector<void *> expected{&running.result, &queued};
    std::sort(discarded.begin(), discarded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(discarded, expected);
}

// A job that does not stop in time: the stop gives up after its bound and
// says so, and the manager is kept until the job has ended.
TEST_F(LoopFixture, StopWaitsBoundedForAJobThatIgnoresIt)
{
    StoppableJob stubborn;
    stubborn.mgr = s->job_mgr;
    stubborn.ignores_stop = true;
    ASSERT_EQ(drov_job_manager_schedule_job(s->job_mgr, stoppable_work, never_done, &stubborn), 0);
    ASSERT_TRUE(wait_for([&] { return stubborn.started.load(); }));
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(drov_job_manager_stop(s->job_mgr, 200), -1);
    gint64 waited = g_get_monotonic_time() - start;
    EXPECT_GE(waited, 200000);
    EXPECT_LT(waited, 3 * G_USEC_PER_SEC);
    EXPECT_FALSE(stubborn.ended);
    stubborn.released = true;
    EXPECT_EQ(drov_job_manager_stop(s->job_mgr, 5000), 0);
    EXPECT_TRUE(stubborn.ended);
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

TEST_F(LoopFixture, TimerRepeatsUntilCallbackReturnsZero)
{
    for (bool free_inside : {false, true}) {
        TimerRecord rec;
        rec.stop_after = 3;
        rec.free_inside = free_inside;
        gint64 start = g_get_monotonic_time();
        rec.handle = drov_timer_new(s->ev_base, timer_cb, &rec, 30);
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
    rec.handle = drov_timer_new(s->ev_base, timer_cb, &rec, 0);
    drov_timer_free(&rec.handle);
    EXPECT_EQ(rec.handle, nullptr);
    bool never = false;
    run_until(never, 50);
    EXPECT_EQ(rec.fired, 0);
}

}  // namespace
