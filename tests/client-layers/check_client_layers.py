#!/usr/bin/env python3
"""Fails when a client library includes a client library above it.

The client's libraries depend one way, from the application down:

    core -> ui -> services | filebrowser -> api | daemon-link -> widgets -> utils | qr

A folder may include the folders below it; folders side by side (api and
daemon-link, utils and qr) stay apart, except filebrowser, which uses the
services' network manager, certificate question and library list. Relative
includes are resolved, so "../core/applet.h" counts as client/core.

The includes against the order that remain are listed, one per line, in
known-exceptions.txt beside this script. The list may only shrink: an
include against the order that it lacks fails, and so does a listed one
that no longer exists, so that the list stays exact.

Usage: check_client_layers.py [repository root]
"""

import pathlib
import re
import sys

# Client folders each folder may include besides itself.
TOOLBOX = {"utils", "qr", "widgets"}
LINKS = TOOLBOX | {"api", "daemon-link"}
BACK_ENDS = LINKS | {"services", "filebrowser"}
ALLOWED = {
    "utils": set(),
    "qr": set(),
    "widgets": {"utils", "qr"},
    "api": TOOLBOX,
    "daemon-link": TOOLBOX,
    "services": LINKS,
    "filebrowser": LINKS | {"services"},
    "ui": BACK_ENDS,
    "core": BACK_ENDS | {"ui"},
}
# Folders without sources of their own.
NO_SOURCES = {"i18n"}

EXCEPTIONS = pathlib.Path(__file__).with_name("known-exceptions.txt")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def client_path(root, source, target):
    """The client file an include names ("client/core/applet.h"), or None
    when it is outside client/."""
    if target.startswith("client/"):
        path = root / target
    else:
        path = (source.parent / target).resolve()
    try:
        parts = path.resolve().relative_to(root / "client").parts
    except ValueError:
        return None
    return "/".join(("client",) + parts) if len(parts) > 1 else None


def includes_against_order(root):
    """(source, target, line) of each include against the order."""
    for folder, allowed in sorted(ALLOWED.items()):
        for source in sorted((root / "client" / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = client_path(root, source, match.group(1))
                if not target:
                    continue
                target_folder = target.split("/")[1]
                if target_folder != folder and target_folder not in allowed:
                    line = text.count("\n", 0, match.start()) + 1
                    yield str(source.relative_to(root)), target, line


def read_exceptions(path):
    """{(source, target): line in the list} of "source: target" lines."""
    listed = {}
    if not path.exists():
        return listed
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        text = text.split("#", 1)[0].strip()
        if not text:
            continue
        source, _, target = (part.strip() for part in text.partition(":"))
        listed[(source, target)] = number
    return listed


def layer(path):
    return "client/" + path.split("/")[1]


def problems(root, exceptions_path):
    listed = read_exceptions(exceptions_path)
    found = set()
    for source, target, line in includes_against_order(root):
        found.add((source, target))
        if (source, target) not in listed:
            yield f"{source}:{line}: {layer(source)} includes {layer(target)} ({target}), against the order"
    for (source, target), number in sorted(listed.items(), key=lambda item: item[1]):
        if (source, target) not in found:
            yield (f"{exceptions_path.name}:{number}: {source} no longer includes {target} against the order: "
                   f"remove the line")


def unknown_folders(root):
    known = set(ALLOWED) | NO_SOURCES
    return sorted(p.name for p in (root / "client").iterdir() if p.is_dir() and p.name not in known)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()
    missing = [f for f in ALLOWED if not (root / "client" / f).is_dir()]
    if missing:
        print(f"no client/{missing[0]} under {root}", file=sys.stderr)
        return 2
    found = [f"client/{name}: a folder the order does not place (add it to ALLOWED)" for name in unknown_folders(root)]
    found += list(problems(root, EXCEPTIONS))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
