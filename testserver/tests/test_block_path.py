"""Block requests, which the server answers before its router: the same
replies, errors and request-log entries as the general path, on kept-alive
connections shared with other requests, with fault rules still applied."""
import hashlib
import http.client
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from support import SharedServer  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
