#!/usr/bin/env python3
"""Each resource name of the client (":/images/..."), prefix and alias
included, is given by one file in one of the client's resource files.

Two resource files that give one name to different pictures are all linked
into the applet; which picture a user of the name gets depends on the order
in which the program happens to register them, so one of the users shows
the other's picture. The names that still have two files are listed in
known-duplicates.txt, a list that may only shrink: the check fails on a
name given twice that the list lacks, and on a listed name given once.
"""

import collections
import pathlib
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = pathlib.Path(__file__).resolve().parent


def resource_names(qrc):
    """(name, file) for each file the resource file gives, the name as a
    program asks for it after ":"."""
    root = ElementTree.parse(qrc).getroot()
    for group in root.iter("qresource"):
        prefix = group.get("prefix", "/").strip("/")
        for entry in group.iter("file"):
            name = entry.get("alias") or entry.text.strip()
            full = "/".join(part for part in (prefix, name.lstrip("/")) if part)
            yield "/" + full, qrc.parent / entry.text.strip()


def names_given_twice(source):
    """{name: [resource files]} for each name more than one file gives."""
    givers = collections.defaultdict(list)
    for qrc in sorted((source / "client").rglob("*.qrc")):
        for name, path in resource_names(qrc):
            givers[name].append(qrc.relative_to(source).as_posix())
    return {name: files for name, files in givers.items() if len(files) > 1}


def known_duplicates(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    return {line.split("#")[0].strip() for line in lines} - {""}


def problems(source, known_list):
    twice = names_given_twice(source)
    known = known_duplicates(known_list)
    found = [f"{name} is given by {', '.join(files)}" for name, files in sorted(twice.items())
             if name not in known]
    found += [f"{name} is listed in {known_list.name} but given once now: take it off the list"
              for name in sorted(known - set(twice))]
    return found


class FixtureTrees(unittest.TestCase):
    """The check on small trees of its own."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name)
        self.known = self.root / "known.txt"
        self.known.write_text("# none\n")

    def tearDown(self):
        self.tmp.cleanup()

    def qrc(self, path, prefix, *files):
        entries = "".join(f"<file{' alias=%r' % alias if alias else ''}>{name}</file>"
                          for name, alias in files)
        qrc = self.root / path
        qrc.parent.mkdir(parents=True, exist_ok=True)
        qrc.write_text(f'<RCC><qresource prefix="{prefix}">{entries}</qresource></RCC>')

    def test_one_name_given_twice(self):
        cases = [
            # (second file's prefix, its entry, its alias, reported)
            ("/", "images/a/x.png", None, True),
            ("/images", "a/x.png", None, True),         # the prefix makes the same name
            ("/", "other/y.png", "images/a/x.png", True),  # and so does an alias
            ("/", "images/b/x.png", None, False),       # same file name, other folder
            ("/images", "x.png", None, False),
        ]
        for prefix, entry, alias, reported in cases:
            with self.subTest(prefix=prefix, entry=entry, alias=alias):
                self.qrc("client/ui/resources/ui.qrc", "/", ("images/a/x.png", None))
                self.qrc("client/ui/browser/resources/browser.qrc", prefix, (entry, alias))
                found = problems(self.root, self.known)
                self.assertEqual(bool(found), reported, found)
                if reported:
                    self.assertIn("/images/a/x.png is given by client/ui/browser/resources/browser.qrc, "
                                  "client/ui/resources/ui.qrc", found[0])

    def test_the_list_only_shrinks(self):
        self.qrc("client/ui/resources/ui.qrc", "/", ("images/a/x.png", None), ("images/b.png", None))
        self.qrc("client/widgets/resources/w.qrc", "/", ("images/a/x.png", None))
        self.known.write_text("/images/a/x.png  # the browser's and the tab's\n")
        self.assertEqual(problems(self.root, self.known), [])
        self.known.write_text("/images/a/x.png\n/images/b.png\n")
        self.assertEqual(problems(self.root, self.known),
                         ["/images/b.png is listed in known.txt but given once now: take it off the list"])


class ClientTree(unittest.TestCase):
    source = None

    def test_each_name_has_one_file(self):
        found = problems(self.source, HERE / "known-duplicates.txt")
        self.assertEqual(found, [], "\n".join(found))


if __name__ == "__main__":
    ClientTree.source = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else HERE.parents[1])
    unittest.main()
