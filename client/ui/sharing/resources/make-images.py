#!/usr/bin/env python3
"""Draws the images of the share dialog (section logos, return and next
chevrons, the QR button and the combo-box arrow) as SVG under images/,
renders the ones the dialog loads as PNG with rsvg-convert (Debian package
librsvg2-bin) and writes sharing.qrc. Run it after changing a drawing; the
build only needs the committed files.
"""

import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
GREEN = "#42D75F"
GREY = "#8a8a8a"
WHITE = "#ffffff"


def svg(size, body, width=None, height=None):
    width = width or size
    height = height or size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def stroke(d, colour, width=2.0):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def logo(glyph):
    """A section logo: a green disc with a white glyph drawn on a 40 unit square."""
    return svg(40, f'<circle cx="20" cy="20" r="18" fill="{GREEN}"/>{glyph}')


LINK = (stroke("M17.5 22.5l5-5", WHITE, 2.2)
        + stroke("M15.5 19.5l-2 2a3.5 3.5 0 0 0 5 5l2-2", WHITE, 2.2)
        + stroke("M24.5 20.5l2-2a3.5 3.5 0 0 0-5-5l-2 2", WHITE, 2.2))
DOWN = stroke("M20 11v13M14.5 19l5.5 5.5 5.5-5.5M12 28.5h16", WHITE, 2.4)
UP = stroke("M20 25V12M14.5 17l5.5-5.5 5.5 5.5M12 28.5h16", WHITE, 2.4)
BOTH = stroke("M15 11v17M11 15l4-4 4 4M25 29V12M21 25l4 4 4-4", WHITE, 2.4)
PERSON = ('<circle cx="20" cy="15.5" r="4.5" fill="none" stroke="#ffffff" stroke-width="2.2"/>'
          + stroke("M11.5 29c0-5 3.8-8 8.5-8s8.5 3 8.5 8", WHITE, 2.2))
GROUP = ('<circle cx="16.5" cy="16" r="4" fill="none" stroke="#ffffff" stroke-width="2"/>'
         '<circle cx="25.5" cy="17" r="3.2" fill="none" stroke="#ffffff" stroke-width="2"/>'
         + stroke("M9.5 28.5c0-4.5 3-7.5 7-7.5s7 3 7 7.5M24 21.5c3.5 0 6.5 2.5 6.5 6.5", WHITE, 2))
GLOBE = ('<circle cx="20" cy="20" r="9" fill="none" stroke="#ffffff" stroke-width="2"/>'
         '<ellipse cx="20" cy="20" rx="4" ry="9" fill="none" stroke="#ffffff" stroke-width="2"/>'
         + stroke("M11 20h18", WHITE, 2))
TEAM = ('<rect x="11" y="12" width="18" height="16" rx="3" fill="none" stroke="#ffffff" stroke-width="2"/>'
        '<circle cx="20" cy="18" r="2.6" fill="#ffffff"/>'
        + stroke("M15.5 25c.8-2.2 2.5-3.3 4.5-3.3s3.7 1.1 4.5 3.3", WHITE, 2))


def chevron(d):
    return svg(24, stroke(d, GREY, 2.2))


QR = svg(24, "".join(
    f'<rect x="{x}" y="{y}" width="7" height="7" rx="1" fill="none" stroke="{GREEN}" stroke-width="2"/>'
    f'<rect x="{x + 2.5}" y="{y + 2.5}" width="2" height="2" fill="{GREEN}"/>'
    for x, y in ((3, 3), (14, 3), (3, 14))) +
    f'<path d="M14 14h3v3h-3zM19 14h2v2h-2zM17 18h4v3h-4zM14 19h2v2h-2z" fill="{GREEN}"/>')

SHARE = "images/filebrowser/share-dialog"
# Path in the resources -> (drawing, rendered to PNG)
IMAGES = {
    f"{SHARE}/download-link-icon": (logo(DOWN), True),
    f"{SHARE}/upload-link-icon": (logo(UP), True),
    f"{SHARE}/download-upload-link-icon": (logo(BOTH), True),
    f"{SHARE}/internal-link-icon": (logo(LINK), True),
    f"{SHARE}/user-share-icon": (logo(PERSON), True),
    f"{SHARE}/group-share-icon": (logo(GROUP), True),
    f"{SHARE}/external-share-icon": (logo(GLOBE), True),
    f"{SHARE}/internal-share-icon": (logo(TEAM), True),
    f"{SHARE}/qr": (QR, False),
    f"{SHARE}/combo-arrow": (svg(12, stroke("M2.5 4.5L6 8l3.5-3.5", GREY, 1.6)), False),
    # The return row (left) and the entries of the first page (right). The
    # open/closed section icons and the switches are the application's own.
    f"{SHARE}/return": (chevron("M14.5 7l-5 5 5 5"), True),
    "images/gui/drop_next": (chevron("M9.5 7l5 5-5 5"), True),
}


def main():
    files = []
    for name, (drawing, as_png) in IMAGES.items():
        source = HERE / f"{name}.svg"
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_text(drawing)
        if as_png:
            subprocess.run(["rsvg-convert", "-o", str(HERE / f"{name}.png"), str(source)], check=True)
            files.append(f"{name}.png")
        else:
            files.append(f"{name}.svg")
    entries = "\n".join(f"    <file>{f}</file>" for f in sorted(files))
    entries += '\n    <file alias="sharing/share-dialog.css">share-dialog.css</file>'
    (HERE / "sharing.qrc").write_text(
        f'<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/">\n{entries}\n  </qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
