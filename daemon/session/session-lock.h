#pragma once
// One daemon per data directory: a second one would share its databases and
// stores with the first.

// Takes the lock file "daemon.lock" in dir; the descriptor, kept open for the
// life of the process, or -1 after a warning.
int drovik_session_lock_data_dir(const char *dir);
