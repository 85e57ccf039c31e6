// Writes the seed corpus of rpc-request-fuzz: the frames that the client
// really sends for a set of the daemon's declared calls, captured on a
// socket, one file per call, plus one file holding them all in a row.
// Usage: rpc-request-seeds OUTPUT_DIR
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "drovrpc/client.h"
#include "drovrpc/frame.h"
#include "lib/rpc-contract.h"

namespace rpc = drovik_rpc;

namespace {

// Puts back the header that drovrpc_frame_read strips: the body length in four bytes, lowest
// first. A body of 300 bytes gets 2c 01 00 00.
std::string frame_bytes(const char *body, size_t len)
{
    unsigned char header[4] = {(unsigned char)len, (unsigned char)(len >> 8),
                               (unsigned char)(len >> 16), (unsigned char)(len >> 24)};
    return std::string((const char *)header, 4) + std::string(body, len);
}

// Answers every request with no result and keeps the frames it got.
void capture(int listen_fd, const std::string &out_dir, std::string *all)
{
    int fd;
    // Serves one connection at a time and leaves the loop when accept fails, which main brings
    // about by shutting the socket down.
    while ((fd = accept(listen_fd, NULL, NULL)) >= 0) {
        GError *error = NULL;
        size_t len = 0;
        char *request;
        // Runs until the read gives no further request, normally because the client has closed its
        // end.
        while ((request = drovrpc_frame_read(fd, DROVRPC_MAX_REQUEST, &len, &error))) {
            json_t *root = json_loadb(request, len, 0, NULL);
            // The first element of the "request" array is the function name, used as the file
            // name. It points into root, so root is released only after the file is written.
            const char *fname = json_string_value(json_array_get(json_object_get(root, "request"), 0));
            const std::string bytes = frame_bytes(request, len);
            *all += bytes;
            // A second call of the same function would replace this file, though both frames would
            // stay in the combined one.
            g_file_set_contents((out_dir + "/" + fname).c_str(), bytes.data(), bytes.size(), NULL);
            json_decref(root);
            g_free(request);
            const char reply[] = "{\"ret\":null}";
            drovrpc_frame_write(fd, reply, strlen(reply), NULL);
        }
        g_clear_error(&error);
        close(fd);
    }
}

// Returns NULL when the connection fails, after freeing the pipe. On success the pipe goes into
// the client, and main frees both with one call.
DrovrpcClient *connect_to(const char *path, const char *service)
{
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path);
    if (drovrpc_named_pipe_client_connect(pipe) < 0) {
        drovrpc_free_named_pipe_client(pipe);
        return NULL;
    }
    return drovrpc_client_with_named_pipe_transport(pipe, service);
}

// Only the requests matter here; results are dropped. The error is cleared after each call because
// GLib expects it to be NULL when it is passed on again.
void make_calls(DrovrpcClient *plain)
{
    const char *repo = "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d";
    GError *error = NULL;
    g_free(rpc::get_config.call(plain, &error, "use_proxy"));
    g_clear_error(&error);
    rpc::set_config_int.call(plain, &error, "proxy_port", 3128);
    g_clear_error(&error);
    // Mixes quotes, a non-ASCII letter, a null, an empty string and JSON inside a string, so the
    // seed contains escapes and nested text.
    g_free(rpc::clone.call(plain, &error, repo, 1, "Docs \"quoted\" ü", "/home/u/Docs", "tok",
                           nullptr, "", "a@b.example", "rk", 4, "{\"is_readonly\":0}"));
    g_clear_error(&error);
    g_list_free_full(rpc::get_repo_list.call(plain, &error, -1, -1), g_object_unref);
    g_clear_error(&error);
    g_free(rpc::get_path_sync_status.call(plain, &error, repo, "/a/b/", 1));
    g_clear_error(&error);
    // The reply carries a null result, and g_object_unref does not accept NULL, unlike g_free and
    // json_decref.
    if (GObject *info = (GObject *)rpc::generate_magic_and_random_key.call(
            plain, &error, 4, repo, "secret", "argon2id", "2,102400,8"))
        g_object_unref(info);
    g_clear_error(&error);
    json_decref(rpc::get_sync_notification.call(plain, &error));
    g_clear_error(&error);
}

void make_threaded_calls(DrovrpcClient *threaded)
{
    GError *error = NULL;
    g_list_free_full(rpc::diff.call(threaded, &error, "0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", "",
                                    "0123456789abcdef0123456789abcdef01234567", 1),
                     g_object_unref);
    g_clear_error(&error);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    char *dir = g_dir_make_tmp("rpc-seeds-XXXXXX", NULL);
    std::string path = std::string(dir) + "/s.sock";
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array. Copying at most one byte less than its size into the zeroed
    // struct keeps it terminated.
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int listen_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // The socket listens before the thread starts, so the first connection can queue even if
    // accept has not been reached yet.
    if (bind(listen_fd, (struct sockaddr *)&addr, sizeof addr) < 0 || listen(listen_fd, 4) < 0) {
        perror("rpc-request-seeds");
        return 1;
    }
    std::string all;
    // The thread gets its own copy of the directory name but a pointer to all, which main must
    // leave alone until the join.
    std::thread server(capture, listen_fd, std::string(argv[1]), &all);
    // One connection after the other: the capture serves them in turn.
    DrovrpcClient *plain = connect_to(path.c_str(), DROVIK_RPC_SERVICE);
    make_calls(plain);
    drovrpc_free_client_with_pipe_transport(plain);
    DrovrpcClient *threaded = connect_to(path.c_str(), DROVIK_THREADED_RPC_SERVICE);
    make_threaded_calls(threaded);
    drovrpc_free_client_with_pipe_transport(threaded);
    shutdown(listen_fd, SHUT_RDWR); // ends accept once the last connection is read
    // After the join the thread no longer appends to all, so it can be read below, and listen_fd
    // is no longer in use.
    server.join();
    close(listen_fd);
    // The socket file has to go first, since rmdir removes only empty directories.
    unlink(path.c_str());
    rmdir(dir);
    g_free(dir);
    g_file_set_contents((std::string(argv[1]) + "/all-calls").c_str(), all.data(), all.size(), NULL);
    return 0;
}
