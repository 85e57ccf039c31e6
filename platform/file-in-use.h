#pragma once
// Whether another program holds a file for itself. Windows refuses such a
// file with a sharing violation; here the programs that want a file to
// themselves while it is open (office suites, databases) take a POSIX
// record lock on it, so a lock of another open file that conflicts with
// our use counts as "in use".
#include <glib.h>

// for_reading: only a write lock of another holder counts (we would only
// read the file); otherwise any lock does. FALSE for a path that is not a
// regular file or cannot be opened.
gboolean drov_file_in_use(const char *path, gboolean for_reading);
