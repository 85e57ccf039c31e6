#pragma once
// The client's own log: "applet.log" in the "logs" folder of the folder
// given (the configuration directory, or the XDG state folder for the
// default one: see config-dir.h), every line starting with the local time as
// "[%x %X]". When it grows past the limit it becomes "applet-old.log".
#include <glib.h>

// Size above which applet_log_rotate moves the log aside.
inline constexpr gint64 kAppletLogMaxBytes = 300000000;

// Opens the log and routes GLib's default domain and "zelvora_config"
// through applet_log; 0 or -1.
int applet_log_init(const char *config_dir);
// GLib log handler; installed by applet_log_init.
void applet_log(const gchar *log_domain, GLogLevelFlags log_level, const gchar *message,
                gpointer user_data);
// Called once an hour; max_bytes is there for tests.
void applet_log_rotate(const char *config_dir, gint64 max_bytes = kAppletLogMaxBytes);
// Replaces old_path by log_path and opens a fresh log; 0 or -1.
int applet_log_rename_to_old(const char *log_path, const char *old_path);

// g_mkdir_with_parents with mode 0700 (the client's folders are the user's
// alone) after trailing separators are dropped.
int makeDirWithParents(const char *path);
