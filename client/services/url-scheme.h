#pragma once
// Makes a client run from its build tree the handler of drovik:// links: a
// desktop entry with the x-scheme-handler type in the user's applications
// folder, chosen as the default in the user's mimeapps.list. Exec is the
// applet's absolute path. An installed client needs none of it.
#include <QString>

// "<brand>-url-handler.desktop" in $XDG_DATA_HOME/applications (or
// ~/.local/share/applications).
QString urlSchemeDesktopFile();
// True for a program in the folder it was installed to: there the installed
// desktop entry (ZELVORA_APP_ID) carries the scheme.
bool urlSchemeInstalledWith(const QString &executable);
// 0, or -1 when the entry could not be written. Writes nothing for an
// installed program, and removes the entry an earlier run from a build
// tree wrote, which would take the scheme from the installed one.
int installUrlSchemeHandler(const QString &executable);
