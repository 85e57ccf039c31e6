"""Block requests, which the server answers before its router: the same
replies, errors and request-log entries as the general path, on kept-alive
connections shared with other requests, with fault rules still applied."""
import hashlib
import http.client
import os
import re
import socket
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from support import SharedServer  # noqa: E402
from zelvora_testserver.block_path import read_head  # noqa: E402

OTHER = b"another block"


def headers(token):
    return {"Drovik-Repo-Token": token, "Authorization": "Token " + token}


class BlockPath(SharedServer, unittest.TestCase):
    def setUp(self):
        url = urllib.parse.urlsplit(self.server.url)
        self.conn = http.client.HTTPConnection(url.hostname, url.port, timeout=10)

    def tearDown(self):
        self.conn.close()
        self.server.admin("DELETE", "faults")

    def exchange(self, method, path, body=None, hdrs=None):
        self.conn.request(method, path, body=body, headers=hdrs or {})
        reply = self.conn.getresponse()
        return reply.status, reply.read(), reply.getheader("Content-Type")

    def test_same_answers_and_log_entries_as_the_general_path(self):
        info, owner = self.server.new_library()
        owner.ok("PUT", "block/" + hashlib.sha1(b"stored").hexdigest(), b"stored")
        self.server.admin("POST", "users", {"email": "carol@x.org", "password": "pw"})
        reader = self.server.admin("POST", "libraries/%s/permission" % info["repo_id"],
                                   {"email": "carol@x.org", "permission": "r"})["token"]
        broken = self.server.new_library("broken")[0]
        self.server.admin("POST", "libraries/%s/state" % broken["repo_id"], {"state": "corrupt"})
        base = "/drovhttp/repo/%s/block/" % info["repo_id"]
        stored, other = hashlib.sha1(b"stored").hexdigest(), hashlib.sha1(OTHER).hexdigest()
        mine = headers(info["token"])
        cases = [  # (method, path, body, headers, expected status)
            ("GET", base + stored, None, mine, 200),
            ("GET", base[len("/drovhttp"):] + stored, None, mine, 200),
            ("GET", base + "e" * 40, None, mine, 404),
            ("GET", base + stored, None, headers("nope"), 403),
            ("GET", base + stored, None, {"Drovik-Repo-Token": info["token"]}, 403),
            ("GET", base + stored, None, headers(reader), 200),
            ("GET", "/drovhttp/repo/%s/block/%s" % (broken["repo_id"], stored), None,
             headers(broken["token"]), 445),
            ("PUT", base + other, OTHER, mine, 200),
            ("PUT", base + "a" * 40, b"not its id", mine, 400),
            ("PUT", base + other, OTHER, headers(reader), 403),
        ]

        def run():
            self.server.admin("DELETE", "requests")
            answers = [self.exchange(*case[:4]) for case in cases]
            return answers, self.server.admin("GET", "requests")["requests"]

        answers, log = run()
        self.assertEqual([a[0] for a in answers], [case[4] for case in cases])
        self.assertEqual(answers[0][1], b"stored")
        self.assertEqual(len(log), len(cases))
        # A fault rule concerning blocks that lets every request through
        # sends them all the general way.
        self.server.admin("POST", "faults", {"path": "/block/", "skip": 1000, "status": 500})
        self.assertEqual(run(), (answers, log))

    def test_kept_alive_connection_mixes_blocks_and_other_requests(self):
        info, _ = self.server.new_library()
        repo, mine = "/drovhttp/repo/" + info["repo_id"], headers(info["token"])
        block_id = hashlib.sha1(OTHER).hexdigest()
        self.assertEqual(self.exchange("PUT", repo + "/block/" + block_id, OTHER, mine)[0], 200)
        sock = self.conn.sock
        self.assertEqual(self.exchange("GET", "/drovhttp/protocol-version")[:2],
                         (200, b'{"version": 2}'))
        self.assertEqual(self.exchange("GET", repo + "/block/" + block_id, None, mine)[:2],
                         (200, OTHER))
        self.assertEqual(self.exchange("POST", repo + "/check-blocks/",
                                       b'["%s"]' % block_id.encode(), mine)[:2], (200, b"[]"))
        self.assertIs(self.conn.sock, sock)

    def test_fault_rules_apply_to_block_requests(self):
        info, owner = self.server.new_library()
        block_id = hashlib.sha1(OTHER).hexdigest()
        owner.ok("PUT", "block/" + block_id, OTHER)
        self.server.admin("POST", "faults", {"path": "/block/", "method": "GET", "status": 503,
                                             "body": "busy", "times": 1})
        path = "/drovhttp/repo/%s/block/%s" % (info["repo_id"], block_id)
        mine = headers(info["token"])
        self.assertEqual(self.exchange("GET", path, None, mine)[:2], (503, b"busy"))
        self.assertEqual(self.exchange("GET", path, None, mine)[:2], (200, OTHER))

    def test_large_blocks_are_checked_and_stored_whole(self):
        # Bodies of several of the server's pieces (256 KiB) are streamed on
        # the general path; two at once must not mix.
        info, _ = self.server.new_library()
        base, mine = "/drovhttp/repo/%s/block/" % info["repo_id"], headers(info["token"])
        blocks = [os.urandom(3 * 256 * 1024 + 123) for _ in range(2)]
        ids = [hashlib.sha1(b).hexdigest() for b in blocks]
        url = urllib.parse.urlsplit(self.server.url)
        conns = [http.client.HTTPConnection(url.hostname, url.port, timeout=10) for _ in blocks]
        for conn, block_id, block in zip(conns, ids, blocks):
            conn.request("PUT", base + block_id, body=block, headers=mine)
        for conn in conns:
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
        for block_id, block in zip(ids, blocks):
            self.assertEqual(self.exchange("GET", base + block_id, None, mine)[:2], (200, block))
        # A large body that is not what its id names is refused and not kept.
        self.assertEqual(self.exchange("PUT", base + "b" * 40, blocks[0], mine)[0], 400)
        self.assertEqual(self.exchange("GET", base + "b" * 40, None, mine)[0], 404)

    def raw_exchange(self, sock, data, replies):
        """Sends data in one write; returns the given number of replies, each
        whole with its head, the Date header's value blanked."""
        sock.sendall(data)
        buf, out = b"", []
        while len(out) < replies:
            chunk = sock.recv(65536)
            self.assertTrue(chunk, "connection closed")
            buf += chunk
            while b"\r\n\r\n" in buf:
                head, rest = buf.split(b"\r\n\r\n", 1)
                length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
                if len(rest) < length:
                    break
                out.append(re.sub(rb"Date: [^\r]*", b"Date: -", head) + b"\r\n\r\n" +
                           rest[:length])
                buf = rest[length:]
        return out

    def test_raw_replies_match_and_split_or_pipelined_requests_keep_their_order(self):
        info, _ = self.server.new_library()
        blocks = [os.urandom(100 + n) for n in range(4)]
        ids = [hashlib.sha1(b).hexdigest() for b in blocks]
        never = hashlib.sha1(b"never stored").hexdigest()
        head = ("%%s /drovhttp/repo/%s/block/%%s HTTP/1.1\r\nHost: x\r\nDrovik-Repo-Token: %s"
                "\r\nAuthorization: Token %s\r\n" % (info["repo_id"], info["token"], info["token"]))

        def put(n):
            return (head % ("PUT", ids[n])).encode() + \
                b"Content-Length: %d\r\n\r\n" % len(blocks[n]) + blocks[n]

        def get(n):
            return (head % ("GET", ids[n]) + "\r\n").encode()

        def session():
            """Replies of one connection: whole requests, a PUT split after
            its head and in its body, a split request of another route,
            two requests in one write, then whole ones again."""
            self.server.admin("DELETE", "requests")
            url = urllib.parse.urlsplit(self.server.url)
            with socket.create_connection((url.hostname, url.port), timeout=10) as sock:
                out = self.raw_exchange(sock, put(0), 1) + self.raw_exchange(sock, get(0), 1)
                split = put(1)
                sock.sendall(split[:len(split) - len(blocks[1])])
                sock.sendall(blocks[1][:10])
                out += self.raw_exchange(sock, blocks[1][10:], 1)
                out += self.raw_exchange(sock, get(1), 1)
                check = (head % ("POST", "") + "Content-Length: 44\r\n\r\n").encode()
                sock.sendall(check.replace(b"/block/ ", b"/check-blocks/ "))
                out += self.raw_exchange(sock, b'["%s"]' % never.encode(), 1)
                out += self.raw_exchange(sock, put(2) + get(1), 2)
                out += self.raw_exchange(sock, put(3), 1) + self.raw_exchange(sock, get(3), 1)
            return out, self.server.admin("GET", "requests")["requests"]

        replies, log = session()
        put_reply = (b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"
                     b"Content-Type: application/octet-stream\r\nDate: -\r\n")
        self.assertTrue(replies[0].startswith(put_reply))
        self.assertEqual([r.split(b"\r\n\r\n", 1)[1] for r in replies],
                         [b"", blocks[0], b"", blocks[1], b'["%s"]' % never.encode(), b"",
                          blocks[1], b"", blocks[3]])
        self.assertEqual([(e["method"], e["path"].rsplit("/", 2)[-1]) for e in log],
                         [("PUT", ids[0]), ("GET", ids[0]), ("PUT", ids[1]), ("GET", ids[1]),
                          ("POST", ""), ("PUT", ids[2]), ("GET", ids[1]), ("PUT", ids[3]),
                          ("GET", ids[3])])
        # The same bytes and entries when every request takes the general path.
        self.server.admin("POST", "faults", {"path": "/block/", "skip": 1000, "status": 500})
        self.assertEqual(session(), (replies, log))


class ReadHead(unittest.TestCase):
    """Which reads a connection can frame: a whole plain head first."""

    def test_table(self):
        put = b"PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
        method, path, headers, body, length = read_head(put)
        self.assertEqual((method, path, headers["host"], bytes(body), length),
                         ("PUT", "/p", "x", b"abc", 3))
        self.assertEqual(bytes(read_head(put[:-1])[3]), b"ab")  # body still to come
        self.assertEqual(read_head(b"GET /p HTTP/1.1\r\n\r\n")[3:], (b"", 0))
        for data in [
            put[:-5],  # head not all here
            put.replace(b"1.1", b"1.0"),
            put.replace(b"Host: x", b"Transfer-Encoding: chunked"),
            put.replace(b"Host: x", b"Upgrade: websocket"),
            put.replace(b"Host: x", b"Content-Length: 3"),  # twice
            put.replace(b"Content-Length: 3", b"Content-Length: +3"),
            put.replace(b"Host: x", b"Host : x"),
            put.replace(b"Host: x", b"Host: \xc3\xa9"),
            put.replace(b"Host: x", b"Host:\tx"),
            put.replace(b"PUT /p", b"PUT  /p"),
        ]:
            self.assertIsNone(read_head(data), data)


if __name__ == "__main__":
    unittest.main()
