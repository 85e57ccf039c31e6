#!/usr/bin/env python3
"""Draws the images of the library and set-up pages (create-library page,
summary and done pages, first-run default library) as SVG under images/,
renders those the pages load as PNG with rsvg-convert (Debian package
librsvg2-bin), and writes library_setup.qrc. Run it after changing a
drawing; the build only needs the committed files.
"""

import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
IMAGES = HERE / "images"
GREEN = "#42D75F"
GREY = "#8a8a8a"
RED = "#E54B68"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def line(d, colour, width=2.0):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def arrow(down):
    # A dotted stem with a head, on a 40 x 59 field.
    stem = line("M20 6V46" if down else "M20 53V13", GREEN, 3) .replace(
        "/>", ' stroke-dasharray="1 7"/>')
    head = line("M11 42L20 52L29 42" if down else "M11 17L20 7L29 17", GREEN, 3)
    return svg(40, 59, stem + head)


DRAWINGS = {
    "wizard/done.svg": svg(144, 147,
        f'<circle cx="72" cy="76" r="62" fill="{GREEN}" opacity="0.16"/>'
        f'<circle cx="72" cy="76" r="46" fill="{GREEN}"/>'
        + line("M50 77L65 92L95 60", "#fff", 9)),
    "wizard/up-arrow.svg": arrow(False),
    "wizard/down-arrow.svg": arrow(True),
    "svg/delete_red.svg": svg(12, 12,
        f'<path d="M2 3h8M4.5 3V1.8h3V3M3 3l.6 7.5h4.8L9 3" fill="none" stroke="{RED}" '
        'stroke-width="1.2" stroke-linejoin="round"/>'),
    # Info buttons, section radios and the "Encrypted" switch: colours that
    # read on the light and on the dark page alike.
    "gui/info_icon.svg": svg(32, 32,
        f'<circle cx="16" cy="16" r="10" fill="none" stroke="{GREY}" stroke-width="1.6"/>'
        f'<circle cx="16" cy="11.2" r="1.4" fill="{GREY}"/>'
        + line("M16 15V21.5", GREY, 2.2)),
    "gui/drop_selectrd.svg": svg(24, 24,
        f'<circle cx="12" cy="12" r="9" fill="none" stroke="{GREEN}" stroke-width="2"/>'
        f'<circle cx="12" cy="12" r="4.5" fill="{GREEN}"/>'),
    "gui/drop_unselectrd.svg": svg(24, 24,
        f'<circle cx="12" cy="12" r="9" fill="none" stroke="{GREY}" stroke-width="1.6"/>'),
    "gui/switch-on.svg": svg(48, 28,
        f'<rect x="1" y="1" width="46" height="26" rx="13" fill="{GREEN}"/>'
        '<circle cx="34" cy="14" r="10" fill="#fff"/>'),
    "gui/switch-off.svg": svg(48, 28,
        f'<rect x="1" y="1" width="46" height="26" rx="13" fill="{GREY}"/>'
        '<circle cx="14" cy="14" r="10" fill="#fff"/>'),
    "download-48.svg": svg(48, 48,
        f'<circle cx="24" cy="24" r="21" fill="{GREEN}"/>'
        + line("M24 12V32M15 24l9 9 9-9M14 37h20", "#fff", 3.5)),
}

RENDERED = [
    ("wizard/up-arrow.svg", "wizard/up-arrow.png", 40, 59),
    ("wizard/down-arrow.svg", "wizard/down-arrow.png", 40, 59),
    ("download-48.svg", "download-48.png", 48, 48),
    ("gui/info_icon.svg", "gui/info_icon.png", 32, 32),
    ("gui/drop_selectrd.svg", "gui/drop_selectrd.png", 24, 24),
    ("gui/drop_unselectrd.svg", "gui/drop_unselectrd.png", 24, 24),
    ("gui/switch-on.svg", "gui/switch-on.png", 48, 28),
    ("gui/switch-off.svg", "gui/switch-off.png", 48, 28),
]

LOADED = ["wizard/done.svg", "wizard/up-arrow.png", "wizard/down-arrow.png",
          "svg/delete_red.svg", "download-48.png", "gui/info_icon.png",
          "gui/drop_selectrd.png", "gui/drop_unselectrd.png", "gui/switch-on.png",
          "gui/switch-off.png"]


def main():
    for name, text in DRAWINGS.items():
        path = IMAGES / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    for source, target, width, height in RENDERED:
        # Twice the size, for high-density screens; the pages scale them down.
        subprocess.run(["rsvg-convert", "-w", str(width * 2), "-h", str(height * 2),
                        "-o", str(IMAGES / target), str(IMAGES / source)], check=True)
    entries = "\n".join(f"    <file>images/{name}</file>" for name in LOADED)
    (HERE / "library_setup.qrc").write_text(
        f'<RCC>\n  <qresource prefix="/">\n{entries}\n  </qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
