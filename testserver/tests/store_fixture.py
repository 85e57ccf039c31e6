"""A store in a temporary folder for tests that run the server's modules
in-process."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zelvora_testserver import objects  # noqa: E402
from zelvora_testserver.storage import Storage  # noqa: E402

REPO = "11111111-2222-3333-4444-555555555555"
MTIME = 1700000000


class StoreFixture:
    """Mixin: a real store with one library and trees built from path -> content."""
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.st = Storage(self.tmp.name)
        self.st.add_user("a@x.org", "pw")
        self.st.create_library("a@x.org", "lib", repo_id=REPO)

    def tearDown(self):
        self.st.db.close()
        self.tmp.cleanup()

    def tree(self, files, modifier="srv@x.org"):
        """Store a tree of path -> content (None for an empty folder)."""
        def build(node):
            entries = []
            for name, value in node.items():
                if isinstance(value, dict) or value is None:
                    entries.append(objects.dirent(name, build(value or {}),
                                                  objects.MODE_DIR, MTIME))
                else:
                    file_id, stored = objects.make_file([objects.sha1_hex(value)], len(value))
                    self.st.put(REPO, "fs", file_id, stored)
                    entries.append(objects.dirent(name, file_id, objects.MODE_FILE, MTIME,
                                                  modifier, len(value)))
            return self.st.save_dir(REPO, entries)
        root = {}
        for path, value in files.items():
            node, parts = root, path.split("/")
            for part in parts[:-1]:
                node = node.setdefault(part, {})
            node[parts[-1]] = value
        return build(root)
