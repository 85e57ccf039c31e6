// Sync-protocol transfers over loopback against testserver/, beside rsync
// moving the same tree to and from an rsync daemon on 127.0.0.1.
//
//   transfer-bench [--size-mb N] [--files N] [--file-kb N] [--workdir DIR]
//
// Two trees are measured: one file of --size-mb MiB (default 1024) and
// --files files of --file-kb KiB (default 10,000 of 4 KiB, in 100 folders).
// For each tree:
//   - the tree is committed into a fresh local store (indexing; not timed);
//   - upload (timed): a new library on the server, then one upload task
//     from permission check to branch update, all blocks sent;
//   - download (timed): a clone into a second fresh store: commit, fs
//     objects, and every block fetched and stored as the checkout's block
//     fetch does (3 at a time). Nothing is written into a worktree: the
//     checkout into files belongs to the repository manager;
//   - rsync up and rsync down (timed): `rsync -a` of the same tree into the
//     daemon's module and back into an empty folder.
// It prints MB/s (MiB of file content per second) and files/s of each, and
// the ratio of each transfer to rsync's, with the CPU time the client side
// (this process) spent on each transfer. At the end it measures the CPU time
// the process spends over 10 s with an idle notification websocket.
#include <event2/event.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "http-download.h"
#include "http-tx-mgr.h"
#include "http-upload.h"
#include "notif-mgr.h"
#include "session-managers.h"
#include "session.h"
#include "sync-fixture.h"
#include "test-server.h"

namespace {

struct Options {
    int size_mb = 1024;
    int files = 10000;
    int file_kb = 4;
    std::string workdir = "/var/tmp";
};

double now()
{
    return g_get_monotonic_time() / 1e6;
}

// One daemon session on its own data folder, with the transfer manager.
struct Session {
    DrovikSession *s = nullptr;
    std::vector<TaskEnd> ends;

    explicit Session(const std::string &root)
    {
        s = drovik_session_new((root + "/data").c_str(), (root + "/wt").c_str(),
                               (root + "/config").c_str());
        if (!s)
            abort();
        drovik = s;
        drovik_session_prepare(s);
        http_tx_manager_start(s->http_tx_mgr);
        for (const char *sig : {"repo-http-fetched", "repo-http-uploaded"})
            g_signal_connect(s, sig, G_CALLBACK(+[](DrovikSession *, HttpTxTask *t, gpointer d) {
                                 ((std::vector<TaskEnd> *)d)
                                     ->push_back({http_tx_task_get_state(t),
                                                  http_tx_task_get_error(t)});
                             }),
                             &ends);
    }
    ~Session()
    {
        drovik_session_close(s);
        g_object_unref(s);
        drovik = NULL;
    }
    bool wait_end()
    {
        size_t n = ends.size();
        while (ends.size() == n) {
            event_base_loop(s->ev_base, EVLOOP_ONCE | EVLOOP_NONBLOCK);
            g_usleep(1000);
        }
        return ends.back().state == TX_STATE_FINISHED;
    }
};

void run(const char *cmd)
{
    if (system(cmd) != 0) {
        fprintf(stderr, "failed: %s\n", cmd);
        exit(1);
    }
}

struct Rsyncd {
    int pid = -1;
    int port = 0;
    void start(const std::string &dir)
    {
        port = 20000 + (int)(getpid() % 20000);
        std::string conf = dir + "/rsyncd.conf";
        g_mkdir_with_parents((dir + "/module").c_str(), 0700);
        std::string text = "use chroot = no\nlog file = " + dir + "/rsyncd.log\n[bench]\npath = " +
                           dir + "/module\nread only = no\nuid = root\ngid = root\n";
        g_file_set_contents(conf.c_str(), text.c_str(), -1, NULL);
        pid = fork();
        if (pid == 0) {
            std::string p = std::to_string(port);
            execlp("rsync", "rsync", "--daemon", "--no-detach", "--address=127.0.0.1",
                   ("--port=" + p).c_str(), ("--config=" + conf).c_str(), (char *)NULL);
            _exit(127);
        }
        g_usleep(500 * 1000);
    }
    ~Rsyncd()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, NULL, 0);
        }
    }
};

struct Result {
    double seconds;
    bool ok;
    double cpu;  // CPU seconds of this process (the daemon side); < 0: not measured
};

double cpu_seconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void report(const char *what, double mib, int files, Result r, double rsync_seconds)
{
    printf("  %-10s %8.2f s  %9.1f MB/s  %9.0f files/s", what, r.seconds, mib / r.seconds,
           files / r.seconds);
    if (r.cpu >= 0)
        printf("  client CPU %5.2f s", r.cpu);
    if (rsync_seconds > 0)
        printf("  %.2fx rsync's speed", rsync_seconds / r.seconds);
    printf("%s\n", r.ok ? "" : "  (FAILED)");
    fflush(stdout);
}

void measure_tree(const char *name, const std::string &tree, double mib, int files,
                  const std::string &work, TestServer &server, Rsyncd &rsyncd, int round)
{
    printf("%s: %d files, %.0f MiB\n", name, files, mib);
    std::string repo, token, head;
    server.add_library(name, &repo, &token, &head);
    std::string up_root = work + "/up-" + std::to_string(round);
    Result up, down;
    {
        Session a(up_root);
        // The local store starts from the server's first commit, as a
        // synced library does.
        HttpTxDownloadArgs d = {repo.c_str(), 1, server.url.c_str(), token.c_str(),
                                head.c_str(), TRUE, NULL, NULL, 2, kTestUser, NULL, FALSE,
                                name, fetch_blocks_step, NULL};
        http_tx_manager_start_download(a.s->http_tx_mgr, &d, NULL);
        a.wait_end();
        commit_folder(repo, tree, head.c_str());
        HttpTxUploadArgs u = {repo.c_str(), 1, server.url.c_str(), token.c_str(), 2, FALSE, name};
        double t0 = now(), c0 = cpu_seconds();
        http_tx_manager_start_upload(a.s->http_tx_mgr, &u, NULL);
        up.ok = a.wait_end();
        up.seconds = now() - t0;
        up.cpu = cpu_seconds() - c0;
        head = branch_head(repo, "local");
    }
    {
        Session b(work + "/down-" + std::to_string(round));
        HttpTxDownloadArgs d = {repo.c_str(), 1, server.url.c_str(), token.c_str(),
                                head.c_str(), TRUE, NULL, NULL, 2, kTestUser, NULL, FALSE,
                                name, fetch_blocks_step, NULL};
        double t0 = now(), c0 = cpu_seconds();
        http_tx_manager_start_download(b.s->http_tx_mgr, &d, NULL);
        down.ok = b.wait_end();
        down.seconds = now() - t0;
        down.cpu = cpu_seconds() - c0;
    }
    std::string url = "rsync://127.0.0.1:" + std::to_string(rsyncd.port) + "/bench/" + name;
    std::string dest = work + "/rsync-down-" + std::to_string(round);
    double t0 = now();
    run(("rsync -a " + tree + "/ " + url + "/").c_str());
    double rsync_up = now() - t0;
    t0 = now();
    run(("rsync -a " + url + "/ " + dest + "/").c_str());
    double rsync_down = now() - t0;
    report("upload", mib, files, up, rsync_up);
    report("rsync up", mib, files, {rsync_up, true, -1}, 0);
    report("download", mib, files, down, rsync_down);
    report("rsync down", mib, files, {rsync_down, true, -1}, 0);
}

void measure_idle_websocket(const std::string &work, TestServer &server)
{
    Session a(work + "/idle");
    notif_manager_connect_server(a.s->notif_mgr, server.url.c_str(), FALSE);
    double end = now() + 5;
    while (!notif_manager_is_connected(a.s->notif_mgr, server.url.c_str()) && now() < end)
        g_usleep(10000);
    double cpu = cpu_seconds();
    g_usleep(10 * G_USEC_PER_SEC);
    printf("idle websocket: %.3f s of CPU over 10 s (%s)\n", cpu_seconds() - cpu,
           notif_manager_is_connected(a.s->notif_mgr, server.url.c_str()) ? "connected"
                                                                          : "NOT connected");
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--size-mb")
            o.size_mb = atoi(argv[i + 1]);
        else if (a == "--files")
            o.files = atoi(argv[i + 1]);
        else if (a == "--file-kb")
            o.file_kb = atoi(argv[i + 1]);
        else if (a == "--workdir")
            o.workdir = argv[i + 1];
    }
    drovik_managers_global_init();
    std::string work = o.workdir + "/transfer-bench-" + std::to_string(getpid());
    g_mkdir_with_parents(work.c_str(), 0700);
    TestServer server;
    if (!server.start(work + "/server"))
        return 1;
    Rsyncd rsyncd;
    rsyncd.start(work + "/rsyncd");

    std::string big = work + "/tree-big", small = work + "/tree-small";
    make_tree(big, 1, 1, (size_t)o.size_mb << 20, 1);
    make_tree(small, o.files, 100, (size_t)o.file_kb << 10, 2);
    measure_tree("big", big, o.size_mb, 1, work, server, rsyncd, 1);
    measure_tree("small", small, o.files * o.file_kb / 1024.0, o.files, work, server, rsyncd, 2);
    measure_idle_websocket(work, server);
    server.stop();
    run(("rm -rf " + work).c_str());
    return 0;
}
