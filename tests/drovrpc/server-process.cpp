/*
 * Runs the test RPC server as a child process and supplies the temp dirs, raw sockets and clients
 * that tests need around it. The constructor spawns the server and blocks until it reports that it
 * listens, so a client can connect as soon as ok() is true. The child's standard input keeps it
 * alive: the destructor closes that pipe, waits for the exit and only then removes the directory.
 */
#include "tests/drovrpc/server-process.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/build-paths.h"

int raw_connect(const std::string &path)
{
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string make_temp_dir(const char *tmpl)
{
    char *dir = g_dir_make_tmp(tmpl, NULL);
    std::string result = dir ? dir : "";
    g_free(dir);
    return result;
}

void remove_tree(const std::string &dir)
{
    // An empty name is what make_temp_dir returns on failure, so there is nothing to remove.
    if (dir.empty())
        return;
    char *quoted = g_shell_quote(dir.c_str());
    char *cmd = g_strdup_printf("rm -rf %s", quoted);
    int status = system(cmd);
    (void)status;
    g_free(cmd);
    g_free(quoted);
}

ServerProcess::ServerProcess(bool world_reachable)
{
    dir_ = make_temp_dir("drovrpc-XXXXXX");
    path_ = dir_ + "/server.sock";
    if (world_reachable)
        chmod(dir_.c_str(), 0755);
    const char *argv[] = {zelvora_test_rpc_server_binary(), path_.c_str(), NULL};
    int stdout_fd = -1;
    GError *error = NULL;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would leave no child for the later waitpid calls.
    if (!g_spawn_async_with_pipes(NULL, (char **)argv, NULL, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL,
                                  &pid_, &stdin_fd_, &stdout_fd, NULL, &error)) {
        g_printerr("cannot start test server: %s\n", error->message);
        g_error_free(error);
        pid_ = 0;
        return;
    }
    // The server prints "ready" once it listens.
    FILE *out = fdopen(stdout_fd, "r");
    char line[32] = "";
    // End of output or any other first line counts as a failed start. kill_now clears pid_, which
    // makes ok() false.
    if (!fgets(line, sizeof line, out) || g_strcmp0(line, "ready\n") != 0)
        kill_now();
    fclose(out);
    // Only possible now: the socket file does not exist before the server listens.
    if (world_reachable && pid_ > 0)
        chmod(path_.c_str(), 0666);
}

ServerProcess::~ServerProcess()
{
    if (stdin_fd_ >= 0)
        close(stdin_fd_); // the server ends when its input closes
    if (pid_ > 0) {
        int status;
        waitpid(pid_, &status, 0);
    }
    remove_tree(dir_);
}

void ServerProcess::kill_now()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor does not wait for it again and a second call
    // does nothing.
    pid_ = 0;
}

DrovrpcClient *ServerProcess::client(const char *service) const
{
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path_.c_str());
    if (drovrpc_named_pipe_client_connect(pipe) < 0) {
        drovrpc_free_named_pipe_client(pipe);
        return NULL;
    }
    return drovrpc_client_with_named_pipe_transport(pipe, service);
}
