"""The replies the activities, event details, starred and search views read:
commit changes (renames, folders whole), activity records made from them,
the password an encrypted library's history needs, both starred forms, the
search service switched by the server information, and faults by query."""
import json
import os
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import request  # noqa: E402
from support import PASSWORD, USER, SharedServer  # noqa: E402


def write(folder, files):
    for path, data in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(data)


class RestContent(SharedServer, unittest.TestCase):
    SERVER_ARGS = ("--library", "Vault:pw")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        form = urllib.parse.urlencode({"username": USER, "password": PASSWORD}).encode()
        cls.token = json.loads(request(cls.server.url + "/api2/auth-token/", "POST", form)[1])["token"]
        cls.repo = cls.server.admin("POST", "libraries", {"owner": USER, "name": "Docs"})["repo_id"]
        cls.tmp = tempfile.TemporaryDirectory()
        first, second = os.path.join(cls.tmp.name, "1"), os.path.join(cls.tmp.name, "2")
        write(first, {"keep.txt": "same", "old.txt": "moved content", "gone/a.txt": "a", "gone/sub/b.txt": "b"})
        write(second, {"keep.txt": "same", "new.txt": "moved content", "added.txt": "fresh"})
        cls.server.admin("POST", "libraries/%s/seed" % cls.repo, {"folder": first, "ctime": 1000})
        cls.commit = cls.server.admin("POST", "libraries/%s/seed" % cls.repo, {
            "folder": second, "desc": "Added \"added.txt\"", "ctime": 2000, "modifier": "bob@x.org"})["head"]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()
        super().tearDownClass()

    def api(self, method, path, form=None):
        headers = {"Authorization": "Token " + self.token}
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        status, data, _ = request(self.server.url + "/" + path, method, body, headers)
        return status, json.loads(data) if data else None

    def test_commit_changes_fold_folders_and_find_renames(self):
        status, changes = self.api("GET", "api2/repo_history_changes/%s/?commit_id=%s" % (self.repo, self.commit))
        self.assertEqual(status, 200)
        self.assertEqual(changes, {"added_files": ["added.txt"], "deleted_files": [], "modified_files": [],
                                   "added_dirs": [], "deleted_dirs": ["gone"],
                                   "renamed_files": ["old.txt", "new.txt"]})

    def test_activities_say_what_each_commit_did(self):
        status, body = self.api("GET", "api/v2.1/activities/?page=1&avatar_size=36")
        # Newest first: the library was made now, the two commits long ago.
        mine = [e for e in body["events"] if e["repo_id"] == self.repo]
        self.assertEqual([(e["op_type"], e["obj_type"]) for e in mine],
                         [("create", "repo"), ("rename", "file"), ("create", "file")])
        self.assertEqual((mine[1]["name"], mine[1]["old_name"], mine[1]["author_email"]),
                         ("new.txt", "old.txt", "bob@x.org"))
        self.assertTrue(mine[1]["time"].startswith("1970-01-01T00:33:20"))
        status, old = self.api("GET", "api2/events/")
        self.assertIn("Added \"added.txt\"", [e["desc"] for e in old["events"]])

    def test_encrypted_history_needs_the_password(self):
        vault = [lib for lib in self.api("GET", "api2/repos/")[1] if lib["name"] == "Vault"][0]["id"]
        status, history = self.api("GET", "api/v2.1/repos/%s/history/" % vault)
        path = "api2/repo_history_changes/%s/?commit_id=%s" % (vault, history["data"][0]["commit_id"])
        self.assertEqual(self.api("GET", path)[0], 400)
        self.assertEqual(self.api("POST", "api2/repos/%s/" % vault, {"password": "wrong"})[0], 400)
        self.assertEqual(self.api("POST", "api2/repos/%s/" % vault, {"password": "pw"})[0], 200)
        self.assertEqual(self.api("GET", path)[0], 200)

    def test_starred_forms(self):
        for path, is_dir, mtime in (("/keep.txt", False, 100), ("/", True, 300), ("/new.txt", False, 200)):
            self.server.admin("POST", "starred", {"email": USER, "repo_id": self.repo, "path": path,
                                                  "is_dir": is_dir, "mtime": mtime})
        status, v1 = self.api("GET", "api2/starredfiles/")
        self.assertEqual([(i["path"], i["size"], i["mtime"]) for i in v1],
                         [("/keep.txt", 4, 100), ("/new.txt", 13, 200)])
        status, v2 = self.api("GET", "api/v2.1/starred-items/")
        items = v2["starred_item_list"]
        self.assertEqual([(i["obj_name"], i["is_dir"]) for i in items],
                         [("keep.txt", False), ("Docs", True), ("new.txt", False)])
        self.assertTrue(items[1]["mtime"].startswith("1970-01-01T00:05:00"))

    def test_server_info_switches_the_search_service(self):
        self.assertEqual(self.api("GET", "api2/search/?q=txt&per_page=10")[0], 200)
        self.server.admin("POST", "server-info", {"version": "6.3.0", "features": []})
        try:
            self.assertEqual(self.api("GET", "api2/server-info/")[1]["version"], "6.3.0")
            self.assertEqual(self.api("GET", "api2/search/?q=txt&per_page=10")[0], 404)
            status, hits = self.api("GET", "api2/search/?q=added&repo_id=" + self.repo)
            self.assertEqual([h["fullpath"] for h in hits["results"]], ["/added.txt"])
        finally:
            self.server.admin("POST", "server-info", {"version": "11.0.0",
                                                      "features": ["drovik-pro", "file-search"]})

    def test_fault_by_query(self):
        self.server.admin("POST", "faults", {"path": "/api2/search/", "query": "q=slow", "status": 503})
        try:
            self.assertEqual(self.api("GET", "api2/search/?q=slow")[0], 503)
            self.assertEqual(self.api("GET", "api2/search/?q=fast")[0], 200)
        finally:
            self.server.admin("DELETE", "faults")


if __name__ == "__main__":
    unittest.main()
