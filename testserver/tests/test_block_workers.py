"""--block-workers: worker processes answer the block routes and hand every
other request to the main process, on the same client connection. The
replies and request-log entries are the one-process server's; connections
move between the processes as their requests do; no worker outlives the
server."""
import hashlib
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_block_path  # noqa: E402
import test_sync  # noqa: E402
from support import LAUNCHER, Server  # noqa: E402

WORKERS = ("--block-workers", "3")


class BlockPathWithWorkers(test_block_path.BlockPath):
    """Block requests on kept-alive connections shared with other routes,
    split and pipelined requests, fault rules (which divert every request to
    the main process) and the log, with the block routes in workers."""
    SERVER_ARGS = WORKERS


class SyncProtocolWithWorkers(test_sync.SyncProtocol):
    """The protocol's round trips, checks, packages, refusals and library
    states, with the block routes in workers (each request of the plain
    client comes on a new connection, which a worker accepts)."""
    SERVER_ARGS = WORKERS


def block(data):
    return hashlib.sha1(data).hexdigest(), data


def stored_fs(obj):
    text = json.dumps(obj, sort_keys=True, separators=(", ", ": ")).encode()
    return hashlib.sha1(text).hexdigest(), zlib.compress(text)


SMALL = block(b"a small block")
LARGE = block(os.urandom(3 * 256 * 1024 + 7))
FILE = stored_fs({"block_ids": [SMALL[0]], "size": len(SMALL[1]), "type": 1, "version": 1})
PACKAGE = FILE[0].encode() + struct.pack(">I", len(FILE[1])) + FILE[1]


def session_cases(lib, token, other_token):
    """One connection's requests, in order: (what, request bytes in the
    writes they are sent in, number of replies). Each route the workers
    answer, between requests of the main process's, so that the
    connection moves back and forth; refusals on both sides; requests
    split across writes and two in one write."""
    def req(method, path, body=b"", tok=token, query=""):
        head = "%s /drovhttp/repo/%s/%s%s HTTP/1.1\r\nHost: x\r\n" % (method, lib, path, query)
        if tok:
            head += "Drovik-Repo-Token: %s\r\nAuthorization: Token %s\r\n" % (tok, tok)
        if method in ("PUT", "POST"):
            head += "Content-Length: %d\r\n" % len(body)
        return head.encode() + b"\r\n" + body

    def ids(*values):
        return json.dumps(list(values)).encode()

    large_put = req("PUT", "block/" + LARGE[0], LARGE[1])
    return [
        ("block put", [req("PUT", "block/" + SMALL[0], SMALL[1])], 1),
        ("block get", [req("GET", "block/" + SMALL[0])], 1),
        ("head (main)", [req("GET", "commit/HEAD")], 1),
        ("check-blocks", [req("POST", "check-blocks/", ids(SMALL[0], "e" * 40))], 1),
        ("large block put, split", [large_put[:100], large_put[100:300000],
                                    large_put[300000:]], 1),
        ("large block get", [req("GET", "block/" + LARGE[0])], 1),
        ("recv-fs (main)", [req("POST", "recv-fs/", PACKAGE)], 1),
        ("check-fs", [req("POST", "check-fs/", ids(FILE[0], "e" * 40))], 1),
        ("pack-fs", [req("POST", "pack-fs/", ids(FILE[0], "e" * 40))], 1),
        ("block-map (main)", [req("GET", "block-map/" + FILE[0])], 1),
        ("block of another library's token", [req("GET", "block/" + SMALL[0],
                                                  tok=other_token)], 1),
        ("block without token", [req("GET", "block/" + SMALL[0], tok=None)], 1),
        ("malformed block id (main)", [req("GET", "block/" + SMALL[0].upper())], 1),
        ("block with a query (main)", [req("GET", "block/" + SMALL[0], query="?x=1")], 1),
        ("block put not matching its id", [req("PUT", "block/" + "b" * 40, b"other")], 1),
        ("malformed id in check-blocks", [req("POST", "check-blocks/", ids("E" * 40))], 1),
        ("block, then head, in one write",
         [req("GET", "block/" + SMALL[0]) + req("GET", "commit/HEAD")], 2),
        ("head, then block, in one write",
         [req("GET", "commit/HEAD") + req("GET", "block/" + SMALL[0])], 2),
        ("missing block", [req("GET", "block/" + "e" * 40)], 1),
    ]


def replies(sock, count):
    """count whole replies, the Date header blanked."""
    buf, out = b"", []
    while len(out) < count:
        while b"\r\n\r\n" in buf:
            head, rest = buf.split(b"\r\n\r\n", 1)
            length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
            if len(rest) < length:
                break
            out.append(re.sub(rb"Date: [^\r]*", b"Date: -", head) + b"\r\n\r\n" + rest[:length])
            buf = rest[length:]
            if len(out) == count:
                return out
        data = sock.recv(1 << 20)
        if not data:
            raise AssertionError("connection closed after %d replies" % len(out))
        buf += data
    return out


def run_session(server):
    """What one connection gets for the session's requests, and the log,
    with the library's id and tokens and the head's id named, not given."""
    info = server.admin("POST", "libraries", {"owner": "alice@example.org", "name": "s"})
    other = server.admin("POST", "libraries", {"owner": "alice@example.org", "name": "o"})
    server.admin("DELETE", "requests")
    url = urllib.parse.urlsplit(server.url)
    got = []
    with socket.create_connection((url.hostname, url.port), timeout=10) as sock:
        for what, writes, count in session_cases(info["repo_id"], info["token"],
                                                 other["token"]):
            for data in writes:
                sock.sendall(data)
            got.append((what, replies(sock, count)))
    log = json.dumps(server.admin("GET", "requests")["requests"])
    names = {info["repo_id"]: "LIB", info["token"]: "TOKEN", other["token"]: "OTHER",
             info["head"]: "HEAD"}
    text = json.dumps([(what, [r.decode("latin-1") for r in out]) for what, out in got])
    for value, name in names.items():
        text, log = text.replace(value, name), log.replace(value, name)
    return json.loads(text), json.loads(log)


class SameAsOneProcess(unittest.TestCase):
    def test_replies_and_log_match_the_one_process_server(self):
        results = []
        for args in ((), WORKERS):
            server = Server(*args)
            try:
                results.append(run_session(server))
            finally:
                server.stop()
        (one, one_log), (workers, workers_log) = results
        for (what, expected), (_, got) in zip(one, workers):
            with self.subTest(what):
                self.assertEqual(got, expected)
        self.assertEqual(workers_log, one_log)
        self.assertEqual(len(one_log), sum(case[2] for case in session_cases("l", "t", "o")))


def children(pid):
    """Pids of the live processes whose parent is pid."""
    found = []
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(name))
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_until(check, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.05)
    return check()


def socket_owners(pids, server_port, client_port):
    """Which of pids hold the server's end of a loopback connection."""
    inode = None
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote = fields[1].split(":"), fields[2].split(":")
            if int(local[1], 16) == server_port and int(remote[1], 16) == client_port:
                inode = fields[9]
    owners = set()
    for pid in pids:
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == "socket:[%s]" % inode:
                    owners.add(pid)
            except OSError:
                pass
    return owners


class MainProcessChanges(unittest.TestCase):
    def test_what_the_main_process_changes_reaches_every_worker(self):
        """Workers cache library states and token owners while the storage
        is unchanged, and read the server's strictness, both as the main
        process sets them."""
        server = Server(*WORKERS)
        self.addCleanup(server.stop)
        info, client = server.new_library()
        client.ok("PUT", "block/" + SMALL[0], SMALL[1])
        state = "libraries/%s/state" % info["repo_id"]
        malformed = json.dumps([SMALL[0], "E" * 40]).encode()
        steps = [  # (change, request, expected status)
            (("options", {"strict": False}), ("POST", "check-blocks/", malformed), 200),
            (("options", {"strict": True}), ("POST", "check-blocks/", malformed), 400),
            ((state, {"state": "corrupt"}), ("GET", "block/" + SMALL[0], None), 445),
            ((state, {"state": "ok"}), ("GET", "block/" + SMALL[0], None), 200),
            ((state, {"state": "deleted"}), ("GET", "block/" + SMALL[0], None), 444),
        ]
        for (path, body), request, status in steps:
            with self.subTest(path=path, body=body):
                # Each request comes on a connection of its own, which any
                # worker may take: every worker has seen the state before.
                before = [client.call(*request)[0] for _ in range(12)]
                server.admin("POST", path, body)
                self.assertEqual([client.call(*request)[0] for _ in range(12)], [status] * 12,
                                 before)


class Processes(unittest.TestCase):
    def start(self):
        server = Server(*WORKERS)
        self.addCleanup(server.stop)
        workers = children(server.proc.pid)
        self.assertEqual(len(workers), 3)
        return server, workers

    def test_a_connection_moves_to_the_process_of_each_request(self):
        server, workers = self.start()
        info = server.admin("POST", "libraries", {"owner": "alice@example.org", "name": "m"})
        port = int(server.url.rsplit(":", 1)[1])
        head = ("%%s /drovhttp/repo/%s/%%s HTTP/1.1\r\nHost: x\r\nDrovik-Repo-Token: %s\r\n"
                "Authorization: Token %s\r\n" % (info["repo_id"], info["token"], info["token"]))
        put = (head % ("PUT", "block/" + SMALL[0])).encode() + \
            b"Content-Length: %d\r\n\r\n" % len(SMALL[1]) + SMALL[1]
        steps = [("a block request moves it to a worker", put, "worker"),
                 ("commit/HEAD moves it to the main process",
                  (head % ("GET", "commit/HEAD") + "\r\n").encode(), "main"),
                 ("the main process keeps it", b"GET /drovhttp/protocol-version HTTP/1.1\r\n"
                  b"Host: x\r\n\r\n", "main"),
                 ("a block moves it back to a worker",
                  (head % ("GET", "block/" + SMALL[0]) + "\r\n").encode(), "worker")]
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            client_port = sock.getsockname()[1]
            for what, data, side in steps:
                with self.subTest(what):
                    sock.sendall(data)
                    self.assertTrue(replies(sock, 1)[0].startswith(b"HTTP/1.1 200 "))
                    expected = [server.proc.pid] if side == "main" else workers

                    def moved():
                        owners = socket_owners([server.proc.pid] + workers, port,
                                               client_port)
                        return len(owners) == 1 and owners <= set(expected)
                    self.assertTrue(wait_until(moved, 5), socket_owners(
                        [server.proc.pid] + workers, port, client_port))

    def test_connections_go_to_the_worker_that_holds_the_fewest(self):
        server, workers = self.start()
        info, _ = server.new_library()
        port = int(server.url.rsplit(":", 1)[1])
        head = ("%%s /drovhttp/repo/%s/block/%s HTTP/1.1\r\nHost: x\r\nDrovik-Repo-Token: %s"
                "\r\nAuthorization: Token %s\r\n" % (info["repo_id"], SMALL[0], info["token"],
                                                     info["token"]))
        put = (head % "PUT").encode() + b"Content-Length: %d\r\n\r\n" % len(SMALL[1]) + \
            SMALL[1]
        get = (head % "GET" + "\r\n").encode()
        socks = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(6)]
        try:
            owners = []
            for n, sock in enumerate(socks):
                sock.sendall(get if n else put)
                self.assertTrue(replies(sock, 1)[0].startswith(b"HTTP/1.1 200 "))
                owners.append(socket_owners(workers, port, sock.getsockname()[1]))
            self.assertEqual(sorted(len(o) for o in owners), [1] * 6, owners)
            # Two each: a connection goes to a worker holding fewer than the others.
            held = [sum(1 for o in owners if pid in o) for pid in workers]
            self.assertEqual(held, [2, 2, 2], owners)
        finally:
            for sock in socks:
                sock.close()

    def test_workers_end_with_the_main_process(self):
        for how in ("SIGTERM", "SIGKILL"):
            with self.subTest(how):
                server, workers = self.start()
                port = int(server.url.rsplit(":", 1)[1])
                server.proc.send_signal(getattr(signal, how))
                server.proc.wait(10)
                self.assertTrue(wait_until(lambda: not any(map(alive, workers))), workers)
                with self.assertRaises(OSError):
                    socket.create_connection(("127.0.0.1", port), timeout=2).close()
                if how == "SIGTERM":
                    self.assertEqual(server.proc.returncode, 0)

    def test_a_worker_that_ends_stops_the_server(self):
        server, workers = self.start()
        os.kill(workers[1], signal.SIGKILL)
        self.assertEqual(server.proc.wait(10), 1)
        self.assertTrue(wait_until(lambda: not any(map(alive, workers))), workers)
        server.log.seek(0)
        self.assertIn("block worker 2", server.log.read())


def written_bytes(pid):
    """Bytes the process has handed to write calls so far."""
    with open("/proc/%d/io" % pid) as f:
        return int(next(line for line in f if line.startswith("wchar:")).split()[1])


def many_objects(count):
    """(ids in package order, package bytes) of count file objects."""
    objs = [stored_fs({"block_ids": ["%040x" % i], "size": i, "type": 1, "version": 1})
            for i in range(count)]
    return ([i for i, _ in objs],
            b"".join(i.encode() + struct.pack(">I", len(d)) + d for i, d in objs))


class ObjectPackages(unittest.TestCase):
    """Upload packages are read and checked by the main process, which
    keeps them parsed for the head update, and written by the workers;
    the reply still waits for every object to be stored, and the server
    answers as the one process does."""

    def test_the_workers_write_a_package_that_is_stored_before_its_reply(self):
        server = Server(*WORKERS)
        self.addCleanup(server.stop)
        workers = children(server.proc.pid)
        info, client = server.new_library()
        files = {"d%d/f%d" % (i % 7, i): b"content %d" % i for i in range(900)}
        ok, written = client.ok, []

        def measured(method, path, body=None, token=True):
            if path != "recv-fs/":
                return ok(method, path, body, token)
            pids = [server.proc.pid] + workers
            before = [written_bytes(pid) for pid in pids]
            reply = ok(method, path, body, token)
            written.extend((w - b) / len(body) for w, b in zip(map(written_bytes, pids), before))
            return reply
        client.ok = measured
        commit, status = client.upload(files, client.head(), 10)
        # The head update, in the main process, finds every object the
        # workers wrote.
        self.assertEqual((status, client.head()), (200, commit))
        # Shares of the package's bytes: the main process wrote its reply
        # alone, each worker a batch or more.
        self.assertLess(written[0], 0.05, written)
        self.assertTrue(all(share > 0.2 for share in written[1:]), written)
        _, objs = client.fetch_objects(commit)
        self.assertEqual(sum(o["type"] == 1 for o in objs.values()), 900)

    def test_a_bad_record_ends_the_package_and_those_before_it_are_stored(self):
        ids, package = many_objects(700)
        cut = package.index(ids[600].encode())
        bad = ("b" * 40).encode() + b"\0\0\0\1x"
        for args in ((), WORKERS):
            with self.subTest(args=args):
                server = Server(*args)
                self.addCleanup(server.stop)
                _, client = server.new_library()
                status, body = client.call("POST", "recv-fs/", package[:cut] + bad + package[cut:])
                self.assertEqual(status, 400, body)
                missing = json.loads(client.ok("POST", "check-fs/", json.dumps(ids).encode()))
                self.assertEqual(missing, ids[600:])

    def test_a_package_that_cannot_be_written_is_an_error(self):
        ids, package = many_objects(600)
        for args in ((), WORKERS):
            with self.subTest(args=args):
                server = Server(*args)
                self.addCleanup(server.stop)
                info, client = server.new_library()
                # A file where the library's object folder goes.
                library = os.path.join(server.data, "objects", info["repo_id"])
                os.makedirs(library, exist_ok=True)
                blocker = os.path.join(library, "fs")
                with open(blocker, "w"):
                    pass
                self.assertEqual(client.call("POST", "recv-fs/", package)[0], 500)
                os.unlink(blocker)
                client.ok("POST", "recv-fs/", package)
                self.assertEqual(
                    json.loads(client.ok("POST", "check-fs/", json.dumps(ids).encode())), [])


class Refusals(unittest.TestCase):
    def test_combinations_it_cannot_serve(self):
        for args, message in ((("--block-workers", "2", "--tls"), "cannot be combined with --tls"),
                              (("--block-workers", "0"), "a count from 1 to 64"),
                              (("--block-workers", "65"), "a count from 1 to 64")):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                done = subprocess.run([sys.executable, LAUNCHER, "--data", tmp, "--port", "0"] +
                                      list(args), capture_output=True, text=True, timeout=30)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
