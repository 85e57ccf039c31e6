"""A server process for tests, its admin API, and a bare websocket peer."""
import base64
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from plain_client import SyncClient, request  # noqa: E402

LAUNCHER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "zelvora-testserver")
USER, PASSWORD = "alice@example.org", "secret"


class SharedServer:
    """Mixin: one server process for all tests of a class; SERVER_ARGS adds
    command-line options."""
    SERVER_ARGS = ()

    @classmethod
    def setUpClass(cls):
        cls.server = Server(*cls.SERVER_ARGS)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


class Server:
    def __init__(self, *extra):
        self.tmp = tempfile.TemporaryDirectory()
        # A file, not a pipe: nobody drains the server's log while tests run.
        self.log = open(os.path.join(self.tmp.name, "server.log"), "w+")
        self.proc = subprocess.Popen(
            [sys.executable, LAUNCHER, "--data", os.path.join(self.tmp.name, "data"),
             "--port", "0", "--user", "%s:%s" % (USER, PASSWORD)] + list(extra),
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url:
            self.proc.wait(10)
            self.log.seek(0)
            raise RuntimeError(self.log.read())
        self.admin_token = self.proc.stdout.readline().split(": ", 1)[1].strip()

    @property
    def data(self):
        return os.path.join(self.tmp.name, "data")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        self.log.close()
        self.tmp.cleanup()

    def admin(self, method, path, body=None):
        status, data, _ = request(self.url + "/_admin/" + path, method,
                                  json.dumps(body or {}).encode(),
                                  {"X-Admin-Token": self.admin_token})
        if status != 200:
            raise AssertionError("admin %s %s: %d %r" % (method, path, status, data))
        return json.loads(data)

    def library_client(self, name, user=USER, password=PASSWORD):
        """A plain client of a library found by name, through the REST calls
        a first clone makes."""
        form = urllib.parse.urlencode({"username": user, "password": password}).encode()
        status, body, _ = request(self.url + "/api2/auth-token/", "POST", form)
        if status != 200:
            raise AssertionError("login: %d %r" % (status, body))
        auth = {"Authorization": "Token " + json.loads(body)["token"]}
        repos = json.loads(request(self.url + "/api2/repos/", headers=auth)[1])
        repo_id = next(r["id"] for r in repos if r["name"] == name)
        info = json.loads(request("%s/api2/repos/%s/download-info/" % (self.url, repo_id),
                                  headers=auth)[1])
        return SyncClient(self.url, info["repo_id"], info["token"])

    def new_library(self, name="lib", owner=USER):
        """(library info, plain client) of a fresh library."""
        info = self.admin("POST", "libraries", {"owner": owner, "name": name})
        return info, SyncClient(self.url, info["repo_id"], info["token"])


def raw_websocket(url, rcvbuf=None, path="/notification"):
    """A connected, upgraded websocket as a plain socket: the test decides
    when (and whether) it reads. rcvbuf shrinks the receive buffer."""
    parts = urllib.parse.urlsplit(url)
    sock = socket.socket()
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.settimeout(10)
    sock.connect((parts.hostname, parts.port))
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                  "Sec-WebSocket-Version: 13\r\n"
                  "Sec-WebSocket-Protocol: com.zelvora.notification\r\n\r\n"
                  % (path, parts.netloc, key)).encode())
    reply = b""
    while not reply.endswith(b"\r\n\r\n"):
        byte = sock.recv(1)
        if not byte:
            raise ConnectionError("closed during the websocket handshake")
        reply += byte
    if not reply.startswith(b"HTTP/1.1 101"):
        raise ConnectionError(reply.decode(errors="replace"))
    return sock


def ws_text_frame(text):
    """A masked text frame, as a client sends it."""
    data = text.encode()
    mask = os.urandom(4)
    if len(data) < 126:
        head = struct.pack("!BB", 0x81, 0x80 | len(data))
    elif len(data) < 65536:
        head = struct.pack("!BBH", 0x81, 0x80 | 126, len(data))
    else:
        head = struct.pack("!BBQ", 0x81, 0x80 | 127, len(data))
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))
