#!/usr/bin/env python3
"""Draws the images of the set-up wizard's pages (folding chevrons, lock,
folder, and the pictures of the three main-page options in
both themes) as SVG under images/, renders those the pages load as PNG with
rsvg-convert (Debian package librsvg2-bin), and writes wizard.qrc. Run it
after changing a drawing; the build only needs the committed files.
"""

import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
IMAGES = HERE / "images"
GREEN = "#42D75F"
DARK_GREEN = "#2FB84C"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def line(d, colour, width=2.0):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def folder(x, y, w, h, fill, tab):
    return (f'<path d="M{x} {y + 6}a4 4 0 0 1 4-4h{w * 0.3}l4 4h{w * 0.7 - 12}a4 4 0 0 1 4 4'
            f'v{h - 10}a4 4 0 0 1-4 4H{x + 4}a4 4 0 0 1-4-4z" fill="{tab}"/>'
            f'<rect x="{x}" y="{y + 10}" width="{w}" height="{h - 8}" rx="4" fill="{fill}"/>')


def cloud(x, y, fill):
    return (f'<path d="M{x + 20} {y + 52}h56a20 20 0 0 0 2-40A28 28 0 0 0 {x + 26} {y + 16}'
            f'A18 18 0 0 0 {x + 20} {y + 52}z" fill="{fill}"/>')


def option_picture(kind, dark):
    """A local folder and a cloud with the arrows of the option between them."""
    back = "#292929" if dark else "#FFFFFF"
    cloud_fill = "#3a3f44" if dark else "#E8F8EC"
    ink = "#F1F3F4" if dark else "#4a4a4a"
    body = f'<rect width="300" height="180" rx="18" fill="{back}"/>'
    body += folder(24, 70, 86, 70, GREEN, DARK_GREEN)
    body += cloud(176, 50, cloud_fill)
    body += line("M210 92h32", ink, 3) + line("M210 104h22", ink, 3)
    right = line("M124 96h44M158 86l10 10-10 10", GREEN, 5)
    left = line("M168 118h-44M134 108l-10 10 10 10", GREEN, 5)
    arrows = {"upload": right, "download": left, "sync": right + left}[kind]
    return svg(300, 180, body + arrows)


DRAWINGS = {
    # Folding chevrons: pointing left while shut, down while open.
    "wizard/chevron-left.svg": svg(16, 16, line("M10.5 3L5.5 8l5 5", GREEN, 2.2)),
    "wizard/chevron-down.svg": svg(16, 16, line("M3 5.5l5 5 5-5", GREEN, 2.2)),
    "wizard/lock.svg": svg(32, 32, f'<rect x="7" y="14" width="18" height="14" rx="3" fill="{GREEN}"/>'
                                   + line("M11 14v-3a5 5 0 0 1 10 0v3", GREEN, 2.6)
                                   + '<circle cx="16" cy="20.5" r="2" fill="#fff"/>'
                                   + line("M16 21.5v3", "#fff", 1.8)),
}
for kind in ("upload", "download", "sync"):
    DRAWINGS[f"gui/image-{kind}.svg"] = option_picture(kind, False)
    DRAWINGS[f"gui/image-{kind}-darktheme.svg"] = option_picture(kind, True)

# Rendered at the size the style sheets draw them (indicators are not scaled).
RENDERED = [
    ("wizard/chevron-left.svg", "wizard/chevron-left.png", 16, 16),
    ("wizard/chevron-down.svg", "wizard/chevron-down.png", 16, 16),
] + [(f"gui/image-{k}{t}.svg", f"gui/image-{k}{t}.png", 300, 180)
     for k in ("upload", "download", "sync") for t in ("", "-darktheme")]

LOADED = ["wizard/lock.svg"] + [target for _, target, _, _ in RENDERED]


def main():
    for name, text in DRAWINGS.items():
        path = IMAGES / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    for source, target, width, height in RENDERED:
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height),
                        "-o", str(IMAGES / target), str(IMAGES / source)], check=True)
    entries = "\n".join(f"    <file>images/{name}</file>" for name in LOADED)
    (HERE / "wizard.qrc").write_text(
        f'<RCC>\n  <qresource prefix="/">\n{entries}\n  </qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
