"""The applet of scripts/demo: zelvora-applet with everything of its own under
the demo folder (home, settings, configuration, daemon data, library folders,
sockets), signed in to the demo account, so that the user's own ~/.config,
~/.local and libraries are never read or touched.

The sign-in goes through the applet's own preconfiguration file
(~/zelvora.ini, here the demo home's), as an administrator would hand an
account to a new installation: the token stays inside the demo folder,
user-only, and the file is removed once the applet has taken the account.
Nothing secret goes on a command line."""
import json
import os
import signal
import subprocess
import time
import urllib.parse
import urllib.request

from daemon_link import socket_path

# Variables of the caller that would point the applet at other folders.
OWN_FOLDER_VARIABLES = ("zelvora_config_CONF_DIR", "DROVIK_DATA_DIR", "ZELVORA_POST_RESTART_CLEANUP")


def sign_in(url, email, password):
    """The account's API token, asked of the server as the login page does."""
    form = urllib.parse.urlencode({"username": email, "password": password}).encode()
    with urllib.request.urlopen(url + "/api2/auth-token/", data=form) as rsp:
        return json.loads(rsp.read())["token"]


def display_env(env):
    """The variables that keep the user's display and session bus reachable
    once HOME and XDG_RUNTIME_DIR name the demo's folders."""
    out = {}
    home = os.path.expanduser("~")
    runtime = env.get("XDG_RUNTIME_DIR", "")
    xauthority = os.path.join(home, ".Xauthority")
    if "XAUTHORITY" not in env and os.path.exists(xauthority):
        out["XAUTHORITY"] = xauthority
    wayland = env.get("WAYLAND_DISPLAY", "")
    if wayland and not os.path.isabs(wayland) and runtime:
        out["WAYLAND_DISPLAY"] = os.path.join(runtime, wayland)
    bus = os.path.join(runtime, "bus") if runtime else ""
    if "DBUS_SESSION_BUS_ADDRESS" not in env and bus and os.path.exists(bus):
        out["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
    return out


class DemoApplet:
    def __init__(self, binary, daemon, root):
        self.binary, self.daemon = binary, daemon
        self.root = root
        self.home = os.path.join(root, "home")
        self.run = os.path.join(root, "run")
        self.config = os.path.join(self.home, ".config", "zelvora")
        self.data = os.path.join(self.home, ".local", "share", "zelvora")
        self.logs = os.path.join(self.home, ".local", "state", "zelvora", "logs")
        self.libraries = os.path.join(self.home, "zelvora")
        self.output = os.path.join(root, "applet-output.log")
        self.ini = os.path.join(self.home, "zelvora.ini")
        self.proc = None
        for d in (self.home, self.run):
            os.makedirs(d, mode=0o700, exist_ok=True)

    def socket(self):
        return socket_path(self.run)

    def env(self):
        env = dict(os.environ)
        env.update(display_env(env))
        for name in OWN_FOLDER_VARIABLES:
            env.pop(name, None)
        env.update(HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                   XDG_RUNTIME_DIR=self.run,
                   ZELVORA_RUNTIME_DIR=self.run,
                   # No machine-wide preconfiguration overrides the demo's.
                   ZELVORA_MACHINE_REGISTRY=os.path.join(self.root, "machine-registry.ini"),
                   ZELVORA_DAEMON_PATH=self.daemon)
        return env

    def preconfigure(self, url, email, token):
        fd = os.open(self.ini, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("[preconfigure]\nPreconfigureServerAddr=%s\nPreconfigureUsername=%s\n"
                    "PreconfigureUserToken=%s\n" % (url, email, token))

    def forget_preconfiguration(self):
        if os.path.exists(self.ini):
            os.remove(self.ini)

    def set_theme(self, theme):
        """"light" or "dark", stored as the settings window stores it."""
        folder = os.path.join(self.home, ".config", "zelvora")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "zelvora Client.conf"), "a") as f:
            f.write("[Theme]\nTheme=%s\n" % ("dark" if theme == "dark" else "default"))

    def start(self):
        with open(self.output, "ab") as out:
            # A session of its own: the terminal's Ctrl-C reaches the demo,
            # which then closes the applet, which stops its daemon, in order.
            self.proc = subprocess.Popen([self.binary], env=self.env(), cwd=self.home,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                         start_new_session=True)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def log(self):
        try:
            with open(os.path.join(self.logs, "applet.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_shown(self, seconds):
        """True once the main window is shown; False when the applet ended
        or did not get there in time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if "main window shown" in self.log():
                return True
            if not self.running():
                return False
            time.sleep(0.1)
        return False

    def stop(self):
        """Closes the applet as Ctrl-C would (it stops its daemon), then
        makes sure that daemon is gone too."""
        if self.running():
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        end_processes(self.root, self.daemon)


def own_processes(root, program):
    """Pids of this user's processes whose command line names both root and
    program (a unique temporary folder: never an unrelated process)."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.stat("/proc/" + name).st_uid != os.getuid():
                continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if root.encode() in cmdline and program.encode() in cmdline:
            pids.append(int(name))
    return pids


def end_processes(root, program, seconds=15):
    """Waits for those processes to end, then kills what is left."""
    end = time.monotonic() + seconds
    while own_processes(root, program) and time.monotonic() < end:
        time.sleep(0.1)
    for pid in own_processes(root, program):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
