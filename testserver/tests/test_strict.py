"""What a strict server refuses (and a lenient one accepts), and the
refusals a test can switch on per library. No refused request moves the
library's head."""
import hashlib
import json
import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import commit_hash, request  # noqa: E402
from support import SharedServer  # noqa: E402
from zelvora_testserver.transfer_routes import INLINE_FS_OBJECT  # noqa: E402

ID_A = "0123456789abcdef0123456789abcdef01234567"


def fs_object(obj):
    """(id, stored bytes) of an fs object written as the client writes it."""
    text = json.dumps(obj, sort_keys=True, separators=(", ", ": "),
                      ensure_ascii=False).encode()
    return hashlib.sha1(text).hexdigest(), zlib.compress(text)


def package(*records):
    return b"".join(i.encode() + struct.pack(">I", len(d)) + d for i, d in records)


def entry(name, mode=33188, **fields):
    e = {"id": ID_A, "mode": mode, "mtime": 1, "name": name}
    if mode == 33188:
        e.update(modifier="m@x.org", size=1)
    e.update(fields)
    return e


def directory(*entries, version=1):
    return {"dirents": list(entries), "type": 3, "version": version}


# Objects a client's reader refuses, with the rule the refusal names.
BAD_OBJECTS = [
    ("directory of version 0", directory(entry("a"), version=0), "version must be 1 or more"),
    ("file entry without modifier", directory({"id": ID_A, "mode": 33188, "mtime": 1,
                                               "name": "a", "size": 1}),
     "without modifier"),
    ("entries in ascending order", directory(entry("a"), entry("b")),
     "not in descending name order"),
    ("duplicate names", directory(entry("a"), entry("a", mode=16384)),
     "duplicate entry name"),
    ("name with a slash", directory(entry("a/b")), "not a single path component"),
    ("empty name", directory(entry("")), "not a single path component"),
    ("name '.'", directory(entry(".")), "not a single path component"),
    ("name '..'", directory(entry("..")), "not a single path component"),
    ("upper-case entry id", directory(entry("a", id=ID_A.upper())),
     "not 40 lower-case hex characters"),
    ("upper-case block id", {"block_ids": [ID_A.upper()], "size": 1, "type": 1,
                             "version": 1}, "block id is not 40 lower-case hex"),
]


class Library:
    """A library with one commit, and raw calls on it."""

    def __init__(self, server):
        self.info, self.client = server.new_library()
        self.base, _ = self.client.upload({"k": b"k"}, self.client.head(), 10)

    def commit_on(self, root, parent, ctime=20):
        """Upload a commit of root on parent; returns its id."""
        commit_id = commit_hash(root, "c" * 40, "me@x.org", "d", ctime)
        body = {"commit_id": commit_id, "root_id": root, "repo_id": self.info["repo_id"],
                "creator_name": "me@x.org", "creator": "c" * 40, "description": "d",
                "ctime": ctime, "parent_id": parent, "second_parent_id": None,
                "repo_name": "lib", "repo_desc": "", "repo_category": None, "version": 1}
        self.client.ok("PUT", "commit/" + commit_id, json.dumps(body).encode())
        return commit_id

    def move_head(self, commit_id):
        return self.client.call("PUT", "commit/HEAD/?head=" + commit_id, b"")

    def with_headers(self, method, path, headers, body=None):
        status, data, _ = request("%s/repo/%s/%s" % (self.client.base, self.info["repo_id"],
                                                     path), method, body, headers)
        return status, data


class StrictRefusals(SharedServer, unittest.TestCase):
    def test_objects_a_client_would_refuse_never_become_the_head(self):
        lib = Library(self.server)
        for label, obj, rule in BAD_OBJECTS:
            with self.subTest(label):
                obj_id, stored = fs_object(obj)
                status, body = lib.client.call("POST", "recv-fs/", package((obj_id, stored)))
                self.assertEqual(status, 400)
                self.assertIn(rule, body.decode())
                # The object was not stored: a head naming it is refused.
                status, _ = lib.move_head(lib.commit_on(obj_id, lib.base))
                self.assertEqual(status, 446)
                self.assertEqual(lib.client.head(), lib.base)

    def test_small_and_large_objects_are_checked_alike(self):
        # A small object is parsed where its record arrives, a large one on
        # a thread: either is stored when good and refused when bad.
        lib = Library(self.server)
        for count in (1, 400):
            with self.subTest(entries=count):
                names = sorted((hashlib.sha1(b"%d-%d" % (count, i)).hexdigest()
                                for i in range(count)), reverse=True)
                good = directory(*(entry(n, id="0" * 40, size=0) for n in names))
                good_id, good_stored = fs_object(good)
                bad_id, bad_stored = fs_object(dict(good, version=0))
                self.assertEqual(len(good_stored) > INLINE_FS_OBJECT, count > 1)
                status, body = lib.client.call("POST", "recv-fs/", package((bad_id, bad_stored)))
                self.assertEqual((status, "version must be 1 or more" in body.decode()),
                                 (400, True))
                self.assertEqual(lib.move_head(lib.commit_on(bad_id, lib.base))[0], 446)
                lib.client.ok("POST", "recv-fs/", package((good_id, good_stored)))
                self.assertEqual(lib.move_head(lib.commit_on(good_id, lib.base))[0], 200)
                lib.base = lib.client.head()

    def test_requests_the_client_never_sends(self):
        lib = Library(self.server)
        token = lib.info["token"]
        ahead = lib.commit_on(lib.client.commit(lib.base)["root_id"], lib.base, ctime=30)
        head_path = "commit/HEAD/?head=" + ahead
        bad_ids = json.dumps([ID_A, "A" * 40, 7]).encode()
        cases = [
            ("repo token header alone", lambda: lib.with_headers(
                "PUT", head_path, {"Drovik-Repo-Token": token}, b""),
             403, "Both Drovik-Repo-Token and Authorization headers are required"),
            ("authorization header alone", lambda: lib.with_headers(
                "PUT", head_path, {"Authorization": "Token " + token}, b""),
             403, "Both Drovik-Repo-Token and Authorization headers are required"),
            ("token headers differ", lambda: lib.with_headers(
                "PUT", head_path, {"Drovik-Repo-Token": token,
                                   "Authorization": "Token x" + token}, b""),
             403, "The two token headers differ"),
            ("malformed id in check-fs", lambda: lib.client.call("POST", "check-fs/", bad_ids),
             400, "Invalid object id 'A"),
            ("malformed id in check-blocks", lambda: lib.client.call(
                "POST", "check-blocks/", bad_ids), 400, "Invalid block id 'A"),
            ("malformed id in pack-fs", lambda: lib.client.call("POST", "pack-fs/", bad_ids),
             400, "Invalid object id"),
            ("stale parent", lambda: lib.move_head(lib.commit_on(
                lib.client.commit(lib.base)["root_id"], lib.client.commit(lib.base)
                ["parent_id"], ctime=40)), 409, "is not based on the server head"),
        ]
        for label, call, status, text in cases:
            with self.subTest(label):
                got, body = call()
                self.assertEqual((got, text in body.decode()), (status, True), body)
                self.assertEqual(lib.client.head(), lib.base)
        self.assertEqual(lib.move_head(ahead)[0], 200)


class LenientServer(SharedServer, unittest.TestCase):
    SERVER_ARGS = ("--lenient",)

    def test_accepts_what_earlier_versions_accepted(self):
        lib = Library(self.server)
        token = lib.info["token"]
        self.assertEqual(lib.with_headers("GET", "commit/HEAD", {
            "Authorization": "Token " + token})[0], 200)
        self.assertEqual(lib.with_headers("GET", "commit/HEAD", {
            "Drovik-Repo-Token": token})[0], 200)
        asked = json.dumps([ID_A, "A" * 40]).encode()
        self.assertEqual(json.loads(lib.client.ok("POST", "check-fs/", asked)), [ID_A])
        obj_id, stored = fs_object(BAD_OBJECTS[0][1])
        self.assertEqual(lib.client.call("POST", "recv-fs/", package((obj_id, stored)))[0], 200)
        # A stale head is merged on the server.
        root = lib.client.commit(lib.base)["root_id"]
        first = lib.client.commit(lib.base)["parent_id"]
        self.assertEqual(lib.move_head(lib.commit_on(root, first, ctime=50))[0], 200)
        self.assertEqual(lib.client.commit(lib.client.head())["new_merge"], 1)

    def test_objects_stored_leniently_never_become_a_strict_head(self):
        lib = Library(self.server)
        obj_id, stored = fs_object(BAD_OBJECTS[0][1])
        self.assertEqual(lib.client.call("POST", "recv-fs/", package((obj_id, stored)))[0], 200)
        commit = lib.commit_on(obj_id, lib.base)
        try:
            self.server.admin("POST", "options", {"strict": True})
            status, body = lib.move_head(commit)
        finally:
            self.server.admin("POST", "options", {"strict": False})
        self.assertEqual((status, BAD_OBJECTS[0][2] in body.decode()), (400, True))
        self.assertEqual(lib.client.head(), lib.base)

    def test_stale_head_mode_switches_at_run_time(self):
        lib = Library(self.server)
        first = lib.client.commit(lib.base)["parent_id"]
        root = lib.client.commit(lib.base)["root_id"]
        try:
            self.assertEqual(self.server.admin("POST", "options", {"stale_head": "refuse"}),
                             {"strict": False, "stale_head": "refuse"})
            self.assertEqual(lib.move_head(lib.commit_on(root, first, ctime=60))[0], 409)
        finally:
            self.server.admin("POST", "options", {"stale_head": "merge"})


class LibraryRefusals(SharedServer, unittest.TestCase):
    """Statuses the server gives only when a test asks for them."""

    def test_each_refusal_and_its_reset(self):
        lib = Library(self.server)
        options = "libraries/%s/options" % lib.info["repo_id"]
        # A commit of two files, all uploaded but the head update.
        self.server.admin("POST", "faults", {"path": "commit/HEAD/$", "method": "PUT",
                                             "status": 503, "times": 1})
        two_files, status = lib.client.upload({"k": b"k", "l": b"l"}, lib.base, 70)
        self.assertEqual(status, 503)
        fs_list = "fs-id-list/?server-head=" + lib.base
        cases = [
            ({"unsyncable_path": "/sub"}, lambda: lib.client.call(
                "GET", "permission-check/?op=download"),
             403, {"reason": "unsyncable share permission", "unsyncable_path": "/sub"}),
            ({"fs_id_list_timeout": True}, lambda: lib.client.call("GET", fs_list),
             408, None),
            ({"sync_file_limit": 0}, lambda: lib.client.call("GET", fs_list),
             447, "Too many files in library"),
            ({"upload_file_limit": 1}, lambda: lib.move_head(two_files),
             403, "Too many files in library"),
        ]
        for option, call, status, body in cases:
            with self.subTest(option):
                head = lib.client.head()
                self.server.admin("POST", options, option)
                got, data = call()
                self.assertEqual(got, status)
                if isinstance(body, dict):
                    self.assertEqual(json.loads(data), body)
                elif body:
                    self.assertEqual(data.decode(), body)
                self.assertEqual(lib.client.head(), head)
                self.server.admin("POST", options, {k: None for k in option})
                self.assertEqual(call()[0], 200)

    def test_options_are_checked(self):
        lib = Library(self.server)
        for body in ({"nope": 1}, {"sync_file_limit": "3"}, {"fs_id_list_timeout": 1}):
            with self.subTest(body):
                status, _, _ = request(self.server.url + "/_admin/libraries/%s/options"
                                       % lib.info["repo_id"], "POST", json.dumps(body).encode(),
                                       {"X-Admin-Token": self.server.admin_token})
                self.assertEqual(status, 400)


if __name__ == "__main__":
    unittest.main()
