/*
 * Checks that drov_pipe gives a pair of connected ends that both read and write. Data is sent each
 * way on one thread, then in bulk against a reader thread, then over many pairs made at the same
 * time. The caller closes both ends.
 */
#include "common/utils/pipe.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Pipe, RoundTripBothWays)
{
    int fds[2];
    ASSERT_EQ(drov_pipe(fds), 0);
    // Zeroed so that the four bytes read are followed by a NUL for EXPECT_STREQ.
    char buf[8] = {0};
    EXPECT_EQ(drov_pipe_write_full(fds[1], "ping", 4), 4);
    EXPECT_EQ(drov_pipe_read_full(fds[0], buf, 4), 4);
    EXPECT_STREQ(buf, "ping");
    EXPECT_EQ(drov_pipe_write_once(fds[0], "pong", 4), 4);
    EXPECT_EQ(drov_pipe_read_once(fds[1], buf, 4), 4);
    EXPECT_STREQ(buf, "pong");

    // The peer's close ends a full read early with the count so far, and a
    // write to a closed peer is an error rather than a SIGPIPE.
    EXPECT_EQ(drov_pipe_write_full(fds[1], "ab", 2), 2);
    drov_pipe_close(fds[1]);
    EXPECT_EQ(drov_pipe_read_full(fds[0], buf, 8), 2);
    EXPECT_EQ(drov_pipe_write_full(fds[0], "x", 1), -1);
    drov_pipe_close(fds[0]);
}

TEST(Pipe, LargeTransferWithConcurrentReader)
{
    int fds[2];
    ASSERT_EQ(drov_pipe(fds), 0);
    // 1 MiB is more than default kernel buffers hold, so writing it all before reading could block
    // for good; hence the reader thread.
    std::vector<char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 7);
    std::vector<char> got(data.size());
    std::thread reader([&] {
        EXPECT_EQ(drov_pipe_read_full(fds[0], got.data(), got.size()),
                  (gssize)got.size());
    });
    EXPECT_EQ(drov_pipe_write_full(fds[1], data.data(), data.size()),
              (gssize)data.size());
    // The reader fills got until it ends, so the comparison and the closes must wait for it.
    reader.join();
    EXPECT_EQ(got, data);
    drov_pipe_close(fds[0]);
    drov_pipe_close(fds[1]);
}

TEST(Pipe, ConcurrentCreationPairsCorrectly)
{
    const int threads = 8, rounds = 50;
    std::vector<std::thread> pool;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it; failures is shared and outlives the
        // threads, which are joined below.
        pool.emplace_back([t, &failures] {
            for (int r = 0; r < rounds; ++r) {
                int fds[2];
                if (drov_pipe(fds) < 0) {
                    ++failures;
                    continue;
                }
                // With r below 50 each number is unique: thread 3 in round 7 sends 3007. An end
                // mixed up with another thread's pair would deliver a different number.
                int sent = t * 1000 + r, got = -1;
                if (drov_pipe_write_full(fds[1], &sent, sizeof(sent)) != sizeof(sent) ||
                    drov_pipe_read_full(fds[0], &got, sizeof(got)) != sizeof(got) ||
                    got != sent)
                    ++failures;
                drov_pipe_close(fds[0]);
                drov_pipe_close(fds[1]);
            }
        });
    }
    for (auto &th : pool)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
