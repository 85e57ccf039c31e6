#pragma once
// Temporary files of downloads that nothing will take up again: a kill
// during a download leaves one behind, and a folder the user moves
// before the daemon runs again takes it where no checkout looks.
struct RepoScan;

// Removes the temporary file at path (full on disk) when it is such a
// leftover: it carries the daemon's mark, is not being written (its time
// is a minute old) and cannot be resumed (small or encrypted files start
// again from the first byte). Other files of that name stay.
void scan_drop_leftover_temp(RepoScan *s, const char *path, const char *full);
