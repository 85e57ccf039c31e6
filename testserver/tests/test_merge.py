"""Three-way merge of trees, run on a real store."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from store_fixture import MTIME, REPO, StoreFixture  # noqa: E402
from zelvora_testserver import objects, trees  # noqa: E402
from zelvora_testserver.merge import conflict_name, merge_commit  # noqa: E402


class Merge(StoreFixture, unittest.TestCase):
    def commit(self, files, parent=None, ctime=None, name="srv@x.org"):
        c = objects.new_commit(REPO, self.tree(files, name), name, "c",
                               ctime or int(time.time()), parent_id=parent)
        self.st.put_commit(REPO, c["commit_id"], objects.commit_json(c))
        return c

    def merged(self, base, head, remote):
        b = self.commit(base, ctime=1)
        h = self.commit(head, b["commit_id"], ctime=2)
        r = self.commit(remote, b["commit_id"], ctime=3, name="up@x.org")
        m = merge_commit(self.st, REPO, h, r, "up@x.org")
        self.assertEqual((m["parent_id"], m["second_parent_id"], m["new_merge"]),
                         (h["commit_id"], r["commit_id"], 1))
        found = trees.files(self.st, REPO, m["root_id"])
        return {p: self.st.fs(REPO, e["id"])["size"] if e["id"] != objects.EMPTY_ID
                and not objects.is_dir_mode(e["mode"]) else None
                for p, e in found.items()}

    def test_cases(self):
        stamp = time.strftime("%Y-%m-%d-%H-%M-%S", time.localtime(MTIME))
        conflict = "d/f (DVConflict srv@x.org %s).txt" % stamp
        further = "d/f (DVConflict srv@x.org %s) (1).txt" % stamp
        cases = [
            ("both add different files", {}, {"a": b"1"}, {"b": b"22"},
             {"a": 1, "b": 2}),
            ("both edit one file", {"d/f.txt": b"0"}, {"d/f.txt": b"11"},
             {"d/f.txt": b"222"}, {"d/f.txt": 3, conflict: 2}),
            ("same edit on both sides", {"a": b"0"}, {"a": b"11"}, {"a": b"11"}, {"a": 2}),
            ("server deletes, upload edits", {"a": b"0", "k": b"k"}, {"k": b"k"},
             {"a": b"11", "k": b"k"}, {"a": 2, "k": 1}),
            ("upload deletes untouched file", {"a": b"0", "k": b"k"}, {"a": b"0", "k": b"k",
             "n": b"nnn"}, {"k": b"k"}, {"k": 1, "n": 3}),
            ("edits in one folder, different files", {"d/x": b"0", "d/y": b"0"},
             {"d/x": b"11", "d/y": b"0"}, {"d/x": b"0", "d/y": b"222"},
             {"d/x": 2, "d/y": 3}),
            ("upload adds empty folder", {"a": b"0"}, {"a": b"11"},
             {"a": b"0", "e": None}, {"a": 2, "e": None}),
            # Both sides made a conflict copy of one file in the same second:
            # the merge's own copy takes a further suffix, never the same name.
            ("upload holds the copy's name already", {"d/f.txt": b"0"}, {"d/f.txt": b"11"},
             {"d/f.txt": b"222", conflict: b"4444"}, {"d/f.txt": 3, conflict: 4, further: 2}),
        ]
        for label, base, head, remote, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.merged(base, head, remote), expected)

    def test_merged_directories_keep_the_byte_format(self):
        b = self.commit({"d/x": b"0"}, ctime=1)
        h = self.commit({"d/x": b"0", "d/y": b"1"}, b["commit_id"], ctime=2)
        r = self.commit({"d/x": b"0", "d/z": b"2"}, b["commit_id"], ctime=3)
        m = merge_commit(self.st, REPO, h, r, "up@x.org")
        for obj_id in trees.fs_ids(self.st, REPO, m["root_id"]):
            objects.parse_fs(obj_id, self.st.get(REPO, "fs", obj_id))
        self.assertEqual(m["commit_id"], objects.commit_id(
            m["root_id"], objects.EMPTY_ID, "up@x.org", "Auto merge by system", m["ctime"]))

    def test_conflict_names(self):
        stamp = time.strftime("%Y-%m-%d-%H-%M-%S", time.localtime(MTIME))
        for name, modifier, expected in (
                ("a.txt", "u", "a (DVConflict u %s).txt" % stamp),
                ("a.tar.gz", "u", "a.tar (DVConflict u %s).gz" % stamp),
                ("README", None, "README (DVConflict %s)" % stamp)):
            self.assertEqual(conflict_name(name, modifier, MTIME), expected)


if __name__ == "__main__":
    unittest.main()
