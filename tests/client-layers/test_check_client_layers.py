#!/usr/bin/env python3
"""The layer check on small client trees: what it lets through, what it
reports, and that its list of known exceptions stays exact."""

import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_client_layers as check  # noqa: E402


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        for folder in check.ALLOWED:
            (self.root / "client" / folder).mkdir(parents=True)
        self.list = self.root / "exceptions.txt"

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, text):
        (self.root / path).parent.mkdir(parents=True, exist_ok=True)
        (self.root / path).write_text(text, encoding="utf-8")

    def problems(self):
        return list(check.problems(self.root, self.list))

    def test_includes_by_direction(self):
        cases = [
            # (including file, include line, reported)
            ("client/core/a.cpp", '#include "client/ui/w.h"', False),
            ("client/ui/w.cpp", '#include "client/services/s.h"', False),
            ("client/filebrowser/f.cpp", '#include "client/services/s.h"', False),
            ("client/services/s.cpp", '#include "client/daemon-link/r.h"', False),
            ("client/api/x.cpp", "#include <QString>", False),
            ("client/api/x.cpp", '#include "common/utils/u.h"', False),
            ("client/ui/w.cpp", '#include "client/core/applet.h"', True),
            ("client/services/s.cpp", '#include "client/filebrowser/f.h"', True),
            ("client/services/s.cpp", '#include "client/ui/w.h"', True),
            ("client/api/x.cpp", '#include "client/daemon-link/r.h"', True),
            ("client/api/x.cpp", '#include "../services/s.h"', True),
            ("client/daemon-link/r.h", '#include "client/api/account.h"', True),
            ("client/widgets/b.cpp", '#include "../services/s.h"', True),
            ("client/utils/u.cpp", '#  include "client/qr/q.h"', True),
        ]
        for source, line, reported in cases:
            with self.subTest(source=source, line=line):
                self.write(source, "// one\n" + line + "\n")
                found = self.problems()
                self.assertEqual(bool(found), reported, found)
                if reported:
                    self.assertTrue(found[0].startswith(source + ":2: "), found)
                (self.root / source).unlink()

    def test_listed_exception_passes_and_must_stay_exact(self):
        self.write("client/ui/w.cpp", '#include "client/core/applet.h"\n')
        self.write("exceptions.txt", "# why\nclient/ui/w.cpp: client/core/applet.h\n")
        self.assertEqual(self.problems(), [])
        # A second include against the order is new, though the file is listed.
        self.write("client/ui/w.cpp", '#include "client/core/applet.h"\n#include "client/core/settings.h"\n')
        self.assertEqual(len(self.problems()), 1)
        # Gone from the code but still listed: the list names its line.
        self.write("client/ui/w.cpp", "\n")
        found = self.problems()
        self.assertEqual(len(found), 1)
        self.assertTrue(found[0].startswith("exceptions.txt:2: client/ui/w.cpp no longer includes"), found)

    def test_unplaced_folder_is_reported(self):
        self.assertEqual(check.unknown_folders(self.root), [])
        (self.root / "client" / "extras").mkdir()
        self.assertEqual(check.unknown_folders(self.root), ["extras"])


if __name__ == "__main__":
    unittest.main()
