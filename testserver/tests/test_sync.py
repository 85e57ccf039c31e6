"""The sync protocol: downloads, checked uploads, merges, access and states."""
import json
import os
import struct
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import ZERO, SyncClient, _store, request  # noqa: E402
from support import SharedServer  # noqa: E402


class SyncProtocol(SharedServer, unittest.TestCase):
    def test_upload_then_download_with_client_head(self):
        _, c = self.server.new_library()
        first = c.head()
        one, status = c.upload({"a.txt": b"one", "d/b.txt": b"bee"}, first, 100)
        self.assertEqual((status, c.head()), (200, one))
        two, status = c.upload({"a.txt": b"two", "d/b.txt": b"bee"}, one, 100)
        self.assertEqual((status, c.head()), (200, two))
        ids, objs = c.fetch_objects(two, client_head=one)
        self.assertNotIn(ZERO, ids)
        # Only the new root and the changed file object are new to the client.
        self.assertEqual(len(ids), 2)
        self.assertEqual({o["type"] for o in objs.values()}, {1, 3})
        file_obj = next(o for o in objs.values() if o["type"] == 1)
        self.assertEqual(json.loads(c.ok("GET", "block-map/" + [
            i for i in ids if objs[i]["type"] == 1][0])), [3])
        self.assertEqual(c.ok("GET", "block/" + file_obj["block_ids"][0]), b"two")

    def test_uploads_not_matching_their_ids_are_refused(self):
        _, c = self.server.new_library()
        good = "0" * 39 + "1"
        for method, path, body in (
                ("PUT", "block/" + "a" * 40, b"data"),
                ("POST", "recv-fs/", ("b" * 40).encode() + b"\0\0\0\1x"),
                ("POST", "recv-fs/", ("b" * 40).encode() + b"\0\0\0\9x"),
                ("PUT", "commit/" + good, b'{"root_id": "%s", "creator": "%s", "ctime": 1}'
                 % (ZERO.encode(), ZERO.encode())),
                ("PUT", "commit/HEAD/?head=" + good, b"")):
            with self.subTest(path=path):
                self.assertEqual(c.call(method, path, body)[0], 400)
        self.assertEqual(c.call("GET", "block/" + "a" * 40)[0], 404)

    def test_checks_name_only_missing_ids(self):
        _, c = self.server.new_library()
        one, _ = c.upload({"a": b"x"}, c.head(), 10)
        root = c.commit(one)["root_id"]
        block = "11f6ad8ec52a2984abaafd7c3b516503785c2072"  # SHA-1 of "x"
        asked = [ZERO, root, "e" * 40]
        self.assertEqual(json.loads(c.ok("POST", "check-fs/", json.dumps(asked).encode())),
                         ["e" * 40])
        self.assertEqual(json.loads(c.ok("POST", "check-blocks/", json.dumps(
            [block, "e" * 40]).encode())), ["e" * 40])

    def test_packages_hold_the_stored_bytes_of_small_and_large_objects(self):
        """Small objects go out from memory, large ones from their files; a
        slowed or cut reply holds the same bytes."""
        info, c = self.server.new_library()
        fs = {}
        small = [_store(fs, {"block_ids": ["%040x" % i], "size": i, "type": 1, "version": 1})
                 for i in range(3)]
        large = [_store(fs, {"block_ids": [os.urandom(20).hex() for _ in range(4000)],
                             "size": n, "type": 1, "version": 1}) for n in range(4)]
        self.assertTrue(all(len(fs[i]) > 64 * 1024 for i in large))
        c.ok("POST", "recv-fs/", b"".join(i.encode() + struct.pack(">I", len(fs[i])) + fs[i]
                                         for i in fs))
        folder = os.path.join(self.server.data, "objects", info["repo_id"], "fs")
        for obj_id in (small[1], large[2]):  # stored as a client will read them
            with open(os.path.join(folder, obj_id[:2], obj_id[2:]), "wb") as f:
                f.write(fs[small[0]])
        stored = {i: fs[small[0]] if i in (small[1], large[2]) else fs[i] for i in fs}

        def package(ids):
            return b"".join(i.encode() + struct.pack(">I", len(stored[i])) + stored[i]
                            for i in ids if i in stored)
        mixed = [small[0], large[0], "e" * 40, small[1], large[1], large[2], small[2], large[3]]
        few = [small[2], "e" * 40, small[1]]  # a reply small enough for one piece
        for fault, asked, expected in ((None, mixed, package(mixed)),
                                       (None, few, package(few)),
                                       ({"slow_body": 4000000}, mixed, package(mixed)),
                                       ({"slow_body": 4000}, few, package(few)),
                                       ({"truncate": 100}, mixed, package(mixed)[:-100])):
            with self.subTest(fault=fault, asked=len(asked)):
                if fault:
                    self.server.admin("POST", "faults", dict(fault, path="pack-fs"))
                try:
                    self.assertEqual(c.ok("POST", "pack-fs/", json.dumps(asked).encode()),
                                     expected)
                finally:
                    self.server.admin("DELETE", "faults")

    def test_head_update_with_missing_block_is_446(self):
        _, c = self.server.new_library()
        c.ok = _skip_block_puts(c.ok)
        _, status = c.upload({"a": b"never sent"}, c.head(), 10)
        self.assertEqual(status, 446)

    def test_object_lost_after_it_was_received_is_missing_at_the_head_update(self):
        info, c = self.server.new_library()
        fs_dir = os.path.join(self.server.data, "objects", info["repo_id"], "fs")
        ok = c.ok

        def losing_objects(method, path, body=None, token=True):
            reply = ok(method, path, body, token)
            if path == "recv-fs/":
                for folder, _, names in os.walk(fs_dir):
                    for name in names:
                        os.unlink(os.path.join(folder, name))
            return reply
        c.ok = losing_objects
        _, status = c.upload({"d/a": b"one", "b": b"two"}, c.head(), 10)
        self.assertEqual(status, 446)

    def test_ids_in_urls_cannot_reach_other_files(self):
        info, c = self.server.new_library()
        with tempfile.TemporaryDirectory() as outside:
            secret = os.path.join(outside, "secret")
            with open(secret, "wb") as f:
                f.write(b"not for the server")
            ids = ["//" + secret.lstrip("/"), "../" * 12 + secret.lstrip("/"),
                   "aa/../../" + "b" * 31, "A" * 40]
            for raw in ids:
                quoted = urllib.parse.quote(raw, safe="")
                for method, path in (("GET", "commit/"), ("PUT", "commit/"),
                                     ("GET", "block/"), ("PUT", "block/"),
                                     ("GET", "block-map/"),
                                     ("GET", "fs-id-list/?server-head="),
                                     ("GET", "fs-id-list/?server-head=%s&client-head="
                                      % c.head())):
                    with self.subTest(raw=raw, path=path):
                        status, body = c.call(method, path + quoted,
                                              b"not for the server" if method == "PUT" else None)
                        self.assertEqual(status, 400)
                        self.assertNotIn(b"not for the server", body)
            with open(secret, "rb") as f:
                self.assertEqual(f.read(), b"not for the server")
        bad_repo = urllib.parse.quote("../" * 11 + "abc", safe="")
        status, _, _ = request("%s/drovhttp/repo/%s/commit/HEAD" % (self.server.url, bad_repo),
                               headers={"Drovik-Repo-Token": info["token"],
                                        "Authorization": "Token " + info["token"]})
        self.assertEqual(status, 400)

    def test_block_map_of_a_file_with_a_missing_block_is_an_error(self):
        _, c = self.server.new_library()
        c.ok = _skip_block_puts(c.ok)
        commit, status = c.upload({"a": b"never sent"}, c.head(), 10)
        self.assertEqual(status, 446)
        file_id = c.fetch_objects(commit)[0][1]
        status, body = c.call("GET", "block-map/" + file_id)
        self.assertEqual((status, body.startswith(b"Block ")), (404, True))
        self.assertEqual(json.loads(c.ok("GET", "block-map/" + ZERO)), [])

    def test_read_only_library_refuses_uploads(self):
        info, owner = self.server.new_library()
        self.server.admin("POST", "users", {"email": "bob@x.org", "password": "pw"})
        token = self.server.admin("POST", "libraries/%s/permission" % info["repo_id"],
                                  {"email": "bob@x.org", "permission": "r"})["token"]
        bob = SyncClient(self.server.url, info["repo_id"], token)
        status, body = bob.call("GET", "permission-check/?op=upload&client_id=x&client_name=y")
        self.assertEqual((status, json.loads(body)["reason"]), (403, "no write permission"))
        self.assertEqual(bob.call("GET", "permission-check/?op=download")[0], 200)
        self.assertEqual(bob.call("PUT", "block/" + "a" * 40, b"x")[0], 403)
        self.assertEqual(bob.head(), owner.head())

    def test_folder_permission_and_lock_refuse_the_head_update(self):
        info, c = self.server.new_library()
        base, _ = c.upload({"ro/a": b"1", "doc.txt": b"d"}, c.head(), 10)
        path = "libraries/%s/" % info["repo_id"]
        self.server.admin("POST", path + "folder-perm", {"path": "ro", "permission": "r"})
        _, status = c.upload({"ro/a": b"2", "doc.txt": b"d"}, base, 11)
        self.assertEqual(status, 403)
        self.assertEqual(c.call("PUT", "commit/HEAD/?head=" + c.upload(
            {"ro/a": b"2", "doc.txt": b"d"}, base, 11)[0], b"")[1],
            b"Update to path /ro/a is not allowed by folder permission settings")
        self.server.admin("POST", path + "lock", {"path": "/doc.txt", "email": "z@x.org"})
        _, status = c.upload({"ro/a": b"1", "doc.txt": b"e"}, base, 12)
        self.assertEqual(status, 403)
        self.assertEqual(c.head(), base)
        polls = [{"repo_id": info["repo_id"], "token": info["token"], "ts": 0}]
        locked = json.loads(c.ok("POST", "/repo/locked-files", json.dumps(polls).encode(),
                                 token=False))
        self.assertEqual(locked[0]["locked_files"], [{"path": "doc.txt", "by_me": 0}])
        perms = json.loads(c.ok("POST", "/repo/folder-perm", json.dumps(polls).encode(),
                                token=False))
        self.assertEqual((perms[0]["user_perms"], perms[0]["group_perms"]),
                         ([{"path": "/ro", "permission": "r"}], []))

    def test_lock_and_unlock_file(self):
        info, c = self.server.new_library()
        self.assertEqual(c.call("PUT", "lock-file?p=%2Fa%20b.docx", b"")[0], 200)
        polls = json.dumps([{"repo_id": info["repo_id"], "token": info["token"], "ts": 0}])
        locked = json.loads(c.ok("POST", "/repo/locked-files", polls.encode(), token=False))
        self.assertEqual(locked[0]["locked_files"], [{"path": "a b.docx", "by_me": 1}])
        self.assertEqual(c.call("PUT", "unlock-file?p=a%20b.docx", b"")[0], 200)
        locked = json.loads(c.ok("POST", "/repo/locked-files", polls.encode(), token=False))
        self.assertEqual(locked[0]["locked_files"], [])

    def test_quota(self):
        email = "quota@x.org"
        self.server.admin("POST", "users", {"email": email, "password": "pw", "quota": 10})
        _, c = self.server.new_library(owner=email)
        self.assertEqual(c.call("GET", "quota-check/?delta=10")[0], 200)
        self.assertEqual(c.call("GET", "quota-check/?delta=11")[0], 443)
        c.upload({"a": b"12345678"}, c.head(), 5)
        self.assertEqual(c.call("GET", "quota-check/?delta=3")[0], 443)
        self.assertEqual(c.call("GET", "quota-check/?delta=-1")[0], 200)

    def test_library_states_and_tokens(self):
        info, c = self.server.new_library()
        wrong = SyncClient(self.server.url, info["repo_id"], "nope")
        self.assertEqual(wrong.call("GET", "commit/HEAD")[0], 403)
        state = "libraries/%s/state" % info["repo_id"]
        self.server.admin("POST", state, {"state": "corrupt"})
        self.assertEqual(json.loads(c.ok("GET", "commit/HEAD")), {"is_corrupted": 1})
        self.assertEqual(c.call("GET", "permission-check/?op=download")[0], 445)
        self.server.admin("POST", state, {"state": "deleted"})
        self.assertEqual(c.call("GET", "commit/HEAD")[0], 444)
        multi = c.ok("POST", "/repo/head-commits-multi/",
                     json.dumps([info["repo_id"]]).encode(), token=False)
        self.assertEqual(json.loads(multi), {})

    def test_head_commits_multi(self):
        a, ca = self.server.new_library()
        b, _ = self.server.new_library()
        ids = [a["repo_id"], b["repo_id"], "00000000-0000-0000-0000-000000000000"]
        multi = json.loads(ca.ok("POST", "/repo/head-commits-multi/",
                                 json.dumps(ids).encode(), token=False))
        self.assertEqual(multi, {a["repo_id"]: a["head"], b["repo_id"]: b["head"]})


class StaleHeadMerged(SharedServer, unittest.TestCase):
    """A head update based on an older head, merged on the server."""
    SERVER_ARGS = ("--stale-head", "merge")

    def test_concurrent_uploads_end_in_a_merge_keeping_both(self):
        info, c = self.server.new_library()
        base, _ = c.upload({"f.txt": b"base", "k": b"k"}, c.head(), 100)
        results = []

        def upload(content, modifier, ctime):
            other = SyncClient(self.server.url, info["repo_id"], info["token"])
            results.append(other.upload({"f.txt": content, "k": b"k"}, base, ctime,
                                        modifier=modifier))
        threads = [threading.Thread(target=upload, args=(b"left", "l@x.org", 200)),
                   threading.Thread(target=upload, args=(b"right!", "r@x.org", 201))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([r[1] for r in results], [200, 200])
        head = c.commit(c.head())
        self.assertEqual(head["new_merge"], 1)
        self.assertEqual({head["parent_id"], head["second_parent_id"]},
                         {r[0] for r in results})
        _, objs = c.fetch_objects(head["commit_id"])
        names = sorted(e["name"] for e in objs[head["root_id"]]["dirents"])
        self.assertEqual(len(names), 3)
        self.assertIn("f.txt", names)
        self.assertTrue(any(n.startswith("f (DVConflict ") for n in names))
        sizes = sorted(e.get("size") for e in objs[head["root_id"]]["dirents"] if e["name"] != "k")
        self.assertEqual(sizes, [4, 6])


def _skip_block_puts(ok):
    def wrapped(method, path, body=None, token=True):
        if method == "PUT" and path.startswith("block/"):
            return b""
        return ok(method, path, body, token)
    return wrapped


if __name__ == "__main__":
    unittest.main()
