// zelvora-daemon: started by the GUI client with "-c", "-d" and "-w"; runs
// the sync engine on its main loop and answers RPC until it is told to stop.
#include <curl/curl.h>
#include <errno.h>
#include <event2/event.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cmdline.h"
#include "log.h"
#include "rpc-service.h"
#include "session-config.h"
#include "session-managers.h"
#include "session.h"
#include "zelvora-version.h"

namespace {

// Start failures also reach standard error (see drovik_log_set_echo_stderr).
int fail(const char *message)
{
    g_warning("%s", message);
    return 1;
}

// The event log sits beside the log file; with the log on standard output
// it stays in the configuration folder's "logs".
char *logs_dir(const DaemonOptions &o)
{
    if (strcmp(o.log_file, "-") == 0)
        return g_build_filename(o.config_dir, "logs", NULL);
    return g_path_get_dirname(o.log_file);
}

int open_logs(const DaemonOptions &o)
{
    char *dir = logs_dir(o);
    // A first start has no logs folder yet; logs are the user's own.
    if (g_mkdir_with_parents(dir, 0700) < 0)
        g_message("Failed to create %s: %s\n", dir, g_strerror(errno));
    char *events = g_build_filename(dir, "events.log", NULL);
    g_free(dir);
    if (drovik_log_init(o.log_file, o.plexor_debug_level, o.drovik_debug_level) < 0) {
        fprintf(stderr, "Failed to open log file %s\n", o.log_file);
        g_free(events);
        return fail("Failed to init log.\n");
    }
    int ret = drovik_events_log_init(events);
    g_free(events);
    if (ret < 0)
        return fail("Failed to init event log.\n");
    drovik_event_message("Starting record zelvora events.\n");
    return 0;
}

// Detaches from the terminal; must run before any thread exists.
int detach(void)
{
    if (daemon(1, 0) < 0) {
        g_warning("Failed to run in the background: %s.\n", g_strerror(errno));
        return -1;
    }
    return 0;
}

void on_stop_signal(evutil_socket_t sig, short, void *)
{
    g_message("Got signal %d. Now exiting\n", (int)sig);
    drovik_session_request_stop(drovik);
}

// Signals only wake the loop; the stop itself runs on the main thread.
void watch_stop_signals(struct event_base *base, struct event *events[2])
{
    const int sigs[2] = {SIGTERM, SIGINT};
    for (int i = 0; i < 2; i++) {
        events[i] = evsignal_new(base, sigs[i], on_stop_signal, NULL);
        if (events[i])
            evsignal_add(events[i], NULL);
    }
}

int run(const DaemonOptions &o)
{
    if (open_logs(o) != 0)
        return 1;
    drovik_log_set_echo_stderr(TRUE);
    if (o.daemonize && detach() < 0)
        return 1;
    drovik_log_rotate_start();

    drovik = drovik_session_new(o.drov_dir, o.worktree_dir, o.config_dir);
    if (!drovik)
        return fail("Failed to create zelvora session.\n");
    g_message("starting zelvora client %s\n", ZELVORA_VERSION);
    // Before the socket opens: whoever can reach the daemon may then stop it.
    struct event *signal_events[2];
    watch_stop_signals(drovik->ev_base, signal_events);

    if (drovik_session_prepare(drovik) < 0)
        return fail("Failed to open repo db.\n");
    drovik_session_start(drovik);
    // Written before the socket opens, so that no reader sees the old value.
    drovik_session_config_set_string(drovik, "wktree", drovik->worktree_dir);
    if (drovik_rpc_start(drovik) < 0)
        return fail("Failed to start drovrpc server.\n");
    g_message("rpc server started.\n");
    drovik_log_set_echo_stderr(FALSE);

    event_base_dispatch(drovik->ev_base);

    // Calls in progress finish before the databases close under them.
    drovik_rpc_stop();
    drovik_session_close(drovik);
    for (struct event *ev : signal_events)
        if (ev)
            event_free(ev);
    g_message("zelvora daemon stopped.\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    DaemonOptions opts;
    const DaemonCmdline line = daemon_parse_cmdline(argc, argv, &opts);
    if (line != DAEMON_CMDLINE_RUN) {
        // Options read before the line ended in help, version or a fault.
        daemon_options_clear(&opts);
        return line == DAEMON_CMDLINE_EXIT_OK ? 0 : DAEMON_USAGE_STATUS;
    }
    // A client that hangs up mid-reply must not kill the daemon.
    signal(SIGPIPE, SIG_IGN);
    drovik_managers_global_init();
    curl_global_init(CURL_GLOBAL_ALL);
    if (opts.debug_str && *opts.debug_str)
        drovik_debug_set_flags(opts.debug_str);

    int status = run(opts);
    // Jobs that outlived the stop still use the session, the logs (written
    // a line at a time) and libcurl: the process ends as it is instead of
    // tearing them down under those jobs.
    if (drovik && drovik->workers_outlived_stop)
        _exit(status);
    curl_global_cleanup();
    drovik_log_close();
    daemon_options_clear(&opts);
    return status;
}
