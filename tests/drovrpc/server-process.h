// A test server running as a child process on a socket in its own temp dir.
#pragma once

#include "drovrpc/client.h"

#include <glib.h>
#include <string>

class ServerProcess {
public:
    // `world_reachable`: the dir and socket are opened to every uid, so that
    // only the server's own peer check can refuse a foreign caller.
    explicit ServerProcess(bool world_reachable = false);
    ~ServerProcess();
    bool ok() const { return pid_ > 0; }
    const std::string &path() const { return path_; }
    void kill_now(); // SIGKILL, as a crash would
    // A connected client of `service`, or NULL.
    DrovrpcClient *client(const char *service) const;

private:
    std::string dir_;
    std::string path_;
    GPid pid_ = 0;
    int stdin_fd_ = -1;
};

// A socket connected to the Unix socket at path, or -1.
int raw_connect(const std::string &path);

// A fresh temp dir (removed by the caller with remove_tree).
std::string make_temp_dir(const char *tmpl);
void remove_tree(const std::string &dir);
