"""The steps of scripts/demo after the build. Usage: demo-driver.py DAEMON [APPLET].

With APPLET (scripts/demo passes it when a display is there), the applet
runs signed in to the demo account and the steps go through the daemon it
started, so its libraries tab shows the clone and both changes as they
happen; without it, or when the applet cannot start on the display, the
steps run on a daemon of their own.

Speaks the daemon's RPC wire format (drovrpc/README.md) and the stand-in
server's admin API; everything listens on 127.0.0.1 or a private socket, and
everything is kept under one temporary folder, removed at the end."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from daemon_link import Daemon, DaemonLink, admin, wait_for as wait
from demo_applet import DemoApplet, sign_in

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A demo value, printed for the user; it never goes on a command line.
EMAIL, PASSWORD = "demo@example.org", "demo-password"
LIBRARY = "Demo tour"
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


def start_server(root):
    """(process, url, admin token, library) with the demo account and its
    seeded library."""
    seed = os.path.join(root, "seed")
    make_seed(seed)
    step("starting the stand-in server with %s and a seeded library" % EMAIL)
    server = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(TOP, "testserver", "zelvora-testserver"),
         "--data", os.path.join(root, "server"), "--port", "0"],
        stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    token = server.stdout.readline().split(":", 1)[1].strip()
    admin(url, token, "POST", "/_admin/users", {"email": EMAIL, "password": PASSWORD})
    lib = admin(url, token, "POST", "/_admin/libraries", {"owner": EMAIL, "name": LIBRARY})
    admin(url, token, "POST", "/_admin/libraries/%s/seed" % lib["repo_id"], {"folder": seed})
    step("server at %s" % url)
    return server, url, token, lib


def used_token(url, admin_token, token):
    """True once the server saw a request made with the account's token."""
    requests = admin(url, admin_token, "GET", "/_admin/requests")["requests"]
    return any(r["headers"].get("Authorization") == "Token " + token for r in requests)


def start_applet(applet, url, admin_token):
    """True once the applet, signed in to the demo account, shows its main
    window; False (said why) when it could not start on this display."""
    token = sign_in(url, EMAIL, PASSWORD)
    applet.preconfigure(url, EMAIL, token)
    if os.environ.get("ZELVORA_DEMO_THEME"):
        applet.set_theme(os.environ["ZELVORA_DEMO_THEME"])
    step("starting the applet with a home of its own (settings, configuration, "
         "daemon data, library folders): %s" % applet.home)
    applet.start()
    shown = applet.wait_shown(120)
    # The applet has stored the account (or will not): the token leaves
    # the preconfiguration file either way.
    applet.forget_preconfiguration()
    if shown:
        wait_for("the applet to use the demo account", lambda: used_token(url, admin_token, token), 60)
        step("the applet shows its main window, signed in as %s" % EMAIL)
        return True
    applet.stop()
    print("demo: the applet did not start on this display; the end of its output:", flush=True)
    with open(applet.output, errors="replace") as f:
        # Without the crash handler's own lines: Qt aborts when it finds no display.
        lines = [l for l in f.read().splitlines() if l.strip() and not l.startswith("[breakpad]")]
        for line in lines[-4:]:
            print("  | " + line)
    print("demo: going on without it.", flush=True)
    return False


def run_steps(link, url, token, lib, worktree, scratch):
    """Clone, a local edit going up, a server change coming down (prepared
    in scratch)."""
    repo_id = lib["repo_id"]
    more = json.dumps({"server_url": url + "/", "username": EMAIL, "is_readonly": 0})
    # Refused until the daemon's managers run.
    wait_for("the daemon to take the clone", lambda: link.call(
        "drovik_clone", repo_id, 1, LIBRARY, worktree, lib["token"],
        None, None, EMAIL, None, 0, more) or True, 60)
    t = time.monotonic()

    def clone_state():
        for task in link.call("drovik_get_clone_tasks") or []:
            if task["repo-id"] == repo_id and task["state"] in ("done", "error"):
                return task["state"]
    state = wait_for("the clone", clone_state)
    if state != "done":
        raise SystemExit("demo: the clone failed")
    step("cloned into %s in %.2f s" % (worktree, time.monotonic() - t))

    def server_head():
        return admin(url, token, "GET", "/_admin/libraries/" + repo_id)["head"]

    def local_head():
        return (link.call("drovik_get_repo", repo_id) or {}).get("head-cmmt-id")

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

    remote = os.path.join(scratch, "remote")
    shutil.copytree(worktree, remote)
    with open(os.path.join(remote, "from-the-server.txt"), "w") as f:
        f.write("changed on the server side\n")
    t = time.monotonic()
    admin(url, token, "POST", "/_admin/libraries/%s/seed" % repo_id, {"folder": remote})
    shutil.rmtree(remote)
    step("server-side change: added from-the-server.txt")
    wait_for("the download",
             lambda: os.path.exists(os.path.join(worktree, "from-the-server.txt")))
    step("it arrived in the worktree in %.2f s" % (time.monotonic() - t))


def main():
    daemon_bin = os.path.abspath(sys.argv[1])
    applet_bin = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    root = tempfile.mkdtemp(prefix="zelvora-demo-")
    server = daemon = applet = None

    def cleanup():
        # A second Ctrl-C must not cut the cleaning up short.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if applet:
            step("closing the applet and its daemon")
            applet.stop()
        if daemon:
            daemon.stop()
        if server:
            server.terminate()
            server.wait()
        if os.environ.get("ZELVORA_DEMO_KEEP"):
            print("demo: kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)
            print("demo: removed", root, flush=True)

    def on_signal(*_):
        print("\ndemo: stopping", flush=True)
        sys.exit(130)  # the finally below cleans up

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    try:
        server, url, token, lib = start_server(root)
        if applet_bin:
            applet = DemoApplet(applet_bin, daemon_bin, root)
            if not start_applet(applet, url, token):
                applet = None
        if applet:
            link = DaemonLink(applet.socket())
            worktree = os.path.join(applet.libraries, LIBRARY)
            logs = os.path.join(applet.config, "logs")
        else:
            daemon = link = Daemon(daemon_bin, os.path.join(root, "daemon"))
            if not daemon.wait_ready():
                raise SystemExit("demo: the daemon did not start")
            step("daemon running; its folders are under %s" % daemon.root)
            worktree = os.path.join(daemon.dirs["worktrees"], LIBRARY)
            logs = os.path.join(daemon.dirs["config"], "logs")
        run_steps(link, url, token, lib, worktree, root)
        print("\nLook at the result: ls -R '%s'\nLogs: %s" % (worktree, logs))
        if applet:
            print("The applet is signed in to %s\nas %s, password %s (a demo value).\n"
                  "Its libraries tab shows \"%s\" synced; edit files in the folder above\n"
                  "and watch them go up, or open the library in the cloud file browser." %
                  (url, EMAIL, PASSWORD, LIBRARY), flush=True)
        elif not applet_bin:
            print("To see it in the applet, run scripts/demo from a desktop session: it\n"
                  "then builds the applet and starts it signed in to the demo account.", flush=True)
        waiting = sys.stdin.isatty() and not os.environ.get("ZELVORA_DEMO_NO_WAIT")
        if waiting:
            print("Press Ctrl-C%s to stop and clean up." % (" (or quit the applet)" if applet else ""),
                  flush=True)
            while applet is None or applet.running():
                time.sleep(0.5)
            print("demo: the applet ended; stopping", flush=True)
    finally:
        cleanup()


if __name__ == "__main__":
    main()
