"""The installed tree of a build, its Debian package, and the files the
desktop reads from them.
Usage: check_install.py paths|package|desktop-entry|metainfo BUILD_DIR.

paths: `cmake --install` into a scratch root (DESTDIR, prefix /usr) gives
exactly the table below, with the programs executable, the daemon where the
applet's compiled-in path looks, the desktop entry naming what is there,
and one licence said alike by the copyright file and the metainfo.
package: the .deb that CPack makes of this build's programs (prefix /usr,
as scripts/package makes it) holds the same table with the modes and owner
a package must give, stripped programs, and the control fields dpkg reads.
desktop-entry, metainfo: the file that is installed passes its validator;
exit 77 (skipped) when the validator is not installed."""
import configparser
import glob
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
    "usr/share/doc/zelvora/copyright": False,
}
# What the package must depend on by name: the programs load these without
# linking them (dpkg-shlibdeps adds what they link).
DECLARED_DEPENDS = ("fonts-font-awesome", "qt6-qpa-plugins", "libqt6svg6", "libsecret-1-0")
LINKED_DEPENDS = ("libc6", "libqt6widgets6", "libglib2.0-0")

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


def generated_define(header, name):
    with open(os.path.join(BUILD, "generated", header)) as f:
        match = re.search(r'#define %s "([^"]*)"' % name, f.read())
    return match.group(1)


def build_config(name):
    return generated_define("zelvora-build-config.h", name)


def paragraphs(text):
    """The paragraphs of a Debian control-style file: field -> value, with
    continuation lines joined by newlines ("." lines as empty ones)."""
    out = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                more = line.strip()
                fields[name] += "\n" + ("" if more == "." else more)
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        out.append(fields)
    return out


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

    def test_copyright_and_metainfo_state_one_licence(self):
        text = open(os.path.join(self.root, "usr/share/doc/zelvora/copyright")).read()
        header, *rest = paragraphs(text)
        self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = {p["Files"]: p for p in rest if "Files" in p}
        licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}
        program = files["*"]
        self.assertIn("The Zelvora developers", program["Copyright"])
        name = program["License"]
        self.assertIn("All rights reserved.", licences[name])
        self.assertIn("The Zelvora developers", licences[name])
        # Every licence a Files paragraph names has its text.
        for paragraph in files.values():
            self.assertIn(paragraph["License"], licences)
        metainfo = open(os.path.join(self.root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)).read()
        self.assertEqual(re.findall(r"<project_license>([^<]*)</project_license>", metainfo), [name])
        metadata = re.search(r"<metadata_license>([^<]*)</metadata_license>", metainfo).group(1)
        described = [p["License"] for f, p in files.items() if "metainfo" in f]
        self.assertEqual(described, [metadata])


def build_package(scratch):
    """The .deb of this build's programs, made as scripts/package makes it
    but installed under /usr whatever prefix the build was configured with."""
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", scratch, "-D", "CPACK_PACKAGING_INSTALL_PREFIX=/usr"],
                   check=True, stdout=subprocess.DEVNULL)
    found = glob.glob(os.path.join(scratch, "zelvora_*.deb"))
    if len(found) != 1:
        raise AssertionError("cpack made %s" % found)
    return found[0]


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb"] + list(args), capture_output=True, text=True, check=True).stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.deb = build_package(cls.scratch.name)
        cls.root = os.path.join(cls.scratch.name, "root")
        dpkg_deb("-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_table_of_paths_modes_and_owner(self):
        files, folders = {}, {}
        for line in dpkg_deb("--contents", self.deb).splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            path = path.lstrip("./").rstrip("/")
            self.assertEqual(owner, "root/root", path)
            (folders if mode.startswith("d") else files)[path] = mode
        self.assertEqual(sorted(files), sorted(INSTALLED))
        for path, program in INSTALLED.items():
            self.assertEqual(files[path], "-rwxr-xr-x" if program else "-rw-r--r--", path)
        for path, mode in folders.items():
            self.assertEqual(mode, "drwxr-xr-x", path)

    def test_programs_are_stripped_and_run_from_the_package(self):
        for path, program in INSTALLED.items():
            if not program:
                continue
            sections = subprocess.run(["readelf", "-S", "-W", os.path.join(self.root, path)],
                                      capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".debug_info", sections, path)
            self.assertNotIn(".symtab", sections, path)
        relative = build_config("ZELVORA_DAEMON_DIR_FROM_BINDIR")
        daemon = os.path.normpath(os.path.join(self.root, "usr/bin", relative, "zelvora-daemon"))
        out = subprocess.run([daemon, "--version"], capture_output=True, text=True, check=True).stdout
        self.assertTrue(out.startswith("zelvora-daemon "), out)

    def test_control_fields(self):
        control = paragraphs(dpkg_deb("--field", self.deb))[0]
        self.assertEqual(control["Package"], "zelvora")
        self.assertEqual(control["Version"], generated_define("zelvora-version.h", "ZELVORA_VERSION"))
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                      check=True).stdout.strip()
        self.assertEqual(control["Architecture"], architecture)
        depends = {d.split()[0] for d in re.split(r"\s*[,|]\s*", control["Depends"])}
        for name in DECLARED_DEPENDS + LINKED_DEPENDS:
            self.assertIn(name, depends)
        self.assertIn("xdg-utils", control["Recommends"])
        self.assertTrue(control["Maintainer"])
        self.assertGreater(int(control["Installed-Size"]), 0)


def validate(kind):
    package, path, command = VALIDATORS[kind]
    if not shutil.which(command[0]):
        print("skipped: %s is not installed (Debian package %s)" % (command[0], package))
        return SKIPPED
    result = subprocess.run(command + [path], capture_output=True, text=True)
    print(result.stdout + result.stderr)
    return result.returncode


def run_tests(case):
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    if MODE == "paths":
        sys.exit(run_tests(InstalledTree))
    if MODE == "package":
        sys.exit(run_tests(Package))
    sys.exit(validate(MODE))
