"""Trees and object packages in-process: the paths two trees differ in,
commit history, and object packages read as their bytes arrive."""
import asyncio
import os
import struct
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from aiohttp import streams  # noqa: E402

from store_fixture import REPO, StoreFixture  # noqa: E402
from zelvora_testserver import bodies, objects, trees  # noqa: E402


class ChangedPaths(StoreFixture, unittest.TestCase):
    BASE = {"a.txt": b"a", "d/e/f": b"f", "d/e/g": b"g", "d/h": b"h", "x/y": b"y",
            "empty": None}

    def test_cases(self):
        cases = [
            ("same tree", self.BASE, []),
            ("one file deep down", {**self.BASE, "d/e/f": b"F"}, ["d/e/f"]),
            ("file added beside others", {**self.BASE, "d/e/new": b"n"}, ["d/e/new"]),
            ("folder removed", {k: v for k, v in self.BASE.items() if not k.startswith("d/")},
             ["d/e/f", "d/e/g", "d/h"]),
            ("folder becomes a file", {**{k: v for k, v in self.BASE.items()
                                          if not k.startswith("x/")}, "x": b"y"},
             ["x", "x/y"]),
            ("file becomes a folder", {**{k: v for k, v in self.BASE.items() if k != "a.txt"},
                                       "a.txt/in": b"a"}, ["a.txt", "a.txt/in"]),
            ("empty folder gets a file", {**{k: v for k, v in self.BASE.items()
                                             if k != "empty"}, "empty/z": b"z"},
             ["empty", "empty/z"]),
            ("everything from an empty tree", None, ["a.txt", "d/e/f", "d/e/g", "d/h",
                                                     "empty", "x/y"]),
        ]
        base = self.tree(self.BASE)
        for label, files, expected in cases:
            with self.subTest(label):
                if files is None:
                    old, new = self.tree({}), base
                else:
                    old, new = base, self.tree(files)
                self.assertEqual(trees.changed_paths(self.st, REPO, old, new), expected)
                self.assertEqual(trees.changed_paths(self.st, REPO, new, old), expected)

    def test_known_objects_are_not_read_again(self):
        old, new = self.tree({"b": b"2"}), self.tree({"d/a": b"1", "b": b"2"})
        parsed = {obj_id: self.st.fs(REPO, obj_id)
                  for root in (old, new) for obj_id in trees.fs_ids(self.st, REPO, root)}
        with mock.patch.object(self.st, "fs", side_effect=AssertionError("read again")):
            self.assertEqual(trees.changed_paths(self.st, REPO, old, new, parsed.get), ["d/a"])


class History(StoreFixture, unittest.TestCase):
    def commit(self, ctime, parent=None, second=None):
        c = objects.new_commit(REPO, objects.EMPTY_ID, "a@x.org", "c", ctime,
                               parent_id=parent, second_parent_id=second)
        self.st.put_commit(REPO, c["commit_id"], objects.commit_json(c))
        return c["commit_id"]

    def test_is_ancestor_follows_both_parents(self):
        base = self.commit(1)
        left, right = self.commit(2, base), self.commit(3, base)
        merged = self.commit(4, left, right)
        unstored = "f" * 40
        for ancestor, commit, expected in ((merged, merged, True), (left, merged, True),
                                           (right, merged, True), (base, merged, True),
                                           (merged, base, False), (right, left, False),
                                           (unstored, merged, False)):
            with self.subTest(ancestor=ancestor[:4], commit=commit[:4]):
                self.assertEqual(trees.is_ancestor(self.st, REPO, ancestor, commit), expected)
                self.assertEqual(ancestor in trees.ancestors(self.st, REPO, commit), expected)


def _record(obj_id, data):
    return obj_id.encode() + struct.pack(">I", len(data)) + data


class PackageReading(unittest.TestCase):
    """read_package on aiohttp's own body stream, fed piece by piece while it
    reads, so that records and headers straddle what has arrived."""

    def read(self, body, piece, max_object=1000):
        async def run():
            protocol = mock.Mock(_reading_paused=False)
            stream = streams.StreamReader(protocol, 2 ** 16, loop=asyncio.get_running_loop())

            async def feed():
                for start in range(0, len(body), piece):
                    stream.feed_data(body[start:start + piece], piece)
                    await asyncio.sleep(0)
                stream.feed_eof()
            feeder = asyncio.ensure_future(feed())
            try:
                return [r async for r in bodies.read_package(stream, max_object)]
            finally:
                await feeder
        return asyncio.run(run())

    def test_records_whatever_the_pieces(self):
        records = [("a" * 40, b"x" * 300), ("b" * 40, b""), ("c" * 40, b"yz" * 50)]
        body = b"".join(_record(*r) for r in records)
        for piece in (1, 7, 44, 45, 343, len(body)):
            with self.subTest(piece=piece):
                self.assertEqual(self.read(body, piece), records)
        self.assertEqual(self.read(b"", 1), [])

    def test_cut_or_oversized_records_are_errors(self):
        whole = _record("a" * 40, b"data")
        for label, body, text in (
                ("cut header", whole + b"b" * 30, "incomplete package header"),
                ("cut record", whole[:-1], "incomplete package record"),
                ("too large", _record("c" * 40, b"x" * 11), "object %s is larger than 10 bytes"
                 % ("c" * 40))):
            for piece in (3, len(body)):
                with self.subTest(label, piece=piece), self.assertRaises(ValueError) as caught:
                    self.read(body, piece, max_object=10)
                self.assertEqual(str(caught.exception), text)


if __name__ == "__main__":
    unittest.main()
