#pragma once
// A connected pair of stream sockets used to wake threads and the main loop.
#include <glib.h>
#include <stddef.h>

// fds[0] and fds[1] are connected both ways (close-on-exec). 0 or -1 with
// both elements -1.
int drov_pipe(int fds[2]);
void drov_pipe_close(int fd);

// Until n bytes or the peer closes; returns the count or -1. Retries EINTR.
gssize drov_pipe_read_full(int fd, void *buf, size_t n);
// All n bytes; returns n or -1. Retries EINTR.
gssize drov_pipe_write_full(int fd, const void *buf, size_t n);
// One receive / send.
gssize drov_pipe_read_once(int fd, void *buf, size_t n);
gssize drov_pipe_write_once(int fd, const void *buf, size_t n);

// The same contracts for any socket.
gssize drov_socket_read_full(int fd, void *buf, size_t n);
gssize drov_socket_write_full(int fd, const void *buf, size_t n);
