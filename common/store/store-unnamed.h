#pragma once
// Writing a store file through an unnamed file: the content goes to a file
// with no name in the target's own folder (O_TMPFILE), which takes the
// target's name by a link only once it is whole. Readers never see a part
// of it; a crash before the link leaves nothing behind (the file system
// frees the unnamed file), and nothing crosses folders, so writers on
// several threads do not queue on a shared temporary folder. As with the
// named temporary files it replaces, nothing is flushed here: the store is
// flushed once before anything names the file.
//
// Where the file system or the system cannot do this (no O_TMPFILE, no
// /proc to name the descriptor), store_unnamed_open fails with
// EOPNOTSUPP and the caller writes through a named temporary file.
#include <glib.h>
#include <stddef.h>

// A descriptor, open read-write, of a new unnamed file beside target with
// permission bits mode; its folder is created when missing. -1 with errno.
int store_unnamed_open(const char *target, int mode);

// Gives the unnamed file fd the name target. An existing file of that name
// is replaced (a stale or partial copy the caller chose to write again):
// the file is then linked under a unique name in tmp_dir, which must be on
// the same file system, and renamed over target. fd stays open. 0, or -1
// with errno.
int store_unnamed_link(int fd, const char *target, const char *tmp_dir);

// The whole of data as target: open, write, link, close. -1 with errno
// (EOPNOTSUPP: use a named temporary file).
int store_unnamed_write(const char *target, const char *tmp_dir,
                        const void *data, size_t len, int mode);

// Tests turn the unnamed form off to exercise the named fallback.
void store_unnamed_set_enabled(gboolean enabled);
