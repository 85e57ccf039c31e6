#!/usr/bin/env python3
"""The build's speed tools on small trees of their own.

- cmake/compiler-huge-pages.c, preloaded into the compiler: a precompiled
  header is still written, and an object compiled with one is byte for byte
  the object compiled without the preload.
- cmake/moc-cache.py.in: two build folders at different places against the
  sources share one cache, and each gets a moc output whose include of the
  input resolves from where the output lies (moc writes that include as a
  path relative to the output).
- this build's own objects: each one that includes a header uic makes
  depends on the header's .ui file, so that one build after a .ui change
  compiles every object that includes the header (Ninja cannot see the
  autogen step make it).
"""
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ["ZELVORA_SOURCE_DIR"]
CC = os.environ["ZELVORA_C_COMPILER"]
CXX = os.environ["ZELVORA_CXX_COMPILER"]
MOC = os.environ.get("ZELVORA_MOC")
PYTHON = os.environ.get("ZELVORA_PYTHON")
BUILD = os.environ.get("ZELVORA_BINARY_DIR")
# The preload refuses the header's mapping in GCC only (clang reads its
# precompiled headers another way).
GCC = os.environ.get("ZELVORA_CXX_COMPILER_ID") == "GNU"


def run(args, env=None, cwd=None):
    subprocess.run(args, check=True, env=env, cwd=cwd, stdout=subprocess.PIPE,
                   stderr=subprocess.STDOUT)


@unittest.skipUnless(GCC, "the preload changes how GCC reads a header, and this is not GCC")
class CompilerHugePagesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name
        self.preload = os.path.join(self.tmp, "preload.so")
        run([CC, "-O2", "-shared", "-fPIC", "-o", self.preload,
             os.path.join(SOURCE, "cmake", "compiler-huge-pages.c"), "-ldl"])
        # A header large enough (over 100 MB precompiled) for the compiler
        # to map it in pieces of the size the preload acts on.
        with open(os.path.join(self.tmp, "big.h"), "w") as f:
            f.write("#include <bits/stdc++.h>\n")
        with open(os.path.join(self.tmp, "use.cpp"), "w") as f:
            f.write("std::vector<std::string> words() { return {\"a\", \"b\"}; }\n"
                    "std::map<int, std::string> table() { return {{1, \"one\"}}; }\n")

    def tearDown(self):
        self.dir.cleanup()

    def env(self, preloaded):
        env = dict(os.environ)
        env.pop("LD_PRELOAD", None)
        if preloaded:
            env["LD_PRELOAD"] = self.preload
        return env

    def compile(self, out, preloaded):
        flags = ["-std=c++20", "-O1", "-g", "-fPIC", "-Winvalid-pch"]
        header = os.path.join(self.tmp, "big.h")
        run([CXX] + flags + ["-x", "c++-header", header, "-o", header + ".gch"],
            env=self.env(preloaded))
        self.assertGreater(os.path.getsize(header + ".gch"), 8 << 20)
        obj = os.path.join(self.tmp, out)
        run([CXX] + flags + ["-include", header, "-c", os.path.join(self.tmp, "use.cpp"),
                             "-o", obj], env=self.env(preloaded))
        with open(obj, "rb") as f:
            return f.read()

    def test_header_written_and_objects_identical(self):
        plain = self.compile("plain.o", preloaded=False)
        preloaded = self.compile("preloaded.o", preloaded=True)
        self.assertEqual(plain, preloaded)


@unittest.skipUnless(MOC and PYTHON, "no Qt in this build")
class MocCacheTest(unittest.TestCase):
    HEADER = "#include <QObject>\nclass Thing : public QObject {\n    Q_OBJECT\n};\n"

    def wrapper(self, sources, build):
        with open(os.path.join(SOURCE, "cmake", "moc-cache.py.in")) as f:
            text = f.read()
        for name, value in (("SYSTEM_PYTHON3", PYTHON), ("ZELVORA_MOC", MOC),
                            ("CMAKE_SOURCE_DIR", sources), ("CMAKE_BINARY_DIR", build)):
            text = text.replace("@%s@" % name, value)
        path = os.path.join(build, "moc-cache")
        os.makedirs(build, exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def test_build_folders_at_other_places_get_their_own_include(self):
        with tempfile.TemporaryDirectory() as tmp:
            sources = os.path.join(tmp, "src")
            os.makedirs(os.path.join(sources, "lib"))
            header = os.path.join(sources, "lib", "thing.h")
            with open(header, "w") as f:
                f.write(self.HEADER)
            env = dict(os.environ, XDG_CACHE_HOME=os.path.join(tmp, "cache"))
            # One build folder inside the sources, as the presets make it,
            # and one outside them: the same input, one cache.
            for build in (os.path.join(sources, "build"), os.path.join(tmp, "elsewhere", "b")):
                out_dir = os.path.join(build, "lib", "autogen", "include")
                os.makedirs(out_dir)
                out = os.path.join(out_dir, "moc_thing.cpp")
                run([self.wrapper(sources, build), "-I" + os.path.join(sources, "lib"),
                     "--output-dep-file", header, "-o", out], env=env)
                with open(out) as f:
                    included = re.search(r'#include "([^"]*thing\.h)"', f.read()).group(1)
                self.assertTrue(os.path.isfile(os.path.join(out_dir, included)),
                                "%s: includes %s" % (build, included))


def recorded_deps(build):
    """object -> the headers its last compile read, as Ninja keeps them."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif line.strip() and current:
            deps[current].append(line.strip())
    return deps


@unittest.skipUnless(BUILD and os.path.exists(os.path.join(BUILD or "", "build.ninja")),
                     "not a Ninja build")
@unittest.skipUnless(os.environ.get("ZELVORA_BUILDS_UI"), "this build compiles no window code")
class UiHeaderDependsTest(unittest.TestCase):
    def test_objects_that_include_a_ui_header_depend_on_its_ui_file(self):
        users = {}
        for obj, headers in recorded_deps(BUILD).items():
            # The moc collection is the autogen step's own output, which
            # Ninja checks again once the step ran.
            if "_autogen/" in obj:
                continue
            wanted = {os.path.basename(h)[3:-2] + ".ui" for h in headers
                      if re.search(r"_autogen/include[^/]*/ui_[^/]+\.h$", h)}
            if wanted:
                users[obj] = wanted
        self.assertTrue(users, "no object includes a ui header: the check checks nothing")
        objs = sorted(users)
        out = subprocess.run(["ninja", "-C", BUILD, "-t", "query"] + objs, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        inputs, current = {}, None
        for line in out.splitlines():
            if not line.startswith(" "):
                current = line.rstrip(":")
                inputs[current] = set()
            elif line.strip().startswith("| ") or not line.strip().startswith("|"):
                inputs[current].add(os.path.basename(line.strip().lstrip("|").strip()))
        missing = {o: sorted(users[o] - inputs.get(o, set())) for o in objs
                   if users[o] - inputs.get(o, set())}
        self.assertEqual(missing, {}, "objects a .ui change would leave as they were")


if __name__ == "__main__":
    unittest.main()
