#!/usr/bin/env python3
"""Draws the images of the client's windows (tray, main panel, accounts,
about) as SVG under images/, renders the ones that the windows load as PNG
with rsvg-convert (Debian package librsvg2-bin), and writes zelvora_ui.qrc
with the images and the style sheets. Run it after changing a drawing; the
build only needs the committed files.
"""

import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
IMAGES = HERE / "images"
GREEN = "#42D75F"
GREY = "#8a8a8a"
ORANGE = "#FF9A2A"
RED = "#E54B68"


def svg(size, body, view=None):
    view = view or f"0 0 {size} {size}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="{view}">{body}</svg>\n')


def mark(fill=GREEN, z="#ffffff"):
    """The brand mark on a 64 unit square: a rounded square with a Z."""
    return (f'<rect x="4" y="4" width="56" height="56" rx="14" fill="{fill}"/>'
            f'<path d="M20 19H44L21 45H45" stroke="{z}" stroke-width="6.5" '
            'stroke-linecap="round" stroke-linejoin="round" fill="none"/>')


def badge(colour, inner):
    return (f'<circle cx="48" cy="48" r="14" fill="{colour}" stroke="#ffffff" stroke-width="3"/>{inner}')


def stroke(d, colour, width=2.0):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


# Glyphs on a 24 unit square, drawn with strokes.
GLYPHS = {
    "star": "M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z",
    "history": "M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4.5v3.6h3.6M12 8v4.5l3 2",
    "library": "M4 6.5h6l1.6 2H20v10H4zM4 8.5h16",
    "account": "M12 12.5a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 20a7.5 7.5 0 0 1 15 0",
    "search": "M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13zM15.3 15.3L20 20",
    "cloud": "M7 18h10a4 4 0 0 0 .6-8A5.5 5.5 0 0 0 7 9.2 4.4 4.4 0 0 0 7 18z",
    "settings": "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21"
                "M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8",
    "refresh": "M19 12a7 7 0 1 1-2.1-5M19 4.5V8h-3.5",
    "wizard": "M5 19L15.5 8.5M13.5 6.5l4 4M18 3v3M16.5 4.5h3M7 4v2.5M5.75 5.25h2.5M19.5 14v2.5M18.25 15.25h2.5",
    "web": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM3 12h18M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 9"
           "M12 3c-2.5 2.5-3.5 5.5-3.5 9s1 6.5 3.5 9",
    "menu": "M6 9l6 6 6-6",
    "rename": "M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4",
    "delete": "M5 7h14M10 7V4.5h4V7M7 7l1 13h8l1-13M10.5 10.5v6M13.5 10.5v6",
    "login": "M14 4h5v16h-5M4 12h10M10.5 8.5L14 12l-3.5 3.5",
    "logout": "M10 4H5v16h5M10 12h10M16.5 8.5L20 12l-3.5 3.5",
    "add": "M12 6v12M6 12h12",
    "check": "M6 12.5l4 4 8-9",
}


def glyph(name, colour, size=24, width=2.0):
    return svg(size, stroke(GLYPHS[name], colour, width), "0 0 24 24")


def circled(name, colour, fill, size=24):
    return svg(size, f'<circle cx="12" cy="12" r="11" fill="{fill}"/>'
               + stroke(GLYPHS[name], colour, 2.0), "0 0 24 24")


def arrow(up, colour):
    d = "M6 14V3M2 7l4-4 4 4" if up else "M6 2v11M2 9l4 4 4-4"
    return svg(16, stroke(d, colour, 1.8), "0 0 12 16").replace('width="16" height="16"',
                                                                 'width="12" height="16"')


TRANSFER = ('<path d="M40 40v-12M36 32l4-4 4 4" stroke="#ffffff" stroke-width="3" fill="none" '
            'stroke-linecap="round" stroke-linejoin="round" opacity="{a}"/>'
            '<path d="M52 28v12M48 36l4 4 4-4" stroke="#ffffff" stroke-width="3" fill="none" '
            'stroke-linecap="round" stroke-linejoin="round" opacity="{b}"/>')

DRAWINGS = {
    # Tray icon states.
    "daemon_up.svg": svg(64, mark()),
    "daemon_down.svg": svg(64, mark("#9a9a9a")),
    "drovik_auto_sync_disabled.svg": svg(64, mark("#9a9a9a") + badge(
        "#6b6b6b", '<path d="M44 42v12M52 42v12" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/>')),
    "drovik_transfer_1.svg": svg(64, mark() + badge("#2a9d44", TRANSFER.format(a=1, b=0.45))),
    "drovik_transfer_2.svg": svg(64, mark() + badge("#2a9d44", TRANSFER.format(a=0.45, b=1))),
    "drovik_warning.svg": svg(64, mark() + badge(
        ORANGE, '<path d="M48 40v9" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/>'
                '<circle cx="48" cy="55" r="2" fill="#fff"/>')),
    "notification.svg": svg(64, mark() + badge("#3b82f6", '<circle cx="48" cy="48" r="5" fill="#fff"/>')),
    # Main panel.
    "minimize.svg": svg(12, stroke("M2 6h8", "#808081", 1.6), "0 0 12 12"),
    "filebrowser/add.svg": svg(48, f'<circle cx="24" cy="24" r="21" fill="none" stroke="{GREEN}" '
                                  'stroke-width="2.5" stroke-dasharray="5 4"/>'
                               + stroke("M24 14v20M14 24h20", GREEN, 3), "0 0 48 48"),
    "main-panel/download.svg": arrow(False, "#ADADAD"),
    "main-panel/upload.svg": arrow(True, "#ADADAD"),
    "main-panel/network-error.svg": circled("add", "#ffffff", RED).replace(
        stroke(GLYPHS["add"], "#ffffff", 2.0), stroke("M8.5 8.5l7 7M15.5 8.5l-7 7", "#ffffff", 2.2)),
    # Account view buttons.
    "toolbar/icon-new-fb.svg": glyph("cloud", GREY),
    "toolbar/icon-new-settings.svg": glyph("settings", GREY),
    "toolbar/icon-new-refresh.svg": glyph("refresh", GREY),
    "toolbar/icon-new-wizard.svg": glyph("wizard", GREY),
    "toolbar/icon-new-web.svg": glyph("web", "#5a5a5a"),
    "toolbar/icon-new-web-darktheme.svg": glyph("web", "#d0d0d0"),
    "toolbar/icon-account.svg": svg(40, '<circle cx="20" cy="20" r="19" fill="#d9dde1"/>'
                                    + stroke("M20 21a6 6 0 1 0 0-12 6 6 0 0 0 0 12zM9 33a11 11 0 0 1 22 0",
                                             "#8a8f95", 2.4), "0 0 40 40"),
    "toolbar/icon-menu.svg": circled("menu", "#ffffff", GREY),
    "info_red.svg": svg(24, f'<circle cx="12" cy="12" r="11" fill="{RED}"/>'
                        '<path d="M12 6.5v7" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/>'
                        '<circle cx="12" cy="17.3" r="1.5" fill="#fff"/>', "0 0 24 24"),
    # Account menu entries.
    "account-checked.svg": circled("check", "#ffffff", GREEN),
    "account-else.svg": glyph("account", GREY),
    "account-settings.svg": glyph("settings", GREY),
    "logout.svg": glyph("logout", GREY),
    "delete-account.svg": glyph("delete", RED),
    "add-account.svg": glyph("add", GREEN, width=2.4),
    # Account cards.
    "filebrowser/context-menu/rename-icon.svg": glyph("rename", "#6b6b6b"),
    "filebrowser/context-menu/rename-icon-darktheme.svg": glyph("rename", "#d0d0d0"),
    "filebrowser/context-menu/delete-icon.svg": glyph("delete", "#6b6b6b"),
    "filebrowser/context-menu/delete-icon-darktheme.svg": glyph("delete", "#d0d0d0"),
    "log-out.svg": glyph("logout", GREEN),
    "log-in.svg": glyph("login", GREEN),
    # Brand.
    "about1.svg": svg(108, mark(), "0 0 64 64"),
    "about1-darktheme.svg": svg(108, mark(GREEN, "#292929"), "0 0 64 64"),
    "brand-mark.svg": svg(64, mark()),
}

# The tab bar's icons: grey on the plain tab, white on the green current one.
for name in ("star", "history", "library", "account", "search"):
    DRAWINGS[f"tabs/{name}-normal.svg"] = glyph(name, GREY, 48, 1.8)
    DRAWINGS[f"tabs/{name}-pressed.svg"] = glyph(name, "#ffffff", 48, 1.8)

# The libraries tab.
GLYPHS.update({
    "info": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 11v6M12 7.5v.5",
    "download": "M12 4v11M7.5 10.5L12 15l4.5-4.5M5 19.5h14",
    "sync": "M5 11a7 7 0 0 1 12.2-4.2M19 4.5v3.8h-3.8M19 13a7 7 0 0 1-12.2 4.2M5 19.5v-3.8h3.8",
    "share": "M17.5 8a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM6.5 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z"
             "M17.5 21a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM8.7 10.8l6.6-3.6M8.7 13.2l6.6 3.6",
    "folder": "M3.5 6.5h6l1.8 2h9.2v10h-17z",
    "folder-open": "M3.5 18.5v-12h6l1.8 2h7.2v2.5M3.5 18.5l2.5-8h15l-2.5 8z",
    "clock": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5.5l3.5 2",
    "pause": "M9 6v12M15 6v12",
    "play": "M8 5.5v13l10-6.5z",
    "remove": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM8 12h8",
    "minus": "M6 12h12",
    "chevron-down": "M7 10l5 5 5-5",
    "chevron-right": "M10 7l5 5-5 5",
    "sliders": "M4 7h10M18 7h2M16 5v4M4 17h4M12 17h8M10 15v4",
    "lock": "M7 11V8a5 5 0 0 1 10 0v3M5.5 11h13v9h-13z",
    "eye": "M2.5 12s3.5-6 9.5-6 9.5 6 9.5 6-3.5 6-9.5 6-9.5-6-9.5-6zM12 14.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z",
    "people": "M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM3.5 19a5.5 5.5 0 0 1 11 0M16 11a2.5 2.5 0 1 0 0-5"
              "M17 14a5 5 0 0 1 3.5 5",
})

MENU_GREY = "#6b6b6b"
MENU_LIGHT = "#d0d0d0"


def library(badge_body=""):
    """A library on a 40 unit square: a green folder box with two lines, with
    an optional badge. The plain one is the same picture as the set-up pages'
    copy of "main-panel/library-normal.svg", so the two resources agree."""
    return svg(40, '<rect x="4" y="9" width="32" height="25" rx="4" fill="#42D75F"/>'
               '<path d="M4 12a4 4 0 0 1 4-4h8l3 3h13a4 4 0 0 1 4 4v2H4z" fill="#2FB84C"/>'
               '<path d="M14 22h12M14 27h8" fill="none" stroke="#fff" stroke-width="2.2" '
               'stroke-linecap="round" stroke-linejoin="round"/>' + badge_body, "0 0 40 40")


def small_badge(colour, glyph_name):
    return (f'<circle cx="31" cy="31" r="8" fill="{colour}" stroke="#ffffff" stroke-width="1.5"/>'
            f'<g transform="translate(25.4 25.4) scale(0.47)">'
            + stroke(GLYPHS[glyph_name], "#ffffff", 3.0) + '</g>')


LOCK = small_badge(ORANGE, "lock")
EYE = small_badge("#5B8DEF", "eye")
DRAWINGS.update({
    "main-panel/library-normal.svg": library(),
    "main-panel/library-encrypted.svg": library(LOCK),
    "main-panel/library-readonly.svg": library(EYE),
    "main-panel/library-readonly-encrypted.svg": library(
        LOCK.replace('cx="31"', 'cx="13"').replace("translate(25.4", "translate(7.4") + EYE),
    "main-panel/folder.svg": svg(40, '<path d="M4 10a3 3 0 0 1 3-3h8l3 3.5h15a3 3 0 0 1 3 3V31a3 3 0 0 1-3 3'
                                 'H7a3 3 0 0 1-3-3z" fill="#42D75F"/>', "0 0 40 40"),
    "main-panel/up.svg": arrow(True, GREY),
    "main-panel/down.svg": arrow(False, GREY),
    "main-panel/up-darktheme.svg": arrow(True, MENU_LIGHT),
    "main-panel/down-darktheme.svg": arrow(False, MENU_LIGHT),
    # Buttons of the file sync errors list.
    "svg/delete.svg": glyph("delete", RED),
    "svg/open.svg": glyph("folder-open", GREY),
    "toolbar/icon-web.svg": glyph("web", GREY),
    "toolbar/show_btn.svg": glyph("sliders", GREY),
    "gui/select-checked.svg": svg(16, stroke("M3.5 8.5l3 3 6-7", GREEN, 2.0), "0 0 16 16"),
    "gui/select-unchecked.svg": svg(16, "", "0 0 16 16"),
    # The backdrop under a library card's share badge and menu button.
    "main-panel/badge-backdrop.svg": svg(72, '<defs><linearGradient id="g"><stop offset="0" stop-color="#ffffff" '
                         'stop-opacity="0"/><stop offset="1" stop-color="#ffffff" stop-opacity="0.6"/>'
                         '</linearGradient></defs><rect width="72" height="36" fill="url(#g)"/>',
                         "0 0 72 36").replace('height="72"', 'height="36"'),
    "main-panel/badge-backdrop-darktheme.svg": svg(72, '<defs><linearGradient id="g"><stop offset="0" stop-color="#2b2b2b" '
                                   'stop-opacity="0"/><stop offset="1" stop-color="#2b2b2b" '
                                   'stop-opacity="0.6"/></linearGradient></defs>'
                                   '<rect width="72" height="36" fill="url(#g)"/>',
                                   "0 0 72 36").replace('height="72"', 'height="36"'),
    "start-setup.svg": glyph("sync", MENU_GREY),
    "start-setup-white.svg": glyph("sync", "#ffffff"),
    "remove-gray.svg": glyph("remove", MENU_GREY),
    "remove-white.svg": glyph("remove", "#ffffff"),
    "resync.svg": glyph("refresh", MENU_GREY),
    "refresh-white.svg": glyph("refresh", "#ffffff"),
    "minus-gray.svg": glyph("minus", MENU_GREY),
    "arrow-down.svg": glyph("chevron-down", GREY),
    "arrow-right.svg": glyph("chevron-right", GREY),
})
for name, file in (("info", "info"), ("download", "download"), ("sync", "sync"), ("share", "share"),
                   ("folder", "viewbrowser"), ("web", "viewweb")):
    DRAWINGS[f"menu/{file}.svg"] = glyph(name, MENU_GREY)
    DRAWINGS[f"menu/{file}-darktheme.svg"] = glyph(name, MENU_LIGHT)
for name, file in (("folder-open", "folder-open"), ("clock", "clock"), ("pause", "pause-icon"),
                   ("play", "play")):
    DRAWINGS[f"svg/{file}.svg"] = glyph(name, MENU_GREY)
    DRAWINGS[f"svg/{file}-darktheme.svg"] = glyph(name, MENU_LIGHT)

REPOS_TAB_PNGS = [
    ("gui/select-checked.svg", "gui/select_tab_items_checked.png", 32),
    ("gui/select-unchecked.svg", "gui/select_tab_items_unchecked.png", 32),
    ("main-panel/badge-backdrop.svg", "main-panel/badge-backdrop.png", (72, 36)),
    ("main-panel/badge-backdrop-darktheme.svg", "main-panel/badge-backdrop-darktheme.png", (72, 36)),
    ("start-setup.svg", "filebrowser/context-menu/start-setup.png", 48),
    ("start-setup-white.svg", "filebrowser/context-menu/start-setup-white.png", 48),
    ("remove-gray.svg", "remove-gray@2x.png", 48),
    ("remove-white.svg", "delete-account-white.png", 48),
    ("resync.svg", "resync@2x.png", 48),
    ("refresh-white.svg", "toolbar/refresh-white.png", 48),
    ("minus-gray.svg", "minus-gray.png", 32),
    ("arrow-down.svg", "main-panel/arrow_down.png", 32),
    ("arrow-right.svg", "main-panel/arrow_right.png", 32),
]

# Images the windows load as PNG: (drawing, PNG name, pixel size or (width, height)).
PNGS = [
    ("brand-mark.svg", "zelvora_taskbar.png", 64),
    ("brand-mark.svg", "drovik-32.png", 32),
    ("main-panel/network-error.svg", "main-panel/network-error.png", 36),
    ("info_red.svg", "info_red.png", 48),
    ("account-checked.svg", "account-checked.png", 32),
    ("account-else.svg", "account-else.png", 32),
    ("account-settings.svg", "account-settings.png", 32),
    ("logout.svg", "logout.png", 32),
    ("delete-account.svg", "delete-account.png", 32),
    ("add-account.svg", "add-account.png", 32),
    ("filebrowser/context-menu/rename-icon.svg", "filebrowser/context-menu/rename-icon.png", 48),
    ("filebrowser/context-menu/rename-icon-darktheme.svg",
     "filebrowser/context-menu/rename-icon-darktheme.png", 48),
]
PNGS += REPOS_TAB_PNGS
for name in ("star", "history", "library", "account", "search"):
    for kind in ("normal", "pressed"):
        PNGS.append((f"tabs/{name}-{kind}.svg", f"tabs/{name}-{kind}.png", 96))

# Drawings that only serve as sources of PNGs stay out of the resources.
SOURCE_ONLY = {"brand-mark.svg", "main-panel/network-error.svg", "info_red.svg", "account-checked.svg",
               "account-else.svg", "account-settings.svg", "logout.svg", "delete-account.svg",
               "add-account.svg", "filebrowser/context-menu/rename-icon.svg",
               "filebrowser/context-menu/rename-icon-darktheme.svg"} | {
    f"tabs/{n}-{k}.svg" for n in ("star", "history", "library", "account", "search")
    for k in ("normal", "pressed")} | {
    source for source, _, _ in REPOS_TAB_PNGS if source != "brand-mark.svg"}

STYLE_SHEETS = ["qt.css", "qt-win.css"]


def main():
    for name, text in DRAWINGS.items():
        path = IMAGES / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    for source, target, size in PNGS:
        out = IMAGES / target
        out.parent.mkdir(parents=True, exist_ok=True)
        width, height = size if isinstance(size, tuple) else (size, size)
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", str(out),
                        str(IMAGES / source)], check=True)
    files = [f"images/{n}" for n in sorted(DRAWINGS) if n not in SOURCE_ONLY]
    files += [f"images/{t}" for _, t, _ in PNGS]
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '  <qresource prefix="/">']
    lines += [f"    <file>{f}</file>" for f in STYLE_SHEETS + sorted(files)]
    lines += ["  </qresource>", "</RCC>", ""]
    (HERE / "zelvora_ui.qrc").write_text("\n".join(lines))


if __name__ == "__main__":
    main()
