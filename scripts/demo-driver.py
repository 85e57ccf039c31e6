"""The steps of scripts/demo after the build. Usage: demo-driver.py DAEMON.

Speaks the daemon's RPC wire format (drovrpc/README.md) and the stand-in
server's admin API; everything listens on 127.0.0.1 or a private socket."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from daemon_link import Daemon, admin, wait_for as wait

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EMAIL, PASSWORD = "demo@example.org", "demo-password"
T0 = time.monotonic()


def step(text):
    print("[%6.2f s] %s" % (time.monotonic() - T0, text), flush=True)


def wait_for(what, cond, seconds=120):
    value = wait(cond, seconds)
    if not value:
        raise SystemExit("demo: timed out waiting for " + what)
    return value


def make_seed(folder):
    os.makedirs(os.path.join(folder, "notes"))
    with open(os.path.join(folder, "README.txt"), "w") as f:
        f.write("A library seeded by scripts/demo.\n")
    for i in range(5):
        with open(os.path.join(folder, "notes", "note-%d.txt" % i), "w") as f:
            f.write("note %d\n" % i * 50)


def main():
    daemon_bin = sys.argv[1]
    root = tempfile.mkdtemp(prefix="zelvora-demo-")
    server = daemon = None

    def cleanup(*_):
        if daemon:
            daemon.stop()
        if server:
            server.terminate()
            server.wait()
        if os.environ.get("ZELVORA_DEMO_KEEP"):
            print("demo: kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)

    def on_signal(*_):
        print("\ndemo: stopping")
        sys.exit(130)  # the finally below cleans up

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    try:
        seed = os.path.join(root, "seed")
        make_seed(seed)
        step("starting the stand-in server with %s and a seeded library" % EMAIL)
        server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(TOP, "testserver", "zelvora-testserver"),
             "--data", os.path.join(root, "server"), "--port", "0",
             "--user", "%s:%s" % (EMAIL, PASSWORD)],
            stdout=subprocess.PIPE, text=True)
        url = server.stdout.readline().strip()
        token = server.stdout.readline().split(":", 1)[1].strip()
        libs = admin(url, token, "POST", "/_admin/libraries",
                     {"owner": EMAIL, "name": "Demo tour"})
        admin(url, token, "POST", "/_admin/libraries/%s/seed" % libs["repo_id"],
              {"folder": seed})
        repo_id = libs["repo_id"]
        step("server at %s" % url)

        daemon = Daemon(daemon_bin, os.path.join(root, "daemon"))
        if not daemon.wait_ready():
            raise SystemExit("demo: the daemon did not start")
        step("daemon running; its folders are under %s" % daemon.root)

        worktree = os.path.join(daemon.dirs["worktrees"], "Demo tour")
        daemon.call("drovik_clone", repo_id, 1, "Demo tour", worktree, libs["token"],
                    None, None, EMAIL, None, 0, json.dumps({"server_url": url}))
        t = time.monotonic()

        def clone_state():
            for task in daemon.call("drovik_get_clone_tasks") or []:
                if task["repo-id"] == repo_id and task["state"] in ("done", "error"):
                    return task["state"]
        state = wait_for("the clone", clone_state)
        if state != "done":
            raise SystemExit("demo: the clone failed")
        step("cloned into %s in %.2f s" % (worktree, time.monotonic() - t))

        def server_head():
            return admin(url, token, "GET", "/_admin/libraries/" + repo_id)["head"]

        def local_head():
            return (daemon.call("drovik_get_repo", repo_id) or {}).get("head-cmmt-id")

        wait_for("the first check", lambda: local_head() == server_head())
        before = server_head()
        with open(os.path.join(worktree, "edited-here.txt"), "w") as f:
            f.write("written by the demo at %s\n" % time.ctime())
        t = time.monotonic()
        step("local edit: wrote edited-here.txt")
        wait_for("the upload", lambda: server_head() != before and server_head() == local_head())
        step("the server's head is the uploaded commit %s (%.2f s)" %
             (server_head()[:8], time.monotonic() - t))

        # A change made before the daemon follows the library through the
        # websocket is only seen at its next periodic check (30 s).
        def subscribed():
            sent = admin(url, token, "POST", "/_admin/notify",
                         {"type": "test-probe", "content": {"repo_id": repo_id}})
            return sent.get("sent", 0) > 0
        wait_for("the websocket subscription", subscribed)
        step("the daemon follows the library through the websocket")

        remote = os.path.join(root, "remote")
        shutil.copytree(worktree, remote)
        with open(os.path.join(remote, "from-the-server.txt"), "w") as f:
            f.write("changed on the server side\n")
        t = time.monotonic()
        admin(url, token, "POST", "/_admin/libraries/%s/seed" % repo_id, {"folder": remote})
        step("server-side change: added from-the-server.txt")
        wait_for("the download",
                 lambda: os.path.exists(os.path.join(worktree, "from-the-server.txt")))
        step("it arrived in the worktree in %.2f s" % (time.monotonic() - t))
        print("\nLook at the result: ls -R '%s'\n"
              "Daemon log: %s\n"
              "To see it in the applet: cmake --build build --target zelvora-applet,\n"
              "start build/bin/zelvora-applet and log in to %s as %s, password %s.\n"
              "Press Ctrl-C to stop and clean up." %
              (worktree, os.path.join(daemon.dirs["config"], "logs"), url, EMAIL, PASSWORD), flush=True)
        if sys.stdin.isatty() and not os.environ.get("ZELVORA_DEMO_NO_WAIT"):
            signal.pause()
    finally:
        cleanup()


if __name__ == "__main__":
    main()
