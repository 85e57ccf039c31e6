#!/usr/bin/env python3
"""Fails when a client library needs a symbol that only a library above it,
or one beside it, defines.

The include check (check_client_layers.py) reads the sources; this one
reads the built archives, so it also sees a member function defined in a
file of another layer than its class (the linker finds it anywhere on the
link line, so the build alone never fails on it). The allowed order is the
include check's.

Usage: check_client_links.py NM FOLDER=ARCHIVE...
"""

import subprocess
import sys

from check_client_layers import ALLOWED

# Strong definitions only: weak ones (inline functions, template
# instances, vtables without a key function) may sit in any library that
# used them.
STRONG = set("TDBR")


def symbols(nm, archive):
    """(defined, needed) symbol names of an archive; needed leaves out what
    the archive defines itself."""
    out = subprocess.run([nm, "--format=posix", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined - defined


def problems(libraries):
    """One line per library that needs a symbol of a library it may not use."""
    for folder, (_, needed) in sorted(libraries.items()):
        for other, (defined, _) in sorted(libraries.items()):
            if other == folder or other in ALLOWED[folder]:
                continue
            shared = sorted(needed & defined)
            if shared:
                yield (f"client/{folder} needs {len(shared)} symbol(s) that only client/{other} defines, "
                       f"e.g. {shared[0]}")


def main():
    nm, pairs = sys.argv[1], sys.argv[2:]
    libraries = {}
    for pair in pairs:
        folder, _, archive = pair.partition("=")
        if folder not in ALLOWED:
            print(f"{folder}: not a client folder the order places", file=sys.stderr)
            return 2
        libraries[folder] = symbols(nm, archive)
    found = list(problems(libraries))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
