"""A server process for tests, and its admin API."""
import json
import os
import subprocess
import sys
import tempfile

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

    def new_library(self, name="lib", owner=USER):
        """(library info, plain client) of a fresh library."""
        info = self.admin("POST", "libraries", {"owner": owner, "name": name})
        return info, SyncClient(self.url, info["repo_id"], info["token"])
