#!/usr/bin/env python3
"""Fails when a client toolbox library includes a client library it must not.

The toolbox (client/utils, client/qr, client/widgets) never includes the
application (client/core, client/daemon-link and the rest); inside it,
widgets may use utils and qr, while utils and qr stand alone. Relative
includes are resolved, so "../core/applet.h" counts as client/core.

Usage: check_client_layers.py [repository root]
"""

import pathlib
import re
import sys

# Client folders each toolbox folder may include besides itself.
ALLOWED = {
    "utils": set(),
    "qr": set(),
    "widgets": {"utils", "qr"},
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def client_folder(root, source, target):
    """The client folder an include names, or None when it is outside client/."""
    if target.startswith("client/"):
        path = root / target
    else:
        path = (source.parent / target).resolve()
    try:
        parts = path.resolve().relative_to(root / "client").parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def violations(root):
    for folder, allowed in sorted(ALLOWED.items()):
        for source in sorted((root / "client" / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = client_folder(root, source, match.group(1))
                if target and target != folder and target not in allowed:
                    line = text.count("\n", 0, match.start()) + 1
                    yield f"{source.relative_to(root)}:{line}: client/{folder} includes client/{target} ({match.group(1)})"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()
    missing = [f for f in ALLOWED if not (root / "client" / f).is_dir()]
    if missing:
        print(f"no client/{missing[0]} under {root}", file=sys.stderr)
        return 2
    found = list(violations(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
