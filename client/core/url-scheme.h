#pragma once
// Makes the client the handler of drovik:// links: a desktop entry with the
// x-scheme-handler type in the user's applications folder, chosen as the
// default in the user's mimeapps.list. Exec is the applet's absolute path.
#include <QString>

// "<brand>-url-handler.desktop" in $XDG_DATA_HOME/applications (or
// ~/.local/share/applications).
QString urlSchemeDesktopFile();
// 0, or -1 when the entry could not be written.
int installUrlSchemeHandler(const QString &executable);
