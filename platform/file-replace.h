#pragma once
// Replacing a file's whole content safely: a temporary file in the same
// folder renamed over the target, so readers see the old or the new text,
// never half of it. A symbolic link is written through to its target and
// stays a link (dotfile managers keep such files in a repository).
#include <glib.h>

#include <string>

// Writes data to path. An existing file keeps its permission bits when
// keep_mode is set and gets `mode` otherwise; a new file gets `mode`. A
// dangling link, or a link to something other than a regular file, is left
// alone and reported. 0, or -1 with error set.
int drov_file_replace_contents(const char *path, const std::string &data, int mode, gboolean keep_mode,
                               GError **error);
