"""A zelvora-daemon process with its own folders (or a link to one the
applet started), driven over its RPC wire format (drovrpc/README.md) as the
applet drives it, and the stand-in server's admin API. Shared by scripts/demo-driver.py and the convergence
test; everything listens on 127.0.0.1 or a private socket."""
import base64
import getpass
import json
import os
import socket
import struct
import subprocess
import time
import urllib.request


def socket_path(run_dir):
    """Where a daemon whose runtime folder is run_dir listens."""
    user = base64.urlsafe_b64encode(getpass.getuser().encode()).decode()
    return os.path.join(run_dir, "drovik_" + user)


class DaemonLink:
    """An RPC connection to the daemon that listens at path, whoever started
    it (the applet starts its own)."""

    def __init__(self, path):
        self.path = path
        self.sock = None

    def call(self, function, *args):
        if self.sock is None:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(self.path)
            except OSError:
                sock.close()
                raise
            self.sock = sock
        body = json.dumps({"service": "drovik-rpcserver",
                           "request": [function] + list(args)}).encode()
        try:
            self.sock.sendall(struct.pack("<I", len(body)) + body)
            (size,) = struct.unpack("<I", self._recv(4))
            reply = json.loads(self._recv(size))
        except (OSError, RuntimeError):
            self._close()
            raise
        if "err_code" in reply:
            raise RuntimeError("%s: %s" % (function, reply["err_msg"]))
        return reply.get("ret")

    def _recv(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise RuntimeError("daemon closed the connection")
            data += chunk
        return data

    def _close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def close(self):
        self._close()


class Daemon(DaemonLink):
    """A daemon process of its own with its own folders under root."""

    def __init__(self, binary, root):
        self.binary, self.root = binary, root
        self.dirs = {k: os.path.join(root, k) for k in ("config", "data", "worktrees", "run")}
        for d in self.dirs.values():
            os.makedirs(d, mode=0o700, exist_ok=True)
        os.makedirs(os.path.join(self.dirs["config"], "logs"), exist_ok=True)
        DaemonLink.__init__(self, socket_path(self.dirs["run"]))
        self.proc = None
        self.start()

    def start(self):
        """Starts (or starts again) the process on the same folders."""
        env = dict(os.environ, ZELVORA_RUNTIME_DIR=self.dirs["run"])
        self.proc = subprocess.Popen(
            [self.binary, "-c", self.dirs["config"], "-d", self.dirs["data"],
             "-w", self.dirs["worktrees"]], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_ready(self, seconds=60):
        """TRUE once the managers run: before that, requests that change
        sync state are refused."""
        return wait_for(lambda: self.call("drovik_enable_auto_sync") == 0, seconds) is not None

    def kill9(self):
        """SIGKILL, as a crash does."""
        self._close()
        self.proc.kill()
        self.proc.wait()

    def stop(self):
        try:
            self.call("drovik_shutdown")
        except Exception:
            pass
        self._close()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def log_text(self):
        """The whole main log (zelvora.log), "" when there is none yet."""
        try:
            with open(os.path.join(self.dirs["config"], "logs", "zelvora.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def log_tail(self, size=4000):
        out = []
        logs = os.path.join(self.dirs["config"], "logs")
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), "rb") as f:
                f.seek(0, os.SEEK_END)
                f.seek(max(0, f.tell() - size))
                out.append("== %s\n%s" % (name, f.read().decode(errors="replace")))
        return "\n".join(out)


def wait_for(cond, seconds=120, step=0.1):
    """cond's first true value within seconds, else None; OSError and
    RuntimeError (a daemon not yet listening) count as not yet."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = cond()
            if value:
                return value
        except (OSError, RuntimeError):
            pass
        if time.monotonic() >= end:
            return None
        time.sleep(step)


def admin(url, token, method, path, body=None):
    req = urllib.request.Request(url + path, method=method,
                                 data=json.dumps(body).encode() if body is not None else None,
                                 headers={"X-Admin-Token": token})
    with urllib.request.urlopen(req) as rsp:
        return json.loads(rsp.read())
