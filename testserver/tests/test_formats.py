"""Object formats against vectors written by hand from the format rules."""
import json
import os
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zelvora_testserver import objects  # noqa: E402

ID_A = "0123456789abcdef0123456789abcdef01234567"
ID_B = "89abcdef0123456789abcdef0123456789abcdef"


class FsObjectFormat(unittest.TestCase):
    def test_directory_text_and_id(self):
        entry = objects.dirent("a", ID_A, 33188, 1700000000, "me@x.org", 5)
        obj_id, stored = objects.make_dir([entry])
        text = ('{"dirents": [{"id": "%s", "mode": 33188, "modifier": "me@x.org", '
                '"mtime": 1700000000, "name": "a", "size": 5}], "type": 3, '
                '"version": 1}' % ID_A).encode()
        self.assertEqual(zlib.decompress(stored), text)
        self.assertEqual(obj_id, "3c1a4825c6084a05a0ca40cfa445a82d261e2d70")

    def test_file_text_and_id(self):
        obj_id, stored = objects.make_file([ID_A, ID_B], 9000000)
        self.assertEqual(zlib.decompress(stored), (
            '{"block_ids": ["%s", "%s"], "size": 9000000, "type": 1, "version": 1}'
            % (ID_A, ID_B)).encode())
        self.assertEqual(obj_id, "a26e3ceb13fe0ec7f410f3fc34ddf7ddf3218ba0")

    def test_entries_descending_subdirs_plain_and_utf8(self):
        text = objects.dir_text([
            objects.dirent("B", ID_A, 0o040000, 7),
            objects.dirent("é", ID_B, 33188, 7, "m", 1),
            objects.dirent("a", ID_B, 33261, 7, "m", 1)])
        names = [e["name"] for e in json.loads(text)["dirents"]]
        self.assertEqual(names, ["é", "a", "B"])
        self.assertIn('"name": "é"'.encode(), text)
        self.assertIn(('{"id": "%s", "mode": 16384, "mtime": 7, "name": "B"}'
                       % ID_A).encode(), text)

    def test_empty_directory_is_not_stored(self):
        self.assertEqual(objects.make_dir([]), (objects.EMPTY_ID, None))

    def test_parse_fs_refuses_objects_not_matching_their_id(self):
        obj_id, stored = objects.make_file([ID_A], 1)
        self.assertEqual(objects.parse_fs(obj_id, stored)["block_ids"], [ID_A])
        for bad_id, bad_data in ((ID_A, stored), (obj_id, b"not zlib"),
                                 (obj_id, zlib.compress(b"{}"))):
            with self.assertRaises(ValueError):
                objects.parse_fs(bad_id, bad_data)


class CommitFormat(unittest.TestCase):
    def test_id_rule_with_and_without_creator_name(self):
        root, creator = "a" * 40, "b" * 40
        self.assertEqual(objects.commit_id(root, creator, "me@x.org", "first", 1700000000),
                         "5bf313752739019c750d9ecc9d1fda210d060866")
        self.assertEqual(objects.commit_id(root, creator, None, "first", 1700000000),
                         "a044128d521cc34908808a75e20e7cff87eb3dff")

    def test_json_key_order_nulls_and_encryption(self):
        c = {"commit_id": "c" * 40, "root_id": "a" * 40, "repo_id": "r", "creator": "b" * 40,
             "description": "d", "ctime": 5, "repo_name": "n", "encrypted": "true",
             "enc_version": 2, "magic": "m", "key": "k", "version": 1, "new_merge": 1}
        self.assertEqual(objects.commit_json(c).decode(), (
            '{"commit_id": "%s", "root_id": "%s", "repo_id": "r", "creator": "%s", '
            '"description": "d", "ctime": 5, "parent_id": null, "second_parent_id": null, '
            '"repo_name": "n", "repo_category": null, "encrypted": "true", '
            '"enc_version": 2, "magic": "m", "key": "k", "version": 1, "new_merge": 1}'
            % ("c" * 40, "a" * 40, "b" * 40)))

    def test_parse_commit_checks_the_id(self):
        c = objects.new_commit("r", "a" * 40, "me", "x", 10)
        data = objects.commit_json(c)
        self.assertEqual(objects.parse_commit(c["commit_id"], data)["ctime"], 10)
        for bad_id, bad_data in (("f" * 40, data), (c["commit_id"], b"{"),
                                 (c["commit_id"], data.replace(b'"ctime": 10', b'"ctime": 11'))):
            with self.assertRaises(ValueError):
                objects.parse_commit(bad_id, bad_data)


class Package(unittest.TestCase):
    def test_round_trip_and_truncation(self):
        data = objects.pack([(ID_A, b"xyz"), (ID_B, b"")])
        self.assertEqual(data[:44], ID_A.encode() + b"\0\0\0\3")
        self.assertEqual(objects.unpack(data), [(ID_A, b"xyz"), (ID_B, b"")])
        self.assertEqual(objects.unpack(b""), [])
        for cut in (data[:-1], data[:46]):  # short header, short record
            with self.assertRaises(ValueError):
                objects.unpack(cut)


if __name__ == "__main__":
    unittest.main()
