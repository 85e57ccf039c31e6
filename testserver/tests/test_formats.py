"""Object formats against vectors written by hand from the format rules."""
import json
import os
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zelvora_testserver import fs_rules, jsontext, objects  # noqa: E402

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
        # A small record that would inflate past the cap is refused there.
        bomb = zlib.compressobj(9)
        mib = bytes(1 << 20)
        record = b"".join(bomb.compress(mib) for _ in range(2 * objects.MAX_INFLATED_FS >> 20))
        record += bomb.flush()
        for bad_id, bad_data in ((ID_A, stored), (obj_id, b"not zlib"),
                                 (obj_id, zlib.compress(b"{}")), (obj_id, record),
                                 (obj_id, stored[:-4])):
            with self.assertRaises(ValueError):
                objects.parse_fs(bad_id, bad_data)


class JsonText(unittest.TestCase):
    def test_bytes_as_the_client_library_writes_them(self):
        for value, text in (
                ("a\x0b\x01\x1f", '"a\\u000B\\u0001\\u001F"'),
                ('"\\/\x7f', '"\\"\\\\/\x7f"'),
                ("\b\f\n\r\t", '"\\b\\f\\n\\r\\t"'),
                ("é😀", '"é😀"'),
                ([], "[]"), ({}, "{}"), ([1, None, True, False], "[1, null, true, false]"),
                ({"b": -5, "a": {"c": []}}, '{"b": -5, "a": {"c": []}}')):
            with self.subTest(value=value):
                self.assertEqual(jsontext.dumps(value), text.encode("utf-8"))

    def test_sorted_keys_compare_as_bytes(self):
        self.assertEqual(jsontext.dumps({"é": 1, "z": 2, "Z": 3}, sort_keys=True),
                         '{"Z": 3, "z": 2, "é": 1}'.encode("utf-8"))


class FsRules(unittest.TestCase):
    FILE = {"id": ID_A, "mode": 33188, "modifier": "m", "mtime": 1, "name": "b", "size": 1}
    SUBDIR = {"id": ID_B, "mode": 16384, "mtime": 1, "name": "a"}

    def refusal(self, obj):
        try:
            fs_rules.check("x" * 40, obj)
        except fs_rules.Refused as exc:
            return str(exc)
        return None

    def test_sound_objects_pass(self):
        self.assertIsNone(self.refusal({"type": 3, "version": 1,
                                        "dirents": [self.FILE, self.SUBDIR]}))
        self.assertIsNone(self.refusal({"type": 1, "version": 1, "block_ids": [ID_A],
                                        "size": 3}))

    def test_refusals_name_the_rule(self):
        def d(*entries, version=1):
            return {"type": 3, "version": version, "dirents": list(entries)}
        f, sub = self.FILE, self.SUBDIR
        no_modifier = {k: v for k, v in f.items() if k != "modifier"}
        for obj, rule in (
                (d(f, version=0), "version must be 1 or more"),
                ({"type": 3, "version": 1}, "no entry list"),
                (d(no_modifier), "without modifier"),
                (d(sub, f), "not in descending name order"),
                (d(f, dict(f)), "duplicate entry name"),
                (d(dict(f, name="a/b")), "not a single path component"),
                (d(dict(f, name="")), "not a single path component"),
                (d(dict(f, name=".")), "not a single path component"),
                (d(dict(f, name="..")), "not a single path component"),
                (d(dict(f, id=ID_A.upper())), "not 40 lower-case hex"),
                (d(dict(f, mode="33188")), "without an integer mode"),
                (d({k: v for k, v in f.items() if k != "name"}), "without a name"),
                ({"type": 1, "version": 1, "block_ids": [ID_A.upper()], "size": 1},
                 "block id is not 40 lower-case hex"),
                ({"type": 1, "version": 0, "block_ids": [], "size": 0}, "version must be"),
                ({"type": 2, "version": 1}, "no valid type")):
            with self.subTest(rule=rule, obj=obj):
                self.assertIn(rule, self.refusal(obj) or "accepted")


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
        c = objects.new_commit("11111111-2222-3333-4444-555555555555", "a" * 40, "me", "x", 10)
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
