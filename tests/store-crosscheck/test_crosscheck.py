"""The stand-in server and the client's store give a seeded folder the same
file, directory and commit ids, and the server writes the commit in the
client's exact bytes. STORE_IDS names the store-ids tool."""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testserver", "tests"))

from plain_client import ZERO  # noqa: E402
from support import USER, Server  # noqa: E402

MiB = 1024 * 1024
LIBRARY = "Lib\x0bname \u2603"
FILES = {
    "nine.bin": 9 * MiB,
    "docs/thirty.bin": 30 * MiB,
    "docs/empty.txt": 0,
    "\u00fcn\u00efc\u00f6d\u00e9 \u540d\u524d.txt": 7,
    "ctl\x01\x0b\x1f name": 5,
    'quote" back\\slash\ttab': 3,
    "run.sh": 20,
}
EMPTY_FOLDERS = ["empty", "nested/deeper/empty too"]


def make_tree(root):
    rng = random.Random(22)
    for folder in EMPTY_FOLDERS:
        os.makedirs(os.path.join(root, folder))
    for path, size in FILES.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(rng.randbytes(size))
    os.chmod(os.path.join(root, "run.sh"), 0o755)


def server_ids(objs, dir_id, prefix=""):
    """(files, dirs): path -> id below a directory the server sent."""
    files, dirs = {}, {prefix.rstrip("/"): dir_id}
    for e in objs[dir_id]["dirents"] if dir_id != ZERO else []:
        if e["mode"] & 0o170000 == 0o040000:
            sub_files, sub_dirs = server_ids(objs, e["id"], prefix + e["name"] + "/")
            files.update(sub_files)
            dirs.update(sub_dirs)
        else:
            files[prefix + e["name"]] = e["id"]
    return files, dirs


def store_ids(*args, text=None):
    out = subprocess.run([os.environ["STORE_IDS"]] + list(args), input=text,
                         capture_output=True, check=True, timeout=120)
    return json.loads(out.stdout)


class CrossCheck(unittest.TestCase):
    def test_seeded_folder_has_the_client_ids(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "seed\x0bfolder \u00fc")
            make_tree(folder)
            server = Server("--library", LIBRARY, "--seed", folder)
            try:
                client = server.library_client(LIBRARY)
                head = client.head()
                text = client.ok("GET", "commit/" + head)
                root = json.loads(text)["root_id"]
                objs = client.fetch_objects(head)[1]
                files, dirs = server_ids(objs, root)
            finally:
                server.stop()
            expected = store_ids("tree", folder, USER)
        self.assertEqual(len(files), len(FILES))
        self.assertEqual(files, expected["files"])
        self.assertEqual(dirs, expected["dirs"])
        # Same file ids mean same blocks: the 30 MiB file is several.
        self.assertGreaterEqual(len(objs[files["docs/thirty.bin"]]["block_ids"]), 3)
        rewritten = store_ids("commit", head, text=text)
        self.assertEqual(text.decode(), rewritten["text"])
        self.assertEqual(head, rewritten["id"])
        self.assertIn("\\u000B", rewritten["text"])


if __name__ == "__main__":
    unittest.main()
