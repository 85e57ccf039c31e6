// The stream server under a serve function of its own: connections beyond
// the cap are closed at once, and a connection that ends frees its place.
#include "drovrpc/stream-server.h"
#include "tests/drovrpc/server-process.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <poll.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Echoes every byte until the peer goes.
void echo(int fd, void *)
{
    char byte;
    while (recv(fd, &byte, 1, 0) == 1 && send(fd, &byte, 1, MSG_NOSIGNAL) == 1) {
    }
}

// True when the server echoes a byte on fd within a second.
bool echoes(int fd)
{
    char byte = 'x';
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
        return false;
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 1000) == 1 && recv(fd, &byte, 1, 0) == 1 && byte == 'x';
}

TEST(StreamServer, CapsConnectionsAndReleasesFinishedOnes)
{
    std::string dir = make_temp_dir("drovrpc-stream-XXXXXX");
    std::string path = dir + "/s.sock";
    DrovrpcStreamServer *server = drovrpc_stream_server_new(path.c_str(), echo, nullptr, 2);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(drovrpc_stream_server_start(server), 0);

    std::vector<int> fds = {raw_connect(path), raw_connect(path)};
    for (int fd : fds)
        EXPECT_TRUE(echoes(fd));
    int extra = raw_connect(path);
    EXPECT_FALSE(echoes(extra));
    close(extra);

    close(fds.back());
    fds.pop_back();
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        int fd = raw_connect(path);
        served = echoes(fd);
        if (served)
            fds.push_back(fd);
        else
            close(fd), g_usleep(20 * 1000);
    }
    EXPECT_TRUE(served);

    drovrpc_stream_server_free(server); // ends the connections still open
    for (int fd : fds) {
        char byte;
        EXPECT_LE(recv(fd, &byte, 1, 0), 0);
        close(fd);
    }
    remove_tree(dir);
}

} // namespace
