"""Fault switches per route: status, delay, slow body, closed connection."""
import hashlib
import http.client
import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import request  # noqa: E402
from support import SharedServer  # noqa: E402

ROUTE = "/drovhttp/protocol-version"


class Faults(SharedServer, unittest.TestCase):
    def tearDown(self):
        self.server.admin("DELETE", "faults")

    def get(self):
        start = time.monotonic()
        status, body, _ = request(self.server.url + ROUTE)
        return status, body, time.monotonic() - start

    def test_status_for_a_number_of_requests(self):
        self.server.admin("POST", "faults", {"path": "protocol-version$", "status": 503,
                                             "body": "busy", "times": 2})
        self.assertEqual([self.get()[:2] for _ in range(2)], [(503, b"busy")] * 2)
        self.assertEqual(self.get()[0], 200)

    def test_method_filter_and_other_routes_untouched(self):
        self.server.admin("POST", "faults", {"path": "protocol-version", "method": "POST",
                                             "status": 500})
        self.assertEqual(self.get()[0], 200)
        self.assertEqual(request(self.server.url + "/notification/ping")[0], 200)

    def test_delay(self):
        self.server.admin("POST", "faults", {"path": "protocol-version", "delay": 0.4})
        status, _, took = self.get()
        self.assertEqual(status, 200)
        self.assertGreaterEqual(took, 0.4)

    def test_slow_body_arrives_whole(self):
        self.server.admin("POST", "faults", {"path": "protocol-version", "slow_body": 40})
        status, body, took = self.get()
        self.assertEqual((status, body), (200, b'{"version": 2}'))
        self.assertGreaterEqual(took, 0.3)

    def test_streamed_reply_slowed_or_cut_keeps_the_connection_usable(self):
        # A block above one piece is streamed by its handler, which applies
        # these rules itself; nothing may be written after its reply.
        info, owner = self.server.new_library("streamed")
        block = os.urandom(300 * 1024)
        block_id = hashlib.sha1(block).hexdigest()
        owner.ok("PUT", "block/" + block_id, block)
        path = "/drovhttp/repo/%s/block/%s" % (info["repo_id"], block_id)
        mine = {"Drovik-Repo-Token": info["token"], "Authorization": "Token " + info["token"]}
        url = urllib.parse.urlsplit(self.server.url)
        conn = http.client.HTTPConnection(url.hostname, url.port, timeout=10)
        for rule, want in (({"slow_body": 3000000}, block), ({"truncate": 100}, block[:-100])):
            self.server.admin("POST", "faults", dict(rule, path="/block/", times=1))
            for expected in (want, block):  # the rule, then the same connection again
                conn.request("GET", path, headers=mine)
                reply = conn.getresponse()
                self.assertEqual((reply.status, reply.read() == expected), (200, True), rule)
        conn.close()

    def test_closed_connection(self):
        self.server.admin("POST", "faults", {"path": "protocol-version", "close": True})
        url = urllib.parse.urlsplit(self.server.url)
        conn = http.client.HTTPConnection(url.hostname, url.port, timeout=5)
        conn.request("GET", ROUTE)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            conn.getresponse()
        conn.close()

    def test_admin_needs_its_token(self):
        status, _, _ = request(self.server.url + "/_admin/faults", "DELETE",
                               headers={"X-Admin-Token": "wrong"})
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
