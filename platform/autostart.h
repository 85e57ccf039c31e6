#pragma once
// Start at log-on through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<entry>.desktop (or ~/.config/autostart/...).
#include <glib.h>

// Path of the entry file (g_free it).
char *drov_autostart_file(const char *entry);
// 1 when the entry exists, 0 when not, -1 when it cannot be looked at.
int drov_autostart_exists(const char *entry);
// Writes the entry to start the program at exec_path (absolute) with no
// arguments; 0 or -1.
int drov_autostart_add(const char *entry, const char *display_name, const char *exec_path);
// 0, or -1 when there is no entry or it cannot be removed.
int drov_autostart_remove(const char *entry);
// Exec= text for a program path: quoted, with the characters the Desktop
// Entry format reserves escaped (before the key file's own escaping); a
// path holding "%" is run through /usr/bin/env (see the .cpp).
char *drov_autostart_exec_line(const char *exec_path);
