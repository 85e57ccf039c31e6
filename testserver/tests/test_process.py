"""The server as a program: seeding, loopback only, clean stop."""
import filecmp
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import SyncClient, request  # noqa: E402
from support import PASSWORD, USER, Server  # noqa: E402


def make_folder(root):
    os.makedirs(os.path.join(root, "docs", "deep"))
    os.makedirs(os.path.join(root, "empty"))
    files = {"readme.txt": b"hello\n", "docs/ünïcode.md": "ünïcode".encode(),
             "docs/deep/big.bin": os.urandom(9 * 1024 * 1024 + 17),
             "zero.txt": b""}
    for path, data in files.items():
        with open(os.path.join(root, path), "wb") as f:
            f.write(data)


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_tree(os.path.join(a, d), os.path.join(b, d)) for d in cmp.common_dirs)


class Program(unittest.TestCase):
    def test_seeded_folder_is_rebuilt_byte_identical(self):
        with tempfile.TemporaryDirectory() as tmp:
            src, dest = os.path.join(tmp, "src"), os.path.join(tmp, "dest")
            make_folder(src)
            server = Server("--library", "Seeded", "--seed", src)
            try:
                token = self._login_token(server)
                repos = self._json(server, "api2/repos/", token)
                info = self._json(server, "api2/repos/%s/download-info/" % repos[0]["id"],
                                  token)
                SyncClient(server.url, info["repo_id"], info["token"]).download(dest)
            finally:
                server.stop()
            self.assertTrue(same_tree(src, dest))

    def test_listens_on_loopback_only_and_stops_on_sigterm(self):
        server = Server()
        port = int(server.url.rsplit(":", 1)[1])
        self.assertTrue(server.url.startswith("http://127.0.0.1:"))
        address = _non_loopback_address()
        if address:
            with self.assertRaises(OSError):
                socket.create_connection((address, port), timeout=2).close()
        start = time.monotonic()
        server.proc.send_signal(signal.SIGTERM)
        self.assertEqual(server.proc.wait(5), 0)
        self.assertLess(time.monotonic() - start, 5)
        server.stop()
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=2).close()

    def test_tls(self):
        if subprocess.run(["which", "openssl"], capture_output=True).returncode:
            self.skipTest("openssl tool not installed")
        server = Server("--tls")
        try:
            self.assertTrue(server.url.startswith("https://127.0.0.1:"))
            ctx = ssl.create_default_context()
            ctx.check_hostname, ctx.verify_mode = False, ssl.CERT_NONE
            with urllib.request.urlopen(server.url + "/api2/ping/", context=ctx) as r:
                self.assertEqual(r.status, 200)
        finally:
            server.stop()

    def _login_token(self, server):
        form = urllib.parse.urlencode({"username": USER, "password": PASSWORD}).encode()
        status, body, _ = request(server.url + "/api2/auth-token/", "POST", form)
        self.assertEqual(status, 200)
        return json.loads(body)["token"]

    def _json(self, server, path, token):
        status, body, _ = request(server.url + "/" + path,
                                  headers={"Authorization": "Token " + token})
        self.assertEqual(status, 200)
        return json.loads(body)


def _non_loopback_address():
    """An address of this host other than loopback, when it has one."""
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))  # no packet is sent for UDP connect
            address = s.getsockname()[0]
    except OSError:
        return None
    return None if address.startswith("127.") else address


if __name__ == "__main__":
    unittest.main()
