"""The server as a program: seeding, loopback only, quick stop, memory
bounded by streaming, private data folder."""
import filecmp
import hashlib
import http.client
import os
import signal
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import request  # noqa: E402
from support import Server, raw_websocket  # noqa: E402

MiB = 1024 * 1024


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
                server.library_client("Seeded").download(dest)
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

    def test_stops_within_two_seconds_with_a_websocket_open(self):
        server = Server()
        # A peer that never reads, so it never answers the close either.
        peer = raw_websocket(server.url)
        try:
            start = time.monotonic()
            server.proc.send_signal(signal.SIGTERM)
            self.assertEqual(server.proc.wait(10), 0)
            self.assertLess(time.monotonic() - start, 2)
        finally:
            peer.close()
            server.stop()

    def test_eight_parallel_60_mb_transfers_stay_under_100_mb(self):
        server = Server()
        try:
            info, _ = server.new_library()
            url = urllib.parse.urlsplit(server.url)
            headers = {"Drovik-Repo-Token": info["token"],
                       "Authorization": "Token " + info["token"]}
            base = "/drovhttp/repo/%s/block/" % info["repo_id"]
            blocks = [PatternFile(i, 60 * MiB) for i in range(8)]

            def exchange(method, block):
                conn = http.client.HTTPConnection(url.hostname, url.port, timeout=60,
                                                  blocksize=256 * 1024)
                body = block.reader() if method == "PUT" else None
                sent = dict(headers, **{"Content-Length": str(block.size)}) if body else headers
                conn.request(method, base + block.id, body=body, headers=sent)
                reply = conn.getresponse()
                sha1 = hashlib.sha1()
                while data := reply.read(256 * 1024):
                    sha1.update(data)
                conn.close()
                return reply.status, sha1.hexdigest()
            with ThreadPoolExecutor(8) as pool:
                puts = list(pool.map(lambda b: exchange("PUT", b)[0], blocks))
                gets = list(pool.map(lambda b: exchange("GET", b), blocks))
            self.assertEqual(puts, [200] * 8)
            self.assertEqual(gets, [(200, b.id) for b in blocks])
            peak = peak_rss(server.proc.pid)
            self.assertLess(peak, 100 * MiB, "peak resident memory %.1f MiB" % (peak / MiB))
        finally:
            server.stop()

    def test_data_folder_is_private_and_holds_no_password(self):
        server = Server()
        try:
            password = "pw-%s" % os.urandom(6).hex()
            server.admin("POST", "users", {"email": "p@x.org", "password": password})
            for given, status in ((password, 200), (password + "x", 400)):
                form = urllib.parse.urlencode({"username": "p@x.org",
                                               "password": given}).encode()
                self.assertEqual(request(server.url + "/api2/auth-token/", "POST",
                                         form)[0], status)
            self.assertEqual(os.stat(server.data).st_mode & 0o777, 0o700)
            db = os.path.join(server.data, "server.db")
            self.assertEqual(os.stat(db).st_mode & 0o077, 0)
            with open(db, "rb") as f:
                self.assertNotIn(password.encode(), f.read())
        finally:
            server.stop()

    def test_clear_passwords_of_an_earlier_data_folder_are_hashed(self):
        with tempfile.TemporaryDirectory() as data:
            db = sqlite3.connect(os.path.join(data, "server.db"))
            with db:
                db.execute("CREATE TABLE users (email TEXT PRIMARY KEY, password TEXT,"
                           " api_token TEXT UNIQUE, otp TEXT, quota INTEGER DEFAULT -1)")
                db.execute("INSERT INTO users (email, password, api_token)"
                           " VALUES ('o@x.org', 'old-clear-pw', 't')")
            db.close()
            server = Server("--data", data)
            try:
                form = urllib.parse.urlencode({"username": "o@x.org",
                                               "password": "old-clear-pw"}).encode()
                self.assertEqual(request(server.url + "/api2/auth-token/", "POST", form)[0],
                                 200)
            finally:
                server.stop()
            with open(os.path.join(data, "server.db"), "rb") as f:
                self.assertNotIn(b"old-clear-pw", f.read())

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


class PatternFile:
    """Deterministic content of a given size, produced piece by piece so
    that the test itself stays small; id is its SHA-1."""

    def __init__(self, seed, size):
        self.seed, self.size = seed, size
        sha1 = hashlib.sha1()
        for piece in self._pieces():
            sha1.update(piece)
        self.id = sha1.hexdigest()

    def _pieces(self):
        for n in range(0, self.size, MiB):
            seed = hashlib.sha512(b"%d-%d" % (self.seed, n)).digest()
            yield (seed * (MiB // len(seed)))[:min(MiB, self.size - n)]

    def reader(self):
        return _PieceReader(self._pieces())


class _PieceReader:
    def __init__(self, pieces):
        self.pieces, self.rest = pieces, b""

    def read(self, n=-1):
        while len(self.rest) < n or n < 0:
            piece = next(self.pieces, None)
            if piece is None:
                break
            self.rest += piece
        out, self.rest = (self.rest, b"") if n < 0 else (self.rest[:n], self.rest[n:])
        return out


def peak_rss(pid):
    """Peak resident memory of a running process, in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM for %d" % pid)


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
