// Serves the test functions on the socket given as the only argument.
// Prints "ready" once listening and serves until its standard input closes,
// so it never outlives the test that started it.
#include "drovrpc/server.h"
#include "tests/drovrpc/test-functions.h"

#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    test_functions_register();
    DrovrpcNamedPipeServer *server = drovrpc_create_named_pipe_server(argv[1]);
    if (!server || drovrpc_named_pipe_server_start(server) < 0)
        return 1;
    printf("ready\n");
    fflush(stdout);
    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    drovrpc_free_named_pipe_server(server);
    return 0;
}
