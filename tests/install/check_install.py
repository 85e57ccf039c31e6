"""The installed tree of a build, and the files the desktop reads from it.
Usage: check_install.py paths|desktop-entry|metainfo BUILD_DIR.

paths: `cmake --install` into a scratch root (DESTDIR, prefix /usr) gives
exactly the table below, with the programs executable, the daemon where the
applet's compiled-in path looks, and the desktop entry naming what is there.
desktop-entry, metainfo: the file that is installed passes its validator;
exit 77 (skipped) when the validator is not installed."""
import configparser
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

MODE, BUILD = sys.argv[1], os.path.abspath(sys.argv[2])
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "com.zelvora.Zelvora"
SKIPPED = 77

# Path below the root: is it a program?
INSTALLED = {
    "usr/bin/zelvora-applet": True,
    "usr/libexec/zelvora/zelvora-daemon": True,
    "usr/share/applications/%s.desktop" % APP_ID: False,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID: False,
    "usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID: False,
    "usr/share/icons/hicolor/symbolic/apps/%s-symbolic.svg" % APP_ID: False,
    "usr/share/man/man1/zelvora-applet.1": False,
    "usr/share/man/man1/zelvora-daemon.1": False,
}

# The files as install copies them: the entry from the sources, the metainfo
# as the build fills it in.
VALIDATORS = {
    "desktop-entry": ("desktop-file-utils", os.path.join(TOP, "dist", APP_ID + ".desktop"),
                      ["desktop-file-validate"]),
    "metainfo": ("appstream", os.path.join(BUILD, "dist", APP_ID + ".metainfo.xml"),
                 ["appstreamcli", "validate", "--no-net", "--strict"]),
}


def install(root):
    env = dict(os.environ, DESTDIR=root)
    subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def build_config(name):
    with open(os.path.join(BUILD, "generated", "zelvora-build-config.h")) as f:
        match = re.search(r'#define %s "([^"]*)"' % name, f.read())
    return match.group(1)


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.root = cls.scratch.name
        install(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_table_of_installed_paths(self):
        found = set()
        for folder, _, files in os.walk(self.root):
            found.update(os.path.relpath(os.path.join(folder, f), self.root) for f in files)
        self.assertEqual(sorted(found), sorted(INSTALLED))
        for path, program in INSTALLED.items():
            mode = os.stat(os.path.join(self.root, path)).st_mode
            self.assertEqual(bool(mode & stat.S_IXOTH), program, path)
            self.assertFalse(mode & stat.S_IWOTH, path)

    def test_manual_pages_list_every_option(self):
        for program in ("zelvora-applet", "zelvora-daemon"):
            page = open(os.path.join(self.root, "usr/share/man/man1/%s.1" % program)).read()
            self.assertIn(".TH %s" % program.upper(), page)
            self.assertNotIn(BUILD, page)
            options = set(re.findall(r"--([a-z][a-z-]+)", self.help_of(program)))
            self.assertTrue(options, program)
            for option in sorted(options):
                self.assertIn(r"\-\-" + option.replace("-", r"\-"), page, program)

    def help_of(self, program):
        path = os.path.join(self.root, "usr/bin/zelvora-applet") if program == "zelvora-applet" \
            else os.path.join(self.root, "usr/libexec/zelvora/zelvora-daemon")
        return subprocess.run([path, "--help"], capture_output=True, text=True, check=True).stdout

    def test_applet_finds_the_installed_daemon(self):
        relative = build_config("ZELVORA_DAEMON_DIR_FROM_BINDIR")
        daemon = os.path.normpath(os.path.join(self.root, "usr/bin", relative, "zelvora-daemon"))
        self.assertEqual(os.path.relpath(daemon, self.root), "usr/libexec/zelvora/zelvora-daemon")
        out = subprocess.run([daemon, "--version"], capture_output=True, text=True, check=True).stdout
        self.assertTrue(out.startswith("zelvora-daemon "), out)

    def test_desktop_entry_names_what_is_installed(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.root, "usr/share/applications/%s.desktop" % APP_ID))
        group = entry["Desktop Entry"]
        self.assertEqual(group["Exec"].split()[0], "zelvora-applet")
        self.assertIn("%u", group["Exec"].split())
        self.assertIn("x-scheme-handler/drovik", group["MimeType"].split(";"))
        self.assertEqual(group["Icon"], APP_ID)
        self.assertEqual(build_config("ZELVORA_APP_ID"), APP_ID)
        self.assertEqual(build_config("ZELVORA_TRAY_ICON_NAME"), APP_ID + "-symbolic")
        metainfo = open(os.path.join(self.root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)).read()
        self.assertIn("<launchable type=\"desktop-id\">%s.desktop</launchable>" % APP_ID, metainfo)


def validate(kind):
    package, path, command = VALIDATORS[kind]
    if not shutil.which(command[0]):
        print("skipped: %s is not installed (Debian package %s)" % (command[0], package))
        return SKIPPED
    result = subprocess.run(command + [path], capture_output=True, text=True)
    print(result.stdout + result.stderr)
    return result.returncode


if __name__ == "__main__":
    if MODE == "paths":
        sys.exit(unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() is False)
    sys.exit(validate(MODE))
