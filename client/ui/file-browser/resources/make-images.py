#!/usr/bin/env python3
"""Draws the images of the cloud file browser window (tool row, view modes,
share filters, lock and cache emblems, menu icons, the row's menu button) as
SVG under images/, renders those the window loads as PNG with rsvg-convert
(Debian package librsvg2-bin), and writes file_browser.qrc. Run it after
changing a drawing; the build only needs the committed files.
"""

import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
IMAGES = HERE / "images"
GREEN = "#42D75F"
ACCENT_TEXT = "#1F8A3B"  # the light theme's AccentTextColor
GREY = "#5f6368"
MID = "#8a8a8a"  # legible on the light and the dark background
LIGHT = "#d0d0d0"
FAINT = "#b8b8b8"
ORANGE = "#FF9A2A"
RED = "#E54B68"


def svg(body, size=24):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 24 24">{body}</svg>\n')


def line(d, colour, width=1.8):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


# Glyphs on a 24 unit square, drawn in one colour.
GLYPHS = {
    "back": lambda c: line("M15 5L8 12L15 19", c, 2.2),
    "forward": lambda c: line("M9 5L16 12L9 19", c, 2.2),
    "home": lambda c: line("M4 11L12 4L20 11V20H14V14H10V20H4Z", c),
    "list": lambda c: line("M8 6H20M8 12H20M8 18H20", c) + "".join(
        f'<circle cx="4.5" cy="{y}" r="1.3" fill="{c}"/>' for y in (6, 12, 18)),
    "medium": lambda c: "".join(
        f'<rect x="{x}" y="{y}" width="7" height="7" rx="1.5" fill="none" stroke="{c}" stroke-width="1.8"/>'
        for x in (4, 13) for y in (4, 13)),
    "large": lambda c: f'<rect x="4" y="4" width="16" height="16" rx="2.5" fill="none" stroke="{c}" '
                       'stroke-width="1.8"/>' + line("M4 15L9 11L13 14L16 12L20 15", c, 1.5),
    "own": lambda c: f'<circle cx="12" cy="8" r="3.5" fill="none" stroke="{c}" stroke-width="1.8"/>'
                     + line("M5 20C5 15.5 8 13.5 12 13.5C16 13.5 19 15.5 19 20", c),
    "group": lambda c: f'<circle cx="9" cy="8.5" r="3" fill="none" stroke="{c}" stroke-width="1.7"/>'
                       f'<circle cx="16.5" cy="9.5" r="2.4" fill="none" stroke="{c}" stroke-width="1.6"/>'
                       + line("M3 19C3 15.5 5.5 13.5 9 13.5C12.5 13.5 15 15.5 15 19", c)
                       + line("M15.5 14C18.5 14 21 15.5 21 18.5", c, 1.6),
    "shared-me": lambda c: line("M4 12H15M11 8L15 12L11 16", c) + line("M18 5V19", c),
    "search": lambda c: f'<circle cx="10.5" cy="10.5" r="6" fill="none" stroke="{c}" stroke-width="2"/>'
                        + line("M15 15L20 20", c, 2.2),
    "upload": lambda c: line("M12 16V5M7 10L12 5L17 10", c) + line("M5 19H19", c),
    "download": lambda c: line("M12 5V16M7 11L12 16L17 11", c) + line("M5 19H19", c),
    "share": lambda c: "".join(f'<circle cx="{x}" cy="{y}" r="2.6" fill="none" stroke="{c}" stroke-width="1.7"/>'
                               for x, y in ((17, 6), (7, 12), (17, 18)))
                       + line("M9.3 10.8L14.7 7.2M9.3 13.2L14.7 16.8", c, 1.6),
    "sync": lambda c: line("M19 9A7.5 7.5 0 0 0 5.5 8M5 15A7.5 7.5 0 0 0 18.5 16", c)
                      + line("M19 4.5V9H14.5M5 19.5V15H9.5", c),
    "copy": lambda c: f'<rect x="8" y="8" width="11" height="12" rx="2" fill="none" stroke="{c}" stroke-width="1.8"/>'
                      + line("M5 15V6C5 4.9 5.9 4 7 4H14", c),
    "cut": lambda c: f'<circle cx="7" cy="17" r="2.8" fill="none" stroke="{c}" stroke-width="1.8"/>'
                     f'<circle cx="17" cy="17" r="2.8" fill="none" stroke="{c}" stroke-width="1.8"/>'
                     + line("M9 15L17 4M15 15L7 4", c),
    "paste": lambda c: f'<rect x="5" y="5" width="14" height="16" rx="2" fill="none" stroke="{c}" stroke-width="1.8"/>'
                       f'<rect x="9" y="3" width="6" height="4" rx="1" fill="{c}"/>' + line("M9 12H15M9 16H13", c),
    "new-folder": lambda c: line("M3 7C3 5.9 3.9 5 5 5H9.5L11.5 7H19C20.1 7 21 7.9 21 9V17C21 18.1 20.1 19 19 19H5"
                                 "C3.9 19 3 18.1 3 17Z", c) + line("M12 10.5V15.5M9.5 13H14.5", c),
    "file": lambda c: line("M6 3H14L19 8V21H6Z", c) + line("M14 3V8H19", c),
    "remove": lambda c: f'<circle cx="12" cy="12" r="8.5" fill="none" stroke="{c}" stroke-width="1.8"/>'
                        + line("M8.5 12H15.5", c, 2),
    "leave": lambda c: line("M14 5H19V19H14", c) + line("M4 12H14M10 8L14 12L10 16", c),
}


def lock(fill):
    return svg(f'<rect x="5" y="10" width="14" height="11" rx="2.5" fill="{fill}"/>'
               + line("M8 10V7.5A4 4 0 0 1 16 7.5V10", fill, 2.2)
               + '<circle cx="12" cy="15.5" r="1.6" fill="#ffffff"/>')


def emblem(fill, inner):
    return svg(f'<circle cx="12" cy="12" r="10" fill="{fill}"/>{inner}')


def highlight(colour):
    # The soft band under a library's share badge, at the row's right end.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="71" height="60" viewBox="0 0 71 60">'
            '<defs><linearGradient id="g" x1="0" x2="1" y1="0" y2="0">'
            f'<stop offset="0" stop-color="{colour}" stop-opacity="0"/>'
            f'<stop offset="1" stop-color="{colour}" stop-opacity="0.35"/></linearGradient></defs>'
            '<rect x="0" y="0" width="71" height="60" fill="url(#g)"/></svg>\n')


DRAWINGS = {}
PNGS = []  # (source, target, width, height)


def themed(name, glyph, light=GREY, dark=LIGHT, png=None):
    """name without suffix; a light and a -darktheme variant."""
    for suffix, colour in (("", light), ("-darktheme", dark)):
        source = f"{name}{suffix}.svg"
        DRAWINGS[source] = svg(GLYPHS[glyph](colour))
        if png:
            PNGS.append((source, f"{name}{suffix}.png", png, png))


# Tool row, path bar and view modes.
DRAWINGS["filebrowser/backward.svg"] = svg(GLYPHS["back"](MID))
DRAWINGS["filebrowser/forward.svg"] = svg(GLYPHS["forward"](MID))
DRAWINGS["filebrowser/home.svg"] = svg(GLYPHS["home"](GREY))
PNGS.append(("filebrowser/home.svg", "filebrowser/home.png", 24, 24))
DRAWINGS["filebrowser/search.svg"] = svg(GLYPHS["search"](MID))
for name, glyph in (("list-mode", "list"), ("medium-mode", "medium"), ("large-mode", "large"),
                    ("share-own", "own"), ("share-group", "group"), ("share-me", "shared-me")):
    DRAWINGS[f"filebrowser/{name}.svg"] = svg(GLYPHS[glyph](GREEN))
    DRAWINGS[f"filebrowser/{name}-inactive.svg"] = svg(GLYPHS[glyph](FAINT))

# The share badge of a library's row (the file table, the libraries tab, the
# set-up summary), by theme: the bright green stands out from the dark rows
# only; on the light ones, and on the row's pale green highlight, the accent
# text green does (3:1 at least).
for name, glyph in (("share-own", "own"), ("share-group", "group"), ("share-me", "shared-me")):
    DRAWINGS[f"share-badge/{name}.svg"] = svg(GLYPHS[glyph](ACCENT_TEXT))
    DRAWINGS[f"share-badge/{name}-darktheme.svg"] = svg(GLYPHS[glyph](GREEN))

# Emblems of the file table.
DRAWINGS["filebrowser/locked.svg"] = lock(ORANGE)
DRAWINGS["filebrowser/locked-by-me.svg"] = lock(GREEN)
DRAWINGS["filebrowser/highlight.svg"] = highlight("#c8f2d1")
DRAWINGS["filebrowser/highlight-darktheme.svg"] = highlight("#1f5f2c")
DRAWINGS["sync/status-done.svg"] = emblem(GREEN, line("M7.5 12.5L10.5 15.5L16.5 9", "#ffffff", 2.4))
DRAWINGS["sync/status-syncing.svg"] = emblem("#3d8bfd", GLYPHS["sync"]("#ffffff").replace('stroke-width="1.8"',
                                                                                          'stroke-width="2.2"'))
DRAWINGS["sync/exclamation.svg"] = emblem(RED, line("M12 6.5V13", "#ffffff", 2.6)
                                          + '<circle cx="12" cy="17" r="1.5" fill="#ffffff"/>')
PNGS += [("filebrowser/locked.svg", "filebrowser/locked.png", 32, 32),
         ("filebrowser/locked-by-me.svg", "filebrowser/locked-by-me.png", 32, 32),
         ("filebrowser/highlight.svg", "filebrowser/highlight.png", 71, 60),
         ("filebrowser/highlight-darktheme.svg", "filebrowser/highlight-darktheme.png", 71, 60),
         ("sync/status-done.svg", "sync/status-done.png", 32, 32),
         ("sync/status-syncing.svg", "sync/status-syncing.png", 32, 32),
         ("sync/exclamation.svg", "sync/exclamation.png", 32, 32)]

# Menu icons, light and dark.
themed("filebrowser/context-menu/upload-icon", "upload")
themed("filebrowser/context-menu/synchronize-icon", "sync", png=32)
themed("filebrowser/context-menu/copy-icon", "copy", png=32)
themed("filebrowser/context-menu/cut", "cut", png=32)
themed("filebrowser/context-menu/paste", "paste", png=32)
themed("filebrowser/context-menu/new-folder-icon1", "new-folder", png=32)
DRAWINGS["toolbar/file.svg"] = svg(GLYPHS["file"](GREY))
DRAWINGS["toolbar/file-gray.svg"] = svg(GLYPHS["file"](LIGHT))
DRAWINGS["leave-share.svg"] = svg(GLYPHS["leave"](GREY))
DRAWINGS["remove-light.svg"] = svg(GLYPHS["remove"](LIGHT))
PNGS += [("toolbar/file.svg", "toolbar/file.png", 32, 32),
         ("toolbar/file-gray.svg", "toolbar/file-gray.png", 32, 32),
         ("leave-share.svg", "leave-share@2x.png", 48, 48),
         ("remove-light.svg", "remove-light@2x.png", 48, 48)]

# The advanced search form.
DRAWINGS["filebrowser/advanced-search.svg"] = svg(GLYPHS["search"](FAINT))
DRAWINGS["filebrowser/search_up.svg"] = svg(line("M6 15L12 9L18 15", MID, 2.2))
# The drop-down arrow of the form's date and unit fields, light and dark.
for suffix, colour in (("", GREY), ("-darktheme", LIGHT)):
    DRAWINGS[f"filebrowser/arrow-down{suffix}.svg"] = (
        '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6" viewBox="0 0 10 6">'
        f'<path d="M1 1L5 5L9 1" fill="none" stroke="{colour}" stroke-width="1.5" stroke-linecap="round" '
        'stroke-linejoin="round"/></svg>\n')
PNGS += [("filebrowser/advanced-search.svg", "filebrowser/advanced-search.png", 18, 18)]

# Drawn only to be rendered as PNG.
SOURCE_ONLY = {source for source, _, _, _ in PNGS}


def main():
    for name, text in DRAWINGS.items():
        path = IMAGES / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    for source, target, width, height in PNGS:
        out = IMAGES / target
        out.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", str(out),
                        str(IMAGES / source)], check=True)
    files = [f"images/{n}" for n in sorted(DRAWINGS) if n not in SOURCE_ONLY]
    files += [f"images/{t}" for _, t, _, _ in PNGS]
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '  <qresource prefix="/">']
    lines += [f"    <file>{f}</file>" for f in sorted(files)]
    lines += ["  </qresource>", "</RCC>", ""]
    (HERE / "file_browser.qrc").write_text("\n".join(lines))


if __name__ == "__main__":
    main()
